#include "gui/pages/advanced_pages.h"

#include <cstring>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/strings/hii_strings.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_monitor.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/advanced_tab_strip.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/board/front_page.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/dialogs.h"
#include "gui/pages/dialogs/exit_flow.h"
#include "gui/pages/dialogs/special_actions.h"
#include "gui/pages/extras/favourites.h"
#include "gui/pages/extras/favourites_page.h"
#include "gui/pages/extras/language_popup.h"
#include "gui/pages/extras/oc_profile_page.h"
#include "gui/pages/extras/screen_capture.h"
#include "gui/pages/flash/flash_page.h"
#include "gui/pages/on_screen_keyboard_bridge.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_catalogue.h"
#include "gui/widgets/widget_services.h"
#include "resources/string_ids.h"
#include "textui/services/boot_flow_services.h"

namespace {

// The string as the value bytes of a text item: UTF-16 with its terminator.
std::vector<uint8_t> StringValue(EFI_STRING_ID id)
{
    CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, id, nullptr);
    if (text == nullptr) {
        return {};
    }
    size_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    std::vector<uint8_t> bytes((length + 1) * sizeof(CHAR16));
    std::memcpy(bytes.data(), text, bytes.size());
    (void)gBS->FreePool(text);
    return bytes;
}

// The forms built when the front end starts, after the start form; the rest are built when first
// opened.
constexpr UINT16 FORMS_BUILT_AHEAD[] = {10009, 10010, 10003, 10013, 10015, 10017, 10018};

template <typename WIDGET>
CContainer* Make(CElement* parent)
{
    return WIDGET::Create(parent);
}

void BuildPageAhead(UINT16 formId)
{
    const UINT16 page = FindPageByKey(formId);
    if (page != UINT16_MAX) {
        TranslateFormsToRows(page, static_cast<UINT32>(page) + 1);
    }
}

EXIT_CONFIRMATION gExitConfirmation = nullptr;
// The framework names the exit actions by the confirm dialog's numbers.
static_assert(EXIT_ACTION_SAVE_AND_EXIT == CONFIRM_SAVE_AND_EXIT);
static_assert(EXIT_ACTION_LEAVE_WITHOUT_SAVING == CONFIRM_EXIT_WITHOUT_SAVING);
static_assert(EXIT_ACTION_RESET_WITHOUT_SAVING == CONFIRM_RESET_WITHOUT_SAVING);

// The header's language buttons of the advanced root and the dashboard.
constexpr UINT32 ADVANCED_LANGUAGE_BUTTON_ID = 0x7812;
constexpr UINT32 DASHBOARD_LANGUAGE_BUTTON_ID = 0xB812;

EFI_STATUS BuildBasePages(CRootWidget*)
{
    InstallEnginePageTreeServices();
    // The dialogs give the exit confirmation, so they start first.
    if (EFI_STATUS status = StartDialogs(); EFI_ERROR(status)) {
        return status;
    }
    ENGINE_PAGE_SERVICES services;
    services.EscapeFromPopup = OnPopupEscape;
    services.ShowAdvancedForm = ShowAdvancedForm;
    services.ShowParentForm = ShowParentAdvancedForm;
    services.OnSettingRowEvent = OnSettingRowEvent;
    services.ConfirmExit = gExitConfirmation != nullptr ? gExitConfirmation : ConfirmExitAction;
    services.RunSpecialAction = [](UINT32 id) { (void)RunSpecialAction(id); };
    services.OtherPageTick = CycleDashboardInfoItem;
    SetEnginePageServices(WithDialogServices(services));
    StartScreenCapture();
    LoadFavourites();
    StartOcProfilePage();
    const EFI_STATUS status = BuildAdvancedPages(gBoardItemControlFlag != 0);
    if (EFI_ERROR(status)) {
        return status;
    }
    // Without the simple mode's page setup still opens, in the advanced mode.
    if (EFI_ERROR(BuildDashboard())) {
        DebugConsoleLine("pages: no simple-mode page");
    }
    StartFavouritesPage(gAdvancedRootNode);
    AttachLanguageButton(gAdvancedRootNode, ADVANCED_LANGUAGE_BUTTON_ID);
    AttachLanguageButton(gDashboardPageNode, DASHBOARD_LANGUAGE_BUTTON_ID);
    SetHotKeyHandler(HOT_KEY_TOGGLE_MODE, HotKeyToggleMode);
    StartFrontPages();
    return EFI_SUCCESS;
}

