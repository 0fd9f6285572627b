#include "gui/pages/extras/language_popup.h"

#include <cstring>
#include <new>
#include <vector>

#include "debug_console.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/hover_hints.h"
#include "gui/pages/page_builder.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"

namespace {

constexpr UINT32 ROOT_TAG = 0xC000;
constexpr UINT32 PANEL_TAG = 0xC001;
constexpr UINT32 LIST_TAG = 0xC002;
constexpr UINT32 PANEL_ID = 0xC801;
constexpr UINT32 LIST_ID = 0xC802;
constexpr UINT32 ROW_KIND_ROW = 0x10015;
constexpr UINT32 EDIT_KIND_OPTIONS = 202;
// Design units: the rows under the button, at the button's left edge.
constexpr INT32 ROW_WIDTH = 160;
constexpr INT32 ROW_HEIGHT = 28;
constexpr INT32 GAP_BELOW_BUTTON = 3;
constexpr INT32 DESIGN_WIDTH = 1024;
constexpr INT32 DESIGN_HEIGHT = 768;

// clang-format off
const LAYOUT_RECORD POPUP_RECORDS[] = {
    //  handler  text  kind  node type           parent     tag         node id
    {0,          0,    0,    NODE_ANIMATED_PAGE, 0,         ROOT_TAG,   LANGUAGE_POPUP_ROOT_ID},
    {0,          0,    0,    NODE_PAGE,          ROOT_TAG,  PANEL_TAG,  PANEL_ID},
    {0,          0,    0,    NODE_VERTICAL_LIST, PANEL_TAG, LIST_TAG,   LIST_ID},
    {},
};
// clang-format on

const STYLE_PROPERTY ROW_STYLE[] = {
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_WIDTH, ROW_WIDTH),
    Style(LANGUAGE_POPUP_ROW_ID, CButton::ATTRIBUTE_BUTTON_WIDTH, ROW_WIDTH),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_HEIGHT, ROW_HEIGHT),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_FONT_SIZE, 15),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_TEXT_COLOUR, PALETTE_TEXT),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_BACKGROUND, PALETTE_CONTROL),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_BACKGROUND_FOCUSED, PALETTE_ACCENT),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_BACKGROUND_HOVER, PALETTE_RULE),
    Style(LANGUAGE_POPUP_ROW_ID, ATTRIBUTE_TEXT_FOCUSED, PALETTE_BACKDROP),
    EndRun(LANGUAGE_POPUP_ROW_ID),
};

struct LANGUAGE_POPUP_STATE {
    GUI_NODE* Page = nullptr;
    LAYOUT_RECORD Records[std::size(POPUP_RECORDS)] = {};
    std::vector<STYLE_PROPERTY> Styles;
    GUI_NODE* ReturnPage = nullptr;       // the page of the button
    GUI_NODE_DATA* ReturnFocus = nullptr; // the button
};
LANGUAGE_POPUP_STATE gPopup;

// The position of the current language in the engine's list; 0 when the stored code is none of them.
size_t CurrentPosition()
{
    UINT16 position = 0;
    if (EFI_ERROR(ReadCacheValue(VARIABLE_LANGUAGE, 0, sizeof(position), &position, false)) ||
        position >= gLanguageCount) {
        return 0;
    }
    return position;
}

void OnLanguageRow(GUI_NODE_DATA* data, void*)
{
    TEMPLATE_NODE_DATA* row = TemplateRowOf(data);
    if (row != nullptr) {
        ChooseLanguage(static_cast<size_t>(reinterpret_cast<uintptr_t>(row->Handler.Extra)));
    }
}

bool AppendRow(GUI_NODE* list, size_t position)
{
    COMMAND_ROW row;
    row.Type = NODE_BUTTON;
    row.Id = LANGUAGE_POPUP_ROW_ID;
    row.RowKind = ROW_KIND_ROW;
    row.Style = ROW_STYLE;
    row.Handler = OnLanguageRow;
    row.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(position));
    row.EditKind = EDIT_KIND_OPTIONS;
    return AppendCommandRow(list, row) != nullptr;
}

