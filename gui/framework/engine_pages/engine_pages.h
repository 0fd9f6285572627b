// The bridge between the setup engine and the graphical pages: what a node shows (values, edit
// data, page paths), how nodes are reloaded and refreshed after a change, how engine controls
// become setting rows, and the one command handler through which every widget of a page reports
// what the user did.
#pragma once

#include <span>

#include "engine/forms/conditions.h"
#include "gui/framework/engine_pages/engine_rows.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "uefi.h"

// Event codes of the widgets beyond the key actions.
enum PAGE_EVENT_CODE : uint32_t {
    PAGE_EVENT_TICK = 23,
    PAGE_EVENT_FOCUS_GAINED = 26,
    PAGE_EVENT_FOCUS_LOST = 27,
    PAGE_EVENT_HOVER_BEGINS = 28,
    PAGE_EVENT_HOVER_ENDS = 29,
    PAGE_EVENT_CONTENT_FOCUS = 30,
    PAGE_EVENT_FOCUS_NEXT = 32,
};

// What the setup pages above the framework do for it; any may be NULL.
struct ENGINE_PAGE_SERVICES {
    // Shows the form page of the engine page number (builds it first when needed).
    void (*ShowAdvancedForm)(UINT16 pageNumber) = nullptr;
    // A setting row gained (flag 0) or lost the focus.
    void (*OnSettingRowEvent)(GUI_NODE_DATA* row, UINT64 flag) = nullptr;
    // The page tick of the advanced root's monitor.
    void (*RefreshMonitorItem)() = nullptr;
    // The page tick of a page other than the advanced root (the simple mode's readings).
    void (*OtherPageTick)() = nullptr;
    // Leaving setup from the top level: the confirm dialog of the exit action.
    void (*ConfirmExit)(UINT32 action) = nullptr;
    // Esc on the root of a popup or dialog page: the popup ends (or the return page comes back).
    void (*EscapeFromPopup)() = nullptr;
    // Runs the special action of that id (the setup items bound to the special-action variable).
    void (*RunSpecialAction)(UINT32 id) = nullptr;
    // A password row was activated: the popup for its question opens.
    void (*OpenPasswordPopup)(const CONTROL_RECORD* control) = nullptr;
    // A key or tick on a page of the dialogs: true when a popup's field took it.
    bool (*OfferDialogEvent)(GUI_NODE_DATA* data, uint32_t code) = nullptr;
    // Esc on a form goes back to its parent's form; without it the parent is shown as any form.
    void (*ShowParentForm)(UINT16 parentPage) = nullptr;
};
void SetEnginePageServices(const ENGINE_PAGE_SERVICES& services);
const ENGINE_PAGE_SERVICES& GetEnginePageServices();

// The page state shared by the framework and the setup pages.
extern GUI_NODE* gAdvancedRoot;    // the frame of the advanced mode
extern GUI_NODE* gCurrentFormPage; // the form page inside it
// gReturnPageNode and gReturnFocus, the main page to return to and the row to focus there, are
// the front end's (graphical_setup.h).
extern UINT16 gCurrentPageNumber; // the engine page shown now
extern UINT64 gCurrentFormKey;    // the form id of the current form page
extern bool gPageRebuildPending;  // the language changed: every page is refreshed
extern bool gRowsRebuilt;         // AttachControlsToRows rebuilt rows: refocus
extern bool gTimedRefreshOn;      // the page tick refreshes rows while set
// Favourites mode: the favourites' tab is shown, and the forms opened from its rows count their
// depth. The title path of such a form starts at the favourites' form and holds only the forms
// opened from there, as many as the depth; the back button at depth 1 returns to the tab.
extern bool gFavouritesMode;
extern UINT8 gFavouritesDepth;

// The form of the favourites' tab.
constexpr UINT16 FAVOURITES_FORM_KEY = 10003;