// The advanced mode's start form, then the simple mode's page when the board's setting asks for it.
EFI_STATUS StartFrontEndPages()
{
    const EFI_STATUS status = ShowAdvancedStartForm();
    if (!EFI_ERROR(status) && DashboardIsStartPage()) {
        (void)RefreshDashboard();
    }
    return status;
}

// The edit boxes' notice for a number outside its question's range; the page that showed the box
// comes back with the focus on it.
void ShowInvalidInputRange(const void* focusData)
{
    GUI_NODE* page = GetLastShownPage();
    (void)ShowMessageBox(MakeConfirmText(STR_ERROR_TITLE, STR_INVALID_INPUT_RANGE), MESSAGE_BOX_OK);
    ShowPage(page, static_cast<const GUI_NODE_DATA*>(focusData));
}

void EndFrontEndPages()
{
    SetHotKeyHandler(HOT_KEY_TOGGLE_MODE, nullptr);
    EndDashboard();
    EndFrontPages();
    EndScreenCapture();
    EndFavouritesPage();
    ReleaseLanguagePopup();
    ReleaseFavourites();
    EndOcProfilePage();
    EndDialogs();
    EndRynFlash();
    EndAdvancedPages();
    SetEnginePageServices({});
    SetPageTreeServices({});
    EndOnScreenKeyboard();
}

} // namespace

void InstallAdvancedPages()
{
    GRAPHICAL_SETUP_PAGES pages;
    pages.BuildBasePages = BuildBasePages;
    pages.StartFrontEnd = StartFrontEndPages;
    pages.EndFrontEnd = EndFrontEndPages;
    pages.RegisterWidgetClasses = RegisterAdvancedWidgetClasses;
    pages.FlashUtilityInPlace = FlashUpdateBootMode;
    pages.FlashUtilityAfterStart = OnlineUpdateRequested;
    pages.RunFlashUtility = RunRynFlash;
    SetGraphicalSetupPages(pages);
}

void SetAdvancedExitConfirmation(EXIT_CONFIRMATION confirm)
{
    gExitConfirmation = confirm;
}

void RegisterAdvancedWidgetClasses()
{
    // The tab strip comes after the library's classes, so that it replaces the library's plain
    // horizontal list and the chosen tab carries its mark.
    RegisterWidgetClasses();
    RegisterNodeWidget(NODE_HORIZONTAL_LIST, Make<CAdvancedTabStrip>);
    WIDGET_SERVICES services = GetWidgetServices();
    services.ShowInvalidRange = ShowInvalidInputRange;
    SetWidgetServices(services);
    RegisterOnScreenKeyboardBridge();
}

