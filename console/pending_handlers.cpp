// Handlers whose camera work is not wired yet: each is connected to its
// control and does nothing, so the window already behaves as a console with
// no camera. The panels replace them one by one.
#include "console/my_view_controller.h"

namespace quarvel {

// The console acts on the press.
void MyViewController::BtnDown(int32_t buttonId) {
    if (ButtonHandler handler = handlerForButton(buttonId)) (this->*handler)(buttonWithId(buttonId));
}
void MyViewController::BtnUp(int32_t) {}
void MyViewController::RegisterHidEvent() {}
QString MyViewController::GetCurrentDevName() { return m_btnPop() ? m_btnPop()->currentText() : QString(); }

void MyViewController::ItemselectedChange(QObject*) {}
void MyViewController::OnHome(QObject*) {}
void MyViewController::OnPreview(QObject*) {}
void MyViewController::OnSnap(QObject*) {}
void MyViewController::OnRecord(QObject*) {}

}  // namespace quarvel