// The rows read each language's own name, which the engine's list keeps.
void ShowLanguageNames(GUI_NODE* page)
{
    GUI_NODE* list = FindNodeById(page, LIST_ID);
    size_t position = 0;
    for (GUI_NODE* row = list != nullptr ? list->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
        const CHAR16* name = position < gLanguageCount ? gLanguageList[position].DisplayName : nullptr;
        if (row->Widget != nullptr && name != nullptr) {
            static_cast<CButton*>(row->Widget)->SetText(reinterpret_cast<const char16_t*>(name));
        }
        ++position;
    }
}

// The panel's place in design units, under the button's screen rectangle.
void PlacePanel(const GUI_NODE* button, INT32 screenWidth, INT32 screenHeight)
{
    INT32 x = 0;
    INT32 y = 0;
    if (button != nullptr && button->Widget != nullptr && button->Widget->GetElement() != nullptr) {
        const CElement* element = button->Widget->GetElement();
        x = element->GetScreenX() * DESIGN_WIDTH / screenWidth;
        y = (element->GetScreenY() + element->GetHeight()) * DESIGN_HEIGHT / screenHeight + GAP_BELOW_BUTTON;
    }
    const INT32 height = static_cast<INT32>(gLanguageCount) * ROW_HEIGHT;
    x = std::min(std::max(x, 0), DESIGN_WIDTH - ROW_WIDTH);
    y = std::min(std::max(y, 0), std::max(DESIGN_HEIGHT - height, 0));
    gPopup.Styles = {
        Style(LANGUAGE_POPUP_ROOT_ID, ATTRIBUTE_X, 0),
        Style(LANGUAGE_POPUP_ROOT_ID, ATTRIBUTE_Y, 0),
        Style(LANGUAGE_POPUP_ROOT_ID, ATTRIBUTE_WIDTH, DESIGN_WIDTH),
        Style(LANGUAGE_POPUP_ROOT_ID, ATTRIBUTE_HEIGHT, DESIGN_HEIGHT),
        EndRun(LANGUAGE_POPUP_ROOT_ID),
        Style(PANEL_ID, ATTRIBUTE_X, static_cast<UINT32>(x)),
        Style(PANEL_ID, ATTRIBUTE_Y, static_cast<UINT32>(y)),
        Style(PANEL_ID, ATTRIBUTE_WIDTH, ROW_WIDTH),
        Style(PANEL_ID, ATTRIBUTE_HEIGHT, static_cast<UINT32>(height)),
        Style(PANEL_ID, ATTRIBUTE_BACKGROUND, PALETTE_PANEL),
        EndRun(PANEL_ID),
        Style(LIST_ID, ATTRIBUTE_X, 0),
        Style(LIST_ID, ATTRIBUTE_Y, 0),
        Style(LIST_ID, ATTRIBUTE_WIDTH, ROW_WIDTH),
        Style(LIST_ID, ATTRIBUTE_HEIGHT, static_cast<UINT32>(height)),
        EndRun(LIST_ID),
        {},
    };
}

bool BuildPopup(const GUI_NODE* button, INT32 screenWidth, INT32 screenHeight)
{
    ReleaseLanguagePopup();
    PlacePanel(button, screenWidth, screenHeight);
    std::memcpy(gPopup.Records, POPUP_RECORDS, sizeof(gPopup.Records));
    PAGE_TEMPLATE page;
    page.Records = gPopup.Records;
    page.RecordCount = std::size(gPopup.Records);
    page.RootKind = ROW_KIND_POPUP_ROOT;
    page.Styles = gPopup.Styles.data();
    page.RootHasHandler = true;
    gPopup.Page = BuildPageFromLayout(page, false);
    GUI_NODE* list = gPopup.Page != nullptr ? FindNodeById(gPopup.Page, LIST_ID) : nullptr;
    if (list == nullptr) {
        ReleaseLanguagePopup();
        return false;
    }
    for (size_t position = 0; position < gLanguageCount; ++position) {
        if (!AppendRow(list, position)) {
            ReleaseLanguagePopup();
            return false;
        }
    }
    return true;
}

