#include "gui/pages/dialogs/dialogs.h"

#include "efi_globals.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/dialogs/boot_menu_popup.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/date_time_popup.h"
#include "gui/pages/dialogs/exit_flow.h"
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

} // namespace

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
    ReleaseBootMenuPage();
    ReleasePasswordPopupPage();
    ReleaseTextInputPage();
    SetBootMenuHostPage(nullptr);
    ReleaseSaveReviewPages();
    ReleaseConfirmDialogPage();
}
