#include "gui/widgets/values/calendar.h"

namespace {

constexpr uint32_t MONTHS = 12;
constexpr uint32_t FEBRUARY = 2;
constexpr uint8_t MONTH_DAYS[MONTHS] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

bool IsLeapYear(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint8_t DaysInMonth(uint32_t year, uint32_t month)
{
    if (month < 1 || month > MONTHS) {
        return 0;
    }
    return static_cast<uint8_t>(MONTH_DAYS[month - 1] + (month == FEBRUARY && IsLeapYear(year) ? 1 : 0));
}

bool IsShowableTime(const EFI_TIME& time)
{
    constexpr uint32_t HOURS = 24;
    constexpr uint32_t MINUTES = 60;
    return time.Day >= 1 && time.Day <= DaysInMonth(time.Year, time.Month) && time.Hour < HOURS &&
           time.Minute < MINUTES && time.Second < MINUTES;
}
