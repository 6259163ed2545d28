// Which handler each console button's press runs.
#include "console/my_view_controller.h"

namespace quarvel {

// Looks the id up row by row and returns a pointer to the member function without calling it; id
// 8, for example, matches the third row and gives OnRestore. An id with no row gives null, so the
// caller must test the result.
MyViewController::ButtonHandler MyViewController::handlerForButton(int32_t buttonId) {
    static constexpr struct {
        int32_t id;
        ButtonHandler handler;
    } kHandlers[] = {
        {4, &MyViewController::OnHome},
        {7, &MyViewController::OnAdvanced},
        {8, &MyViewController::OnRestore},
        {9, &MyViewController::OnFlipH},
        {10, &MyViewController::OnFlipV},
        {11, &MyViewController::OnAntiFlick},
        {12, &MyViewController::OnWebLink},
        {16, &MyViewController::OnAudioSwitch},
        {17, &MyViewController::OnAudioAlgoSwitch},
        {18, &MyViewController::OnPreview},
        {19, &MyViewController::OnMicout},
        {20, &MyViewController::OnMicin},
        {21, &MyViewController::OnSnap},
        {22, &MyViewController::OnRecord},
        {23, &MyViewController::OnGetUpgradeInfo},
        {24, &MyViewController::OnUpgrade},
        {kBtnViscaSwitch, &MyViewController::OnViscaSwitch},
        {kBtnGamepadSwitch, &MyViewController::OnGamepadSwitch},
        {kBtnRtspSwitch, &MyViewController::OnRtspSwitch},
    };
    for (const auto& h : kHandlers) {
        if (h.id == buttonId) return h.handler;
    }
    return nullptr;
}

// The button list macro applies the helper to its entries, each becoming an if that returns the
// matching member. Members that are still null are skipped, and null is returned when no button
// has the id.
LLCustomBtn* MyViewController::buttonWithId(int32_t buttonId) const {
#define QUARVEL_CONSOLE_FIND_BUTTON(name, setter) \
    if (name##_ && name##_->buttonId() == buttonId) return name##_;
    QUARVEL_CONSOLE_BUTTONS(QUARVEL_CONSOLE_FIND_BUTTON)
#undef QUARVEL_CONSOLE_FIND_BUTTON
    return nullptr;
}

}  // namespace quarvel
