#include "gui/pages/extras/favourites_tab.h"

#include "debug_console.h"
#include "engine/forms/form_tables.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/pages/extras/favourites.h"

namespace {

const TAB_RECORD* TabRecordOf(GUI_NODE_DATA* data)
{
    TEMPLATE_NODE_DATA* row = data != nullptr ? TemplateRowOf(data) : nullptr;
    return row != nullptr ? static_cast<const TAB_RECORD*>(row->Handler.Extra) : nullptr;
}

// The rows of the page's control group go, with their widgets; one row for each favourite whose
// question is found takes their place, built as the rows of the question's own form.
void RebuildFavouriteRows(GUI_NODE* page)
{
    GUI_NODE* group = FindControlGroupNode(page);
    CFormTables* tables = EngineTables();
    if (group == nullptr || tables == nullptr) {
        return;
    }
    // The page's widgets are made again: none of them may be sliding.
    FinishPageAnimations();
    while (GUI_NODE* row = group->FirstChild) {
        DestroyNodeWidgets(row);
        RemoveChildNode(group, row);
        FreeEngineTree(row);
    }
    for (UINT32 i = 0; i < gFavouriteCount && gFavourites != nullptr; ++i) {
        const CONTROL_RECORD* control = FindFavouriteControl(gFavourites[i]);
        if (control == nullptr || IsTemplateControl(*control)) {
            continue;
        }
        GUI_NODE* row = BuildSettingRow(group, tables->OffsetOf(control), control->PageNumber, gFavourites[i].FormId);
        if (row == nullptr) {
            break;
        }
        ApplyStyleTable(row, FormPageStyles());
    }
    page->UpdateLevel = UPDATE_REBUILD;
}

} // namespace

bool RebuildFavouritesTabRows()
{
    const UINT16 pageNumber = FindPageByKey(FAVOURITES_FORM_KEY);
    GUI_NODE* page = pageNumber != UINT16_MAX ? FindAdvancedPageNode(pageNumber) : nullptr;
    if (page == nullptr) {
        gFavouritesChanged = true;
        return false;
    }
    gFavouritesChanged = false;
    RebuildFavouriteRows(page);
    return page == gCurrentFormPage;
}

void AttachFavouritesTab(GUI_NODE* advancedRoot)
{
    GUI_NODE* strip = advancedRoot != nullptr ? FindNodeById(advancedRoot, ADVANCED_TAB_STRIP_ID) : nullptr;
    for (GUI_NODE* tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->NextSibling) {
        const TAB_RECORD* record = TabRecordOf(tab->Data);
        if (record != nullptr && record->FormId == FAVOURITES_FORM_KEY) {
            TemplateRowOf(tab->Data)->Handler.Slot3 = ShowFavouritesControlPage;
        }
    }
}

void ShowFavouritesControlPage(GUI_NODE_DATA* tab, void* argument)
{
    const TAB_RECORD* record = TabRecordOf(tab);
    if (record == nullptr) {
        return;
    }
    GUI_NODE* page = gFavouritesChanged ? FindOrBuildAdvancedPage(record->PageNumber) : nullptr;
    if (page != nullptr) {
        gFavouritesChanged = false;
        RebuildFavouriteRows(page);
    }
    if (page != nullptr && page == gCurrentFormPage) {
        // The tab's form is shown already: only its rows are new, and the focus to return to is no
        // longer one of the old ones.
        gReturnFocus = tab;
        UpdateNodeTree(gAdvancedRootNode);
    } else {
        OnTabSelected(tab, argument);
    }
    GUI_NODE* group = FindControlGroupNode(gCurrentFormPage);
    UINT32 rows = 0;
    for (GUI_NODE* row = group != nullptr ? group->FirstChild : nullptr; row != nullptr; row = row->NextSibling) {
        ++rows;
    }
    DebugConsoleLineHex("favourites: tab shows rows ", rows);
    // Forms opened from a favourite count their depth, so that the way back ends on this tab.
    gFavouritesMode = true;
    gFavouritesDepth = 0;
    gNavigatingBack = 0;
}
