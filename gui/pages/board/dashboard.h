// The simple mode's one page: board, processor, memory, storage and fan readings that update while
// it is shown, the tuning mode, the boot priority as a list to drag into order, and the buttons of
// the bottom bar. Built once when the front end starts; F7 and its button switch between it and the
// advanced mode, which takes over its tuning mode and boot order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

extern GUI_NODE* gDashboardPageNode;
// The FAQ note of the bottom bar, built when its button first reports.
extern GUI_NODE* gDashboardFaqPanel;

// Builds the page from its template and fills the board's texts; EFI_OUT_OF_RESOURCES when the
// tree cannot be made (setup then opens in the advanced mode).
EFI_STATUS BuildDashboard();
// Rebuilds the boot list, re-reads the tuning mode and shows the page.
EFI_STATUS RefreshDashboard();
// Back to the advanced root, carrying the dashboard's tuning mode and boot order.
EFI_STATUS LeaveDashboard();
void EndDashboard();
bool IsDashboardShown();
// True when the working Setup asks to open on the dashboard.
bool DashboardIsStartPage();
// One reading per page tick while the dashboard is shown.
void CycleDashboardInfoItem();
// The pending boot order into the working BootOrder; dropped once stored.
void StoreDashboardBootOrder();
// Forgets a pending order (discard and defaults).
void DropDashboardBootOrder();
// The save: while the dashboard is the page to return to, its tuning mode goes to the board; then
// its dragged order into the working BootOrder.
void StoreDashboardChoices();
// After the optimized defaults: the tuning mode keeps what the defaults preset, and the dashboard,
// when it is the page to return to, shows the defaults.
void KeepTuningModeAfterDefaults();
// The processor fan's working curves into the dashboard's graph, after a change on the fan page.
void RefreshDashboardFanGraph();
// F7: the dashboard when the advanced mode is shown, and back.
EFI_STATUS HotKeyToggleMode(UINTN, UINTN, UINTN);

// The old order with the shown entries' positions taken, in turn, by the new order of the shown
// entries. Empty when newShown is not a rearrangement of the shown entries or an entry is not in
// old: the result is always a permutation of old.
std::vector<UINT16> MergeShownOrder(std::span<const UINT16> old, std::span<const UINT16> shown,
                                    std::span<const UINT16> newShown);

// The K.V.L.R. choice: the option texts by the board's profile capability, "Disabled" last, and the
// option shown for the board's current profile byte.
inline constexpr UINT8 MEMORY_PROFILE_NO_BOARD = 0;
struct MEMORY_PROFILE_CHOICE {
    std::vector<EFI_STRING_ID> Texts;
    UINT16 Index = 0;
    UINT16 DisabledIndex = 0;
};
MEMORY_PROFILE_CHOICE MemoryProfileFor(UINT8 capability, UINT8 current, bool showDisabled);

// The tuning arrows. choices is the board's count (4); kind and flag come from the board's status
// register, family08 from its processor check.
struct TUNING_RULES {
    UINT8 Choices = 4;
    bool Restricted = false;
    bool SkipFirst = false;
};
TUNING_RULES TuningRulesFor(UINT8 kind, UINT8 flag, bool family08, UINT8 choices);
UINT8 NextTuningMode(UINT8 selected, const TUNING_RULES& rules);
UINT8 PreviousTuningMode(UINT8 selected, const TUNING_RULES& rules);