// The exit actions that the front end asks to confirm: Esc on the top page leaves without saving;
// a driver's request to submit, to exit or to reset asks the same as the Exit tab's items.
constexpr UINT32 EXIT_ACTION_SAVE_AND_EXIT = 1;
constexpr UINT32 EXIT_ACTION_LEAVE_WITHOUT_SAVING = 2;
constexpr UINT32 EXIT_ACTION_RESET_WITHOUT_SAVING = 10;

// The engine's form tables and an evaluator over the working cache.
CFormTables* EngineTables();
CONTROL_STATE EvaluateControlState(const CONTROL_RECORD& control);

// Values, edit data and page paths. The value is a copy the caller owns; empty when the node
// has none.
std::vector<uint8_t> GetNodeValue(GUI_NODE_DATA* data);
bool BuildNodeEditData(GUI_NODE* node, NODE_EDIT_DATA& edit);
std::u16string BuildPagePath(UINT16 pageNumber);
void BuildOptionVector(GUI_NODE_DATA* data);

// Node reload and refresh.
void ReloadNode(GUI_NODE* node);
void ReloadNodeValue(GUI_NODE* node);
void RefreshNodeState(GUI_NODE* node);
void UpdateNodeFocusable(GUI_NODE* node);
uint8_t ComputeNodeState(GUI_NODE_DATA* data);
void RefreshNodeItems(GUI_NODE* node);
GUI_NODE* FindControlGroupNode(GUI_NODE* node);
void RefreshGroupRow(GUI_NODE* row, bool reloadValues);
void RefreshGroupRows(GUI_NODE* node);
void RefreshAfterValueChange();
void MarkOptionRowsForReload(GUI_NODE* node);
void MarkNumericRowsForReload(GUI_NODE* node);
// Engine controls as rows.
void MapControlToWidget(GUI_NODE* node, const CONTROL_RECORD& control);
// A new node under the parent (NULL for none), of the type and id, owning its data record.
GUI_NODE* AppendEngineNode(GUI_NODE* parent, uint32_t type, uint32_t id, ENGINE_NODE_DATA* data);
// Whether a control of a page becomes a row (checks and rules do not).
bool IsRowControl(const CONTROL_RECORD& control);
// The one row builder: appends the setting row of the control to the control group, with its
// prompt and its value node. NULL for a control that makes no row or when memory runs out.
GUI_NODE* BuildSettingRow(GUI_NODE* group, UINT32 controlOffset, UINT16 pageNumber, UINT16 formId);
// Page ticks between two refreshes of a control that asks for them (0: never): the IFR refresh
// interval, which the control keeps times 5, in the page timer's ticks.
uint8_t RefreshTicksOf(const CONTROL_RECORD& control);
// One page tick over a subtree: rows whose countdown runs out read their value again; true when a
// shown value changed.
bool RefreshTimedRows(GUI_NODE* node);
// The first engine page with this form id; UINT16_MAX when none.
UINT16 FindPageByKey(UINT16 formId);
// Before a form page is shown: the rows of its templates are made again from the items of the moment
// (the new rows take the row styles), and gRowsRebuilt says so.
void AttachControlsToRows(GUI_NODE* pageNode, const STYLE_PROPERTY* rowStyles = nullptr);

// After the forms were parsed again (a driver's forms came, changed or left while setup runs): the
// pages under the page list stand for the parsed pages of now. Each row takes the control of now at
// its place; the rows of a page whose form changed, or that is gone, are made again (with the row
// styles). Pages not built yet are built from the new forms when first shown. True when rows of a
// page with widgets were made again (the focus may have been on one of them).
bool BindEnginePagesToNodes(GUI_NODE* pageList, const STYLE_PROPERTY* rowStyles = nullptr);

// The command handler of every page node.
void HandleGuiEvent(void* data, uint32_t* code, void* argument);
// Shows the parent of the current engine page; at the top level asks to leave setup.
EFI_STATUS GoBack();
// Carries out a driver's browser action request inside the front end.
EFI_STATUS ApplyBrowserActionRequest(EFI_BROWSER_ACTION_REQUEST request);

// Installs these functions as the page tree's services.
void InstallEnginePageTreeServices();
