// Refresh events: a question whose scope holds a REFRESH_ID is re-read whenever a driver
// signals that event group. The notify function, at TPL_CALLBACK, only marks the question;
// the front end's main loop does the reading and the driver call, where the caches and the
// evaluator may be used.
#pragma once

#include <vector>

#include "engine/forms/form_tables.h"
#include "uefi.h"

struct REFRESH_EVENT_ENTRY {
    EFI_EVENT Event;
    CONTROL_RECORD Control; // a copy of the control's header
    volatile UINT8 Pending; // set by the notify function
};

// Creates one event for every control with CONTROL_FLAG_REFRESH_GROUP, in the group of the
// first REFRESH_ID of its scope. Closes the events of an earlier call first.
[[nodiscard]] EFI_STATUS CreateRefreshEvents(const CFormTables& tables);
// Closes every refresh event; the table is empty afterwards.
void CloseRefreshEvents();
// Closes the events of one package list's controls (its formset is leaving).
void CloseRefreshEventsOf(UINT64 hiiHandle);

// The entries whose event was signalled since the last call, their marks cleared.
std::vector<CONTROL_RECORD> TakePendingRefreshes();
size_t RefreshEventCount();