void FillTemplateTexts(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    const TEMPLATE_NODE_DATA* data = TemplateDataOf(node);
    if (data != nullptr && data->Handler.TextId != 0 && node->Widget != nullptr) {
        std::vector<uint8_t> value = StringValue(static_cast<EFI_STRING_ID>(data->Handler.TextId));
        if (value.empty()) {
            // A string that cannot be read shows as an empty text: the node may hold the text of an
            // earlier use (a dialog's last message), which must not stand in for this one.
            value.assign(sizeof(CHAR16), 0);
        }
        if (node->Type == NODE_TEXT_ITEM) {
            auto* item = static_cast<CTextItem*>(node->Widget);
            item->SetValueKind(VALUE_STRING);
            item->SetItems(value);
        } else if (node->Type == NODE_BUTTON) {
            auto* button = static_cast<CButton*>(node->Widget);
            button->SetValueKind(VALUE_STRING);
            button->SetItems(value);
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        FillTemplateTexts(child);
    }
}

EFI_STATUS BuildAdvancedPages(bool removeLogo)
{
    if (gAdvancedRootNode != nullptr) {
        return EFI_SUCCESS;
    }
    RegisterAdvancedWidgetClasses();
    PAGE_TEMPLATE root = AdvancedRootTemplate();
    gAdvancedRootNode = BuildPageFromLayout(root, removeLogo);
    if (gAdvancedRootNode == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    gAdvancedRoot = gAdvancedRootNode;
    gCurrentFormKey = START_FORM_KEY;
    BuildAdvancedTabStrip();
    BuildHardwareMonitorPanel();
    BuildPageAhead(START_FORM_KEY);
    for (UINT16 formId : FORMS_BUILT_AHEAD) {
        BuildPageAhead(formId);
    }
    SetMainLoopServices({.RebuildPendingPage = nullptr, .ApplyPackageListChanges = ApplyFormsetChanges});
    return EFI_SUCCESS;
}

void ShowAdvancedRoot()
{
    if (gAdvancedRootNode == nullptr) {
        return;
    }
    ShowPage(gAdvancedRootNode, nullptr);
    FillTemplateTexts(gAdvancedRootNode);
    ShowHardwareMonitorValues();
    StartHardwareMonitorRefresh();
    gReturnPageNode = gAdvancedRootNode;
}

namespace {

bool ShowBootFlowPage()
{
    CFormTables* tables = EngineTables();
    if (gBootFlowPageIndex == 0 || tables == nullptr || gBootFlowPageIndex >= tables->PageCount()) {
        return false;
    }
    ShowAdvancedForm(static_cast<UINT16>(gBootFlowPageIndex));
    return gCurrentFormPage != nullptr;
}

bool ShowFirstFormPage()
{
    CFormTables* tables = EngineTables();
    for (UINT16 p = 1; tables != nullptr && p < tables->PageCount() && gCurrentFormPage == nullptr; ++p) {
        if (!tables->Page(p)->Controls.empty()) {
            ShowAdvancedForm(p);
        }
    }
    return gCurrentFormPage != nullptr;
}

} // namespace

EFI_STATUS ShowAdvancedStartForm()
{
    if (gAdvancedRootNode == nullptr) {
        return EFI_NOT_READY;
    }
    ShowAdvancedRoot();
    // Without a tab for the start form the page that the boot flow asked for opens, else the first
    // tab, else (another driver's forms sent to the browser, which have no tab) the first page of
    // forms: the frame never shows empty.
    if (!SelectMenuTab(START_FORM_KEY) && !ShowBootFlowPage()) {
        GUI_NODE* strip = FindNodeById(gAdvancedRootNode, ADVANCED_TAB_STRIP_ID);
        GUI_NODE* first = strip != nullptr ? strip->FirstChild : nullptr;
        const auto* row = first != nullptr ? TemplateRowOf(first->Data) : nullptr;
        const auto* tab = row != nullptr ? static_cast<const TAB_RECORD*>(row->Handler.Extra) : nullptr;
        if ((tab == nullptr || !SelectMenuTab(static_cast<UINT16>(tab->FormId))) && !ShowFirstFormPage()) {
            return EFI_NOT_FOUND;
        }
    }
    DebugConsoleLineHex("pages: advanced root shows form ", gCurrentFormKey);
    return EFI_SUCCESS;
}

void EndAdvancedPages()
{
    if (gAdvancedRootNode == nullptr) {
        return;
    }
    StopHardwareMonitorRefresh();
    SetMainLoopServices({});
    // The widgets go first: they hold the records that the trees free.
    DestroyNodeWidgets(gAdvancedRootNode);
    EndAdvancedForms();
    FreeTemplatePage(gAdvancedRootNode);
    gAdvancedRootNode = nullptr;
    gAdvancedRoot = nullptr;
    gReturnPageNode = nullptr;
}
