// Handlers whose camera work is not wired yet: each is connected to its
// control and does nothing, so the window already behaves as a console with
// no camera. The panels replace them one by one.
#include "console/audio_devices.h"
#include "console/my_view_controller.h"

namespace quarvel {

// No camera sound device is matched yet: the muted pictures show.
bool have_mic_out() { return false; }
bool have_mic_in() { return false; }

// The console acts on the press.
void MyViewController::BtnDown(int32_t buttonId) {
    if (ButtonHandler handler = handlerForButton(buttonId)) (this->*handler)(buttonWithId(buttonId));
}
void MyViewController::BtnUp(int32_t) {}
void MyViewController::RegisterHidEvent() {}

void MyViewController::OnSliderMicout(QObject*) {}
void MyViewController::OnSliderMicin(QObject*) {}
void MyViewController::ItemselectedChange(QObject*) {}
void MyViewController::OnHome(QObject*) {}
void MyViewController::OnPreview(QObject*) {}
void MyViewController::OnMicout(QObject*) {}
void MyViewController::OnMicin(QObject*) {}
void MyViewController::OnSnap(QObject*) {}
void MyViewController::OnRecord(QObject*) {}

}  // namespace quarvel
