// The console's modal notice: a title, a message, "OK" and, when asked,
// "Cancel". Callable from any thread.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

namespace quarvel {

// Shows the notice and blocks the calling thread until it is dismissed.
// "Cancel" is offered only when withCancel is exactly 1. Returns 1 for OK and
// 0 for Cancel or any other way the notice ended. When the notice cannot be
// shown at all (no window system, the application is quitting) the result is
// 0 as well: callers take only a non-zero result as confirmation, and an
// unseen question has not been confirmed.
//
// From the main thread the dialog runs there; from a worker it is handed to
// the main thread and only the worker waits.
int32_t ShowAlert(const char* title, const char* message, int32_t withCancel);
// The same for texts the console has already made (translated, filled in).
int32_t ShowAlert(const QString& title, const QString& message, int32_t withCancel);

// Sends the advanced page's questions through ShowAlert, so that the console
// has one alert (and one test seam) for every panel.
void routePageAlertsToShowAlert();

// Test seam: while set, ShowAlert returns the seam's answer instead of showing
// a dialog (called on the caller's thread). Returns the previous seam; null
// restores the real dialog.
using AlertSeam = std::function<int32_t(const char* title, const char* message, int32_t withCancel)>;
AlertSeam setAlertSeam(AlertSeam seam);

}  // namespace quarvel
