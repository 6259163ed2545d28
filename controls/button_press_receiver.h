// What a custom button needs of the console controller: its press and release
// reports. The console controller implements it and sets g_pConsole while it
// loads; until then reports go nowhere.
#pragma once

#include <cstdint>

namespace quarvel {

class ButtonPressReceiver {
public:
    virtual ~ButtonPressReceiver() = default;
    // A mouse-down on the button with this identifier.
    virtual void BtnDown(int32_t buttonId) = 0;
    // The release that ends that press: the mouse-up, inside the button or
    // not, or a modal dialog taking the mouse during the press. In the second
    // case it may arrive while BtnDown is still running (the dialog was opened
    // by the handler of the press).
    virtual void BtnUp(int32_t buttonId) = 0;
};

// The console controller; null until the console has loaded. Set on the main
// thread before any worker thread starts, read by the buttons on the main thread.
extern ButtonPressReceiver* g_pConsole;

}  // namespace quarvel
