// What the widgets need from the pages above them, and the page state they read. The pages set the
// services when the front end starts; a widget whose service is missing does without it (no message
// box, no on-screen keyboard) and still keeps its old value.
#pragma once

#include <cstdint>

class CElement;
struct GUI_NODE_DATA;

// The keyboard layouts that an edit box asks for.
enum KEYBOARD_LAYOUT : uint32_t {
    KEYBOARD_NUMERIC = 1,
    KEYBOARD_FULL = 3,
};

struct WIDGET_SERVICES {
    // Shows "Invalid Input Range" and waits for Ok; afterwards the page is shown again with the focus
    // on the given node data.
    void (*ShowInvalidRange)(const void* focusData) = nullptr;
    // The on-screen keyboard, when the platform has one. InitKeyboard finds it and makes its window
    // on first use (false without a keyboard); the layout is what the next keys are typed on;
    // RaiseKeyboard brings its window to the front. HideKeyboard hides it only when an edit box
    // showed it (gOskShownByEdit), and releases its layout.
    bool (*InitKeyboard)() = nullptr;
    bool (*IsKeyboardVisible)() = nullptr;
    void (*ShowKeyboard)() = nullptr;
    void (*RaiseKeyboard)() = nullptr;
    void (*SetKeyboardLayout)(uint32_t layout) = nullptr;
    void (*HideKeyboard)() = nullptr;
    bool (*IsOverKeyboard)(int32_t screenX, int32_t screenY) = nullptr;
};
void SetWidgetServices(const WIDGET_SERVICES& services);
const WIDGET_SERVICES& GetWidgetServices();

// Set while a popup runs its own modal loop: a list box then ends the loop with the chosen row in
// gPopupListIndex and gPopupListChosen set, instead of calling its handler.
extern bool gPopupActive;
extern int32_t gPopupListIndex;
extern bool gPopupListChosen;
// Who showed the on-screen keyboard: its hot key pins it (the edit boxes then only bring it to the
// front and never hide it), or an edit box, which hides it again when it is left.
extern bool gOskShownByToggle;
extern bool gOskShownByEdit;
// Set around the commit that a '+' (bit 0) or '-' (bit 1) on a commit-on-change string asks for, so
// that the handler can tell a step request from typed text.
extern uint8_t gEditStepKeyMark;
constexpr uint8_t EDIT_STEP_PLUS = 1;
constexpr uint8_t EDIT_STEP_MINUS = 2;
