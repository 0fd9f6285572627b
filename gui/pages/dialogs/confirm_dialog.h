// The confirm dialog: the one two-button page of the graphical front end. Exit actions fill it with
// a title, a message and an action code and show it like any page, and its Ok button carries the
// action out; message boxes fill it with the message-box action and run it modally until a button
// or Esc answers. Every modal popup keeps its own answer and loop state, so a box opened inside
// another (a screen-capture notice inside a Yes/No question) never answers the outer one.
#pragma once

#include "gui/widgets/widget_services.h"

#include <cstdint>

#include "gui/pages/page_builder.h"
#include "textui/boxes/message_box.h"
#include "uefi.h"

// Title and message string ids of the driver's package; the record of the exit questions.
using CONFIRM_TEXT = MESSAGE_RECORD;

constexpr CONFIRM_TEXT MakeConfirmText(EFI_STRING_ID title, EFI_STRING_ID message)
{
    return CONFIRM_TEXT{0, title, 0, ~UINT64{0}, message, {}};
}

// What the dialog's buttons do; stored with both buttons.
enum CONFIRM_ACTION : uint32_t {
    CONFIRM_SAVE_AND_EXIT = 1,
    CONFIRM_EXIT_WITHOUT_SAVING = 2,
    CONFIRM_SAVE_SETUP_VALUES = 3,
    CONFIRM_LOAD_PREVIOUS_VALUES = 4,
    CONFIRM_LOAD_OPTIMIZED_DEFAULTS = 5,
    CONFIRM_SAVE_USER_DEFAULTS = 6,
    CONFIRM_RESTORE_USER_DEFAULTS = 7,
    CONFIRM_RESET_WITHOUT_SAVING = 10,
    CONFIRM_BOOT_PRIORITY_BACK = 15,
    CONFIRM_LEAVE_ADVANCED = 16,
    CONFIRM_CLEAR_PASSWORD = 18,
    CONFIRM_INVALID_PASSWORD = 19,
    CONFIRM_GENERAL_HELP = 20,
    CONFIRM_NOTICE = 21,
    CONFIRM_MESSAGE_BOX = 22,
    CONFIRM_NO_EFFECT = 23,
    CONFIRM_BOOT_OPTION_BACK = 24,
};

// The answers of a message box.
constexpr uint32_t MESSAGE_BOX_YES = 0;
constexpr uint32_t MESSAGE_BOX_NO = 1;

// Tags and node ids of the dialog's template.
constexpr uint32_t CONFIRM_ROOT_TAG = 62;
constexpr uint32_t CONFIRM_TITLE_TAG = 65;
constexpr uint32_t CONFIRM_MESSAGE_TAG = 66;
constexpr uint32_t CONFIRM_OK_TAG = 67;
constexpr uint32_t CONFIRM_CANCEL_TAG = 68;
constexpr uint32_t CONFIRM_OK_ID = 0x1005;
constexpr uint32_t CONFIRM_CANCEL_ID = 0x1006;
// The root's row kind: a popup root, on which Esc ends the modal loop of a running popup.
constexpr uint32_t ROW_KIND_POPUP_ROOT = 0x10100;
// Buttons and texts whose text is a string of the driver's package.
constexpr uint32_t ROW_KIND_STRING_TEXT = 0x10030;

extern GUI_NODE* gConfirmDialogPage;
// The answer of the innermost running message box.
extern uint32_t gMessageBoxResult;
// Set while a popup of the front end runs its modal loop: list boxes and the page handler end that
// loop instead of switching pages.
// gPopupActive, set while a modal dialog is up, is the widget library's (widget_services.h).

