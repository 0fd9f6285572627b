// Calendar facts for the clock and the pickers: the Gregorian month lengths and what a readable date
// and time are.
#pragma once

#include <cstdint>

#include "uefi.h"

bool IsLeapYear(uint32_t year);
// 0 for a month outside 1..12.
uint8_t DaysInMonth(uint32_t year, uint32_t month);
// A date and time that can be shown: month 1-12, a day of that month, hour, minute and second.
bool IsShowableTime(const EFI_TIME& time);
