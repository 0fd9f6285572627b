#include "gui/pages/dialogs/exit_flow.h"

#include "engine/defaults/user_defaults.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/board/front_page.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/pages/dialogs/save_review.h"
#include "post/exit/exit_actions.h"

namespace {

// Strings of the driver's package.
constexpr EFI_STRING_ID ERROR_TITLE = 71;
constexpr EFI_STRING_ID GENERAL_HELP_TITLE = 177;
constexpr EFI_STRING_ID GENERAL_HELP_TEXT = 178;
constexpr EFI_STRING_ID SAVE_FAILED_TEXT = 701;

const CONFIRM_TEXT GENERAL_HELP = MakeConfirmText(GENERAL_HELP_TITLE, GENERAL_HELP_TEXT);
const CONFIRM_TEXT SAVE_FAILED = MakeConfirmText(ERROR_TITLE, SAVE_FAILED_TEXT);

// The hot keys act on the two main pages: the advanced root and the simple mode's dashboard.
bool OnAdvancedRoot()
{
    const GUI_NODE* shown = GetLastShownPage();
    return shown != nullptr && (shown == gAdvancedRootNode || shown == gDashboardPageNode);
}

void ShowReturnPage()
{
    ShowPage(gReturnPageNode, gReturnFocus);
}

void GoBack()
{
    ShowReturnPage();
}

void MarkForReload(GUI_NODE* node)
{
    for (; node != nullptr; node = node->NextSibling) {
        node->UpdateLevel |= UPDATE_RELOAD;
        MarkForReload(node->FirstChild);
    }
}

// Throws the edits away; a save made earlier in this visit still wants its reset.
void Discard(uint32_t reason)
{
    if (gSavedDuringSetup == 0) {
        gResetRequired = 0;
    }
    (void)reason;
    DropDashboardBootOrder();
    (void)DiscardChanges(0); // asks nothing; a failure leaves the working cache as it was
    RefreshMainPages();
}

void SaveAndExit()
{
    if (EFI_ERROR(SaveSettingsOrTell())) {
        ShowReturnPage();
        return;
    }
    (void)StoreFrontEndVariables(); // written only once the settings are
    GetEventContext().Quit = true;
}

} // namespace

EFI_STATUS SaveSettingsOrTell()
{
    // The dashboard's tuning mode and dragged order are part of what is saved.
    StoreDashboardChoices();
    const EFI_STATUS status = SaveAllVariables();
    // A refusal has shown its own reason; a failed write has not.
    if (EFI_ERROR(status) && status != EFI_ABORTED) {
        (void)ShowMessageBox(SAVE_FAILED, MESSAGE_BOX_OK);
    }
    return status;
}

void RefreshMainPages()
{
    if (gAdvancedRootNode == nullptr) {
        return;
    }
    gAdvancedRootNode->UpdateLevel |= UPDATE_RELOAD;
    MarkForReload(gAdvancedRootNode->FirstChild);
    if (gAdvancedRootNode->Widget != nullptr) {
        UpdateNodeTree(gAdvancedRootNode);
    }
}

void RunConfirmedAction(uint32_t action)
{
    switch (action) {
    case CONFIRM_SAVE_AND_EXIT:
        SaveAndExit();
        break;
    case CONFIRM_EXIT_WITHOUT_SAVING:
        Discard(action);
        gSavedDuringSetup = 0;
        GetEventContext().Quit = true;
        break;
    case CONFIRM_SAVE_SETUP_VALUES:
        if (!EFI_ERROR(SaveSettingsOrTell())) {
            gSavedDuringSetup = 1;
        }
        ShowReturnPage();
        break;
    case CONFIRM_LOAD_PREVIOUS_VALUES:
        DropDashboardBootOrder();
        (void)DiscardChanges(0);
        RefreshMainPages();
        GoBack();
        break;
    case CONFIRM_LOAD_OPTIMIZED_DEFAULTS:
        DropDashboardBootOrder();
        (void)LoadDefaultValues(gStdDefaultsCache, nullptr); // asks nothing; a failure changes nothing
        KeepTuningModeAfterDefaults();
        RefreshMainPages();
        GoBack();
        break;
    case CONFIRM_SAVE_USER_DEFAULTS:
        (void)SaveSettingsSnapshot(); // a failure leaves the older snapshot in place
        ShowReturnPage();
        break;
    case CONFIRM_RESTORE_USER_DEFAULTS:
        DropDashboardBootOrder();
        (void)RestoreSettingsSnapshot();
        RefreshMainPages();
        GoBack();
        break;
    case CONFIRM_RESET_WITHOUT_SAVING:
        gResetRequired = 1;
        gSavedDuringSetup = 0;
        GetEventContext().Quit = true;
        break;
    case CONFIRM_CLEAR_PASSWORD:
        ClearPasswordConfirmed();
        break;
    case CONFIRM_INVALID_PASSWORD:
        ReopenPasswordPopup();
        break;
    case CONFIRM_LEAVE_ADVANCED:
        Discard(action);
        gSavedDuringSetup = 0;
        ShowFrontPage();
        break;
    case CONFIRM_BOOT_PRIORITY_BACK:
        StoreBootPriorityOrder();
        ShowFrontPage();
        break;
    case CONFIRM_BOOT_OPTION_BACK:
        ShowFrontPage();
        break;
    default:
        ShowReturnPage();
        break;
    }
}