// Builds the dialog page once; the graphical start calls it after the front page.
[[nodiscard]] EFI_STATUS BuildConfirmDialogPage();
// Takes the dialog's widgets down and frees its tree when the front end ends.
void ReleaseConfirmDialogPage();
// Puts the texts and the action into the dialog; nothing when the page is missing or not a popup
// root.
void FillConfirmDialog(const CONFIRM_TEXT& text, uint32_t action);
// Shows a page of the dialogs and popups: its buttons and fields take the focus in order, its texts
// are read in the current language, and the row of the focus data (the first one when NULL) gets
// the focus. prepare, when given, fills the new widgets before the focus is placed: a list that
// gets its rows afterwards would take the page's remembered focus.
void ShowPopupPage(GUI_NODE* page, const GUI_NODE_DATA* focus, void (*prepare)(GUI_NODE* page) = nullptr);
// Fills the dialog and shows it as a page (not modally); its buttons carry the action out.
void ShowConfirmDialog(const CONFIRM_TEXT& text, uint32_t action);

// The modal box: MESSAGE_BOX_YES for Ok or Yes, MESSAGE_BOX_NO for Cancel, No or Esc.
uint32_t ShowMessageBox(const CONFIRM_TEXT& text, uint8_t kind);
// The texts become strings of the driver's package in every language (ids kept from call to call);
// the low byte of the answer goes to result when it is not NULL. Always EFI_SUCCESS. The first is
// the POST services' message box while the front end runs.
EFI_STATUS EFIAPI ShowMessageBoxText(const CHAR16* title, const CHAR16* message, UINT8 kind, UINT8* result);
EFI_STATUS ShowMessageBoxId(EFI_STRING_ID title, const CHAR16* message, UINT8 kind, UINT8* result);
EFI_STATUS ShowMessageBoxIds(EFI_STRING_ID title, EFI_STRING_ID message, UINT8 kind, UINT8* result);

// The dialog's button commands. A data record of all ones does nothing.
void ConfirmDialogOk(GUI_NODE_DATA* data, void* argument);
void ConfirmDialogCancel(GUI_NODE_DATA* data, void* argument);
// The action a button of the dialog carries.
uint32_t ConfirmActionOf(const GUI_NODE_DATA* data);

// Esc on a popup root: ends the innermost popup's loop (the answer stays "No") while one runs, and
// shows the return page otherwise.
void OnPopupEscape();

// Frees a tree made by the template build, its nodes included, after its widgets were destroyed;
// data records that are not the build's own (an engine control's, copied in) stay.
void FreeNodeTree(GUI_NODE* node);

// The modal loop of one popup. It saves what an outer popup relies on (the active flag, the loop's
// quit flag, the answer) and puts it back at the end, and the outer popup shows its own page and
// texts again, so a nested box ends only itself and the outer one goes on where it was.
class CModalPopup {
public:
    CModalPopup();
    virtual ~CModalPopup();
    CModalPopup(const CModalPopup&) = delete;
    CModalPopup& operator=(const CModalPopup&) = delete;

    // Shows the popup's page and runs the loop until the popup is ended.
    void Run(GUI_NODE* page);
    // The innermost running popup, or NULL.
    static CModalPopup* Current() { return s_current; }
    // The number of popups running now.
    static uint32_t Depth() { return s_depth; }
    // Ends the popup's loop with the answer.
    void End(uint32_t answer);
    uint32_t Answer() const { return m_answer; }
    // Esc on the popup: it ends with No unless the popup asks first.
    virtual void Escape() { End(MESSAGE_BOX_NO); }
    // A key that reached the popup's page and that no hot key takes; true when the popup acted on it.
    virtual bool TakeKey(const EFI_KEY_DATA& /*key*/) { return false; }

protected:
    // Shows the popup's page again after an inner popup took the screen.
    virtual void Resume();
    GUI_NODE* Page() const { return m_page; }

private:
    CModalPopup* m_outer;
    bool m_outerActive;
    bool m_outerQuit;
    uint32_t m_outerResult;
    GUI_NODE* m_page = nullptr;
    uint32_t m_answer = MESSAGE_BOX_NO;
    static CModalPopup* s_current;
    static uint32_t s_depth;
};