// The page of the button again, every text read anew in the language now current.
void ReturnInNewLanguage()
{
    GUI_NODE* page = gPopup.ReturnPage;
    GUI_NODE_DATA* focus = gPopup.ReturnFocus;
    RefreshNodeItems(gAdvancedRoot);
    if (page != nullptr && page == gDashboardPageNode) {
        (void)RefreshDashboard();
    } else if (page != nullptr) {
        ShowPage(page, focus);
        FillTemplateTexts(page);
        UpdateNodeTree(page);
    }
}

} // namespace

void AttachLanguageButton(GUI_NODE* page, UINT32 buttonId)
{
    GUI_NODE* button = page != nullptr ? FindNodeById(page, buttonId) : nullptr;
    TEMPLATE_NODE_DATA* data = button != nullptr ? TemplateDataOf(button) : nullptr;
    if (data == nullptr) {
        return;
    }
    // The advanced header's hover buttons run their third slot, the dashboard's buttons their first.
    data->Handler.Slot1 = OnLanguageButton;
    data->Handler.Slot3 = OnLanguageButton;
    button->HasHandler = true;
}

void OnLanguageButton(GUI_NODE_DATA* data, void* argument)
{
    if (argument != nullptr) {
        uint16_t hover = 0;
        std::memcpy(&hover, argument, sizeof(hover));
        ShowHoverHint(hover, LANGUAGE_HINT_TEXT, HINT_WIDTH, false);
        return;
    }
    if (gLanguageCount == 0) {
        return;
    }
    GUI_NODE* page = GetLastShownPage();
    GUI_NODE* button = data != nullptr ? FindNodeByData(data, page) : nullptr;
    const CElement* screen = page != nullptr && page->Widget != nullptr ? page->Widget->GetElement() : nullptr;
    const INT32 width = screen != nullptr && screen->GetWidth() > 0 ? screen->GetWidth() : DESIGN_WIDTH;
    const INT32 height = screen != nullptr && screen->GetHeight() > 0 ? screen->GetHeight() : DESIGN_HEIGHT;
    if (!BuildPopup(button, width, height)) {
        return;
    }
    gPopup.ReturnPage = page;
    gPopup.ReturnFocus = data;
    // Esc on the popup goes back to the button.
    gReturnPageNode = page;
    gReturnFocus = data;
    GUI_NODE* list = FindNodeById(gPopup.Page, LIST_ID);
    GUI_NODE* current = list->FirstChild;
    for (size_t i = CurrentPosition(); i > 0 && current != nullptr && current->NextSibling != nullptr; --i) {
        current = current->NextSibling;
    }
    ShowPopupPage(gPopup.Page, current != nullptr ? current->Data : nullptr, ShowLanguageNames);
}

GUI_NODE* LanguagePopup()
{
    return gPopup.Page;
}

void ChooseLanguage(size_t position)
{
    if (position >= gLanguageCount) {
        return;
    }
    const UINT16 stored = static_cast<UINT16>(position);
    // The engine keeps the language's code and stores it as the platform's language at once.
    if (EFI_ERROR(WriteCacheValue(VARIABLE_LANGUAGE, 0, sizeof(stored), &stored))) {
        DebugConsoleLine("pages: language not stored");
    } else {
        ForgetPlatformLanguage();
        DebugConsoleLineHex("pages: language chosen ", position);
    }
    ReturnInNewLanguage();
}

void ReleaseLanguagePopup()
{
    if (gPopup.Page != nullptr) {
        DestroyNodeWidgets(gPopup.Page);
        FreeNodeTree(gPopup.Page);
        gPopup.Page = nullptr;
    }
}
