// The date and time popup: the real-time clock's date and time in six fields that follow the clock
// until the user starts to edit; Save writes them into the clock. The clock widgets and the date and
// time rows open it.
#pragma once

#include <cstdint>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// The fields, by the row kinds through which the page handler binds them.
enum DATE_TIME_FIELD : uint32_t {
    DATE_TIME_YEAR = 0x10020,
    DATE_TIME_MONTH = 0x10021,
    DATE_TIME_DAY = 0x10022,
    DATE_TIME_HOUR = 0x10023,
    DATE_TIME_MINUTE = 0x10024,
    DATE_TIME_SECOND = 0x10025,
};

extern EFI_TIME gDateTime;
// The fields follow the clock; cleared for good by the first edit.
extern bool gDateTimeLive;
extern GUI_NODE* gDateTimePage;

void ShowDateTimePopup();
// The clock's command: the popup opens, and the clock has the focus again when it ends.
void OpenDateTimePopup(GUI_NODE_DATA* data, void* argument);
// The root's tick: while live, the fields show the running clock.
void RefreshDateTimePage(GUI_NODE_DATA* data, void* argument);
// A field's command: a non-zero editing flag stops the clock, zero shows the values again.
void OnDateTimeFieldEvent(GUI_NODE_DATA* data, void* editing);
// A typed value for a field. Values outside the field's range are refused (false). A month or year
// that the day does not fit moves the day to the month's last, so 29 February stays a date.
bool SetDateTimeField(uint32_t field, uint32_t value);
// + and - on a field step its value round its range (the page handler sends them); true when the
// key was a step for a field.
bool StepDateTimeField(const GUI_NODE_DATA* field, uint32_t action);
// A digit typed on a field: the digits typed in a row on one field make its value, as many as the
// field has (four for the year, two for the others); one more starts the field again. A value
// outside the field's range is held until the digits make one inside it. True when the key was
// a digit for a field.
bool TypeDateTimeDigit(const GUI_NODE_DATA* field, CHAR16 digit);
// Save: writes the fields into the clock and goes back; when the clock refuses them the popup stays
// open with the values, so nothing typed is lost.
void SaveDateTime(GUI_NODE_DATA* data, void* argument);
void CancelDateTime(GUI_NODE_DATA* data, void* argument);
// The text a field shows.
void FormatDateTimeField(uint32_t field, CHAR16* text, UINTN size);
void ReleaseDateTimePage();
