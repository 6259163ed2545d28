// The page's questions to the user ("Reboot to Switch H264?", "Restore to
// default settings?"): a modal notice with a title, a message, OK and, when
// asked, Cancel. 1 for OK, 0 for Cancel. UI thread.
//
// The answer comes from a replaceable handler: tests install one that answers
// at once, the console may route the page to its own alert. The default is a
// Qt message box.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class QMessageBox;

namespace quarvel {

using PageAlertHandler = std::function<int32_t(const QString& title, const QString& message, int32_t withCancel)>;
void setPageAlertHandler(PageAlertHandler handler);  // null restores the message box
int32_t pageAlert(const QString& title, const QString& message, int32_t withCancel);

// Widens a message box so that its texts (the text and the informative
// text) keep each of their lines whole, up to a width that suits the screen:
// a box sized for a short title wraps "Reboot to Switch Audio?" otherwise.
// Call it once the texts are set.
void fitAlertToText(QMessageBox& box);

}  // namespace quarvel
