#include "gui/pages/dialogs/dialogs.h"

#include "efi_globals.h"
#include "engine/input/input_actions.h"
#include "gui/framework/event_context.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/widget.h"
#include "gui/pages/dialogs/boot_menu_popup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/faq_panel.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/pages/dialogs/popup_list.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/dialogs/text_input.h"
#include "vendor/post_services.h"

namespace {

EFI_STATUS EFIAPI IgnoreProgressBarSetup(UINT64, UINT64, UINT64, UINT64, UINT64)
{
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI IgnoreProgressBarDraw()
{
    return EFI_SUCCESS;
}

// The text versions, kept while the graphical ones stand in the slots.
struct TEXT_SERVICES {
    ZUL_POST_SERVICES_PROTOCOL* Protocol = nullptr;
    decltype(ZUL_POST_SERVICES_PROTOCOL::ShowPostMessageBox) MessageBox = nullptr;
    decltype(ZUL_POST_SERVICES_PROTOCOL::SetupPostProgressBar) SetupProgressBar = nullptr;
    decltype(ZUL_POST_SERVICES_PROTOCOL::DrawPostProgressBar) DrawProgressBar = nullptr;
    decltype(ZUL_POST_SERVICES_PROTOCOL::ShowPostPopupMenu) PopupMenu = nullptr;
    decltype(ZUL_POST_SERVICES_PROTOCOL::ShowProgressBox) ProgressBox = nullptr;
};
TEXT_SERVICES gTextServices;

void InstallGraphicalServices()
{
    void* interface = nullptr;
    if (gTextServices.Protocol != nullptr ||
        EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return;
    }
    auto* services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    gTextServices = {services,
                     services->ShowPostMessageBox,
                     services->SetupPostProgressBar,
                     services->DrawPostProgressBar,
                     services->ShowPostPopupMenu,
                     services->ShowProgressBox};
    services->ShowPostMessageBox = ShowMessageBoxText;
    services->SetupPostProgressBar = IgnoreProgressBarSetup;
    services->DrawPostProgressBar = IgnoreProgressBarDraw;
    services->ShowPostPopupMenu = ShowPopupList;
    services->ShowProgressBox = ProgressDisplayHook;
}

void RestoreTextServices()
{
    ZUL_POST_SERVICES_PROTOCOL* services = gTextServices.Protocol;
    if (services == nullptr) {
        return;
    }
    services->ShowPostMessageBox = gTextServices.MessageBox;
    services->SetupPostProgressBar = gTextServices.SetupProgressBar;
    services->DrawPostProgressBar = gTextServices.DrawProgressBar;
    services->ShowPostPopupMenu = gTextServices.PopupMenu;
    services->ShowProgressBox = gTextServices.ProgressBox;
    gTextServices = {};
}

CElement* FocusedElement()
{
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (CElement* focused = receiver != nullptr ? receiver->GetFocused() : nullptr) {
            return focused;
        }
    }
    return nullptr;
}

// The node of the page whose widget holds the focus.
GUI_NODE* FocusedNode(GUI_NODE* node, const CElement* focus)
{
    for (; node != nullptr && focus != nullptr; node = node->NextSibling) {
        if (node->Widget != nullptr && node->Widget->GetElement() == focus) {
            return node;
        }
        if (GUI_NODE* found = FocusedNode(node->FirstChild, focus)) {
            return found;
        }
    }
    return nullptr;
}

bool IsTypedKey(uint32_t code)
{
    return code == ACTION_LETTER || code == ACTION_DIGIT || code == ACTION_BACKSPACE || code == ACTION_SPACE ||
           code == ACTION_PLUS || code == ACTION_MINUS;
}

CHAR16 TypedCharacter(uint32_t code)
{
    return code == ACTION_SPACE ? u' ' : GetEventContext().CurrentKey.Key.Key.UnicodeChar;
}

bool TypeIntoPasswordField(uint32_t code)
{
    const GUI_NODE* field = FocusedNode(gPasswordPopupPage, FocusedElement());
    const PASSWORD_FIELD which = field != nullptr ? PasswordFieldOfTag(field->Tag) : PASSWORD_FIELD_COUNT;
    if (which == PASSWORD_FIELD_COUNT) {
        return false;
    }
    EditPasswordText(which, TypedCharacter(code), code);
    return true;
}

// The popups' fields are buttons, which leave typed keys to the page: the text input box and the
// password fields take characters and Backspace, the date and time fields digits, + and -. The
// date and time popup follows the clock on its page's tick.
bool OfferDialogEvent(GUI_NODE_DATA* data, uint32_t code)
{
    GUI_NODE* shown = GetLastShownPage();
    if (shown == nullptr || data == nullptr) {
        return false;
    }
    if (code == PAGE_EVENT_TICK) {
        if (shown == gDateTimePage && data == shown->Data) {
            RefreshDateTimePage(data, nullptr);
            return true;
        }
        return false;
    }
    // A key that has come up to the page of the innermost popup, which may have keys of its own.
    if (code <= ACTION_SPACE && data == shown->Data) {
        if (CModalPopup* popup = CModalPopup::Current();
            popup != nullptr && popup->TakeKey(GetEventContext().CurrentKey.Key)) {
            return true;
        }
    }
    if (!IsTypedKey(code)) {
        return false;
    }
    if (shown == gTextInputPage) {
        if (code == ACTION_PLUS || code == ACTION_MINUS) {
            code = ACTION_LETTER;
        }
        EditTextInput(TypedCharacter(code), code);
        return true;
    }
    if (shown == gPasswordPopupPage) {
        return TypeIntoPasswordField(code == ACTION_PLUS || code == ACTION_MINUS ? ACTION_LETTER : code);
    }
    if (shown == gDateTimePage) {
        const GUI_NODE* field = FocusedNode(gDateTimePage, FocusedElement());
        if (field == nullptr) {
            return false;
        }
        return code == ACTION_DIGIT ? TypeDateTimeDigit(field->Data, TypedCharacter(code))
                                    : StepDateTimeField(field->Data, code);
    }
    return false;
}

} // namespace

ENGINE_PAGE_SERVICES WithDialogServices(ENGINE_PAGE_SERVICES services)
{
    services.OpenPasswordPopup = ShowPasswordPopup;
    services.OfferDialogEvent = OfferDialogEvent;
    return services;
}

EFI_STATUS StartDialogs()
{
    if (EFI_STATUS status = BuildConfirmDialogPage(); EFI_ERROR(status)) {
        return status;
    }
    RegisterSetupHotKeys();
    SetHotKeyHandler(HOT_KEY_BOOT_MENU, HotKeyBootMenu);
    InstallGraphicalServices();
    return EFI_SUCCESS;
}

void EndDialogs()
{
    RestoreTextServices();
    for (HOT_KEY_ROW row : {HOT_KEY_BOOT_MENU, HOT_KEY_SAVE_AND_EXIT, HOT_KEY_LOAD_PREVIOUS_VALUES,
                            HOT_KEY_LOAD_OPTIMIZED_DEFAULTS, HOT_KEY_GENERAL_HELP, HOT_KEY_ESCAPE}) {
        SetHotKeyHandler(row, nullptr);
    }
    ReleasePopupPages();
    ReleaseDateTimePage();
    ReleaseAdvancedFaqPanel();
    ReleaseBootMenuPage();
    ReleasePasswordPopupPage();
    ReleaseTextInputPage();
    SetBootMenuHostPage(nullptr);
    ReleaseSaveReviewPages();
    ReleaseConfirmDialogPage();
}