void RunCancelledAction(uint32_t action)
{
    // Cancel on "Clear Old Password. Continue?" goes back to the popup, not past it.
    if (action == CONFIRM_CLEAR_PASSWORD) {
        ReopenPasswordPopup();
        return;
    }
    // The boot pages ask before they leave; Cancel stays on them.
    if (action == CONFIRM_BOOT_PRIORITY_BACK) {
        ShowBootPriorityPage();
        return;
    }
    if (action == CONFIRM_BOOT_OPTION_BACK) {
        ShowBootOptionPage();
        return;
    }
    ShowReturnPage();
}

void ConfirmSaveAndExit()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_SAVE_AND_EXIT], CONFIRM_SAVE_AND_EXIT);
}

void ConfirmExitWithoutSaving()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_EXIT_WITHOUT_SAVING], CONFIRM_EXIT_WITHOUT_SAVING);
}

void ConfirmSaveSetupValues()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_SAVE_VALUES], CONFIRM_SAVE_SETUP_VALUES);
}

void ConfirmLoadPreviousValues()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_LOAD_PREVIOUS], CONFIRM_LOAD_PREVIOUS_VALUES);
}

void ConfirmLoadOptimizedDefaults()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_LOAD_DEFAULTS], CONFIRM_LOAD_OPTIMIZED_DEFAULTS);
}

void ConfirmSaveUserDefaults()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_SAVE_USER_DEFAULTS], CONFIRM_SAVE_USER_DEFAULTS);
}

void ConfirmRestoreUserDefaults()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_RESTORE_USER_DEFAULTS], CONFIRM_RESTORE_USER_DEFAULTS);
}

void ConfirmResetWithoutSaving()
{
    ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_RESET_WITHOUT_SAVING], CONFIRM_RESET_WITHOUT_SAVING);
}

void ConfirmExitAction(UINT32 action)
{
    struct QUESTION {
        UINT32 Action;
        void (*Ask)();
    };
    static constexpr QUESTION QUESTIONS[] = {
        {CONFIRM_SAVE_AND_EXIT, ConfirmSaveAndExit},
        {CONFIRM_EXIT_WITHOUT_SAVING, ConfirmExitWithoutSaving},
        {CONFIRM_SAVE_SETUP_VALUES, ConfirmSaveSetupValues},
        {CONFIRM_LOAD_PREVIOUS_VALUES, ConfirmLoadPreviousValues},
        {CONFIRM_LOAD_OPTIMIZED_DEFAULTS, ConfirmLoadOptimizedDefaults},
        {CONFIRM_SAVE_USER_DEFAULTS, ConfirmSaveUserDefaults},
        {CONFIRM_RESTORE_USER_DEFAULTS, ConfirmRestoreUserDefaults},
        {CONFIRM_RESET_WITHOUT_SAVING, ConfirmResetWithoutSaving},
    };
    // Leaving the top of the advanced mode lands on the front page, once it is built.
    if (action == CONFIRM_EXIT_WITHOUT_SAVING && gFrontPage != nullptr) {
        ShowConfirmDialog(gExitActionTexts[EXIT_TEXT_EXIT_WITHOUT_SAVING], CONFIRM_LEAVE_ADVANCED);
        return;
    }
    for (const QUESTION& question : QUESTIONS) {
        if (question.Action == action) {
            question.Ask();
            return;
        }
    }
    ShowReturnPage();
}

EFI_STATUS HotKeySaveAndExit(UINTN, UINTN, UINTN)
{
    if (OnAdvancedRoot()) {
        // The review lists the dashboard's dragged order with the other changes.
        StoreDashboardBootOrder();
        gReturnPageNode = GetLastShownPage();
        ShowSaveReviewPage();
    }
    return EFI_SUCCESS;
}

EFI_STATUS HotKeyLoadPreviousValues(UINTN, UINTN, UINTN)
{
    if (OnAdvancedRoot()) {
        ConfirmLoadPreviousValues();
    }
    return EFI_SUCCESS;
}

EFI_STATUS HotKeyLoadOptimizedDefaults(UINTN, UINTN, UINTN)
{
    if (OnAdvancedRoot()) {
        ConfirmLoadOptimizedDefaults();
    }
    return EFI_SUCCESS;
}

EFI_STATUS HotKeyGeneralHelp(UINTN, UINTN, UINTN)
{
    if (OnAdvancedRoot()) {
        ShowConfirmDialog(GENERAL_HELP, CONFIRM_GENERAL_HELP);
    }
    return EFI_SUCCESS;
}

EFI_STATUS HotKeyEscape(UINTN, UINTN, UINTN)
{
    if (OnAdvancedRoot()) {
        ConfirmExitWithoutSaving();
    } else {
        ShowReturnPage();
    }
    return EFI_SUCCESS;
}

void RegisterSetupHotKeys()
{
    SetHotKeyHandler(HOT_KEY_SAVE_AND_EXIT, HotKeySaveAndExit);
    SetHotKeyHandler(HOT_KEY_LOAD_PREVIOUS_VALUES, HotKeyLoadPreviousValues);
    SetHotKeyHandler(HOT_KEY_LOAD_OPTIMIZED_DEFAULTS, HotKeyLoadOptimizedDefaults);
    SetHotKeyHandler(HOT_KEY_GENERAL_HELP, HotKeyGeneralHelp);
    // Esc is the page handler's: up one page, and at the top the exit question (ConfirmExitAction).
}
