#include "tests/simulator/real_time_clock.h"

#include "tests/simulator/simulated_firmware.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86'400;
constexpr int EPOCH_YEAR = 1900;
constexpr int LAST_YEAR = 9999;
constexpr INT16 EFI_UNSPECIFIED_TIMEZONE = 0x07FF;
constexpr INT16 LARGEST_TIMEZONE = 1440;
constexpr UINT8 KNOWN_DAYLIGHT_BITS = 0x03;
constexpr UINT32 NANOSECONDS_PER_SECOND = 1'000'000'000;
constexpr UINT32 RTC_RESOLUTION_HZ = 1;
constexpr UINT32 RTC_ACCURACY_PPM_E6 = 50'000'000;

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : DAYS[month - 1];
}

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

} // namespace

void CRealTimeClock::Install(EFI_RUNTIME_SERVICES& rt)
{
    rt.GetTime = GetTime;
    rt.SetTime = SetTime;
    rt.GetWakeupTime = GetWakeupTime;
    rt.SetWakeupTime = SetWakeupTime;
}

void CRealTimeClock::Start(const EFI_TIME& bootTime, VIRTUAL_TIME now)
{
    m_baseSeconds = ToSeconds(bootTime);
    m_baseTicks = now;
    m_style = bootTime;
}

bool CRealTimeClock::IsValid(const EFI_TIME& t)
{
    if (t.Year < EPOCH_YEAR || t.Year > LAST_YEAR || t.Month < 1 || t.Month > 12) {
        return false;
    }
    if (t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month) || t.Hour > 23 || t.Minute > 59 || t.Second > 59) {
        return false;
    }
    if (t.Nanosecond >= NANOSECONDS_PER_SECOND || (t.Daylight & ~KNOWN_DAYLIGHT_BITS) != 0) {
        return false;
    }
    return t.TimeZone == EFI_UNSPECIFIED_TIMEZONE ||
           (t.TimeZone >= -LARGEST_TIMEZONE && t.TimeZone <= LARGEST_TIMEZONE);
}

int64_t CRealTimeClock::ToSeconds(const EFI_TIME& t)
{
    int64_t days = 0;
    for (int year = EPOCH_YEAR; year < t.Year; ++year) {
        days += IsLeap(year) ? 366 : 365;
    }
    for (int month = 1; month < t.Month; ++month) {
        days += DaysInMonth(t.Year, month);
    }
    days += t.Day - 1;
    return days * SECONDS_PER_DAY + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

EFI_TIME CRealTimeClock::FromSeconds(int64_t seconds, const EFI_TIME& style)
{
    EFI_TIME t{};
    int64_t days = seconds / SECONDS_PER_DAY;
    int64_t rest = seconds % SECONDS_PER_DAY;
    int year = EPOCH_YEAR;
    while (days >= (IsLeap(year) ? 366 : 365)) {
        days -= IsLeap(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (days >= DaysInMonth(year, month)) {
        days -= DaysInMonth(year, month);
        ++month;
    }
    t.Year = static_cast<UINT16>(year);
    t.Month = static_cast<UINT8>(month);
    t.Day = static_cast<UINT8>(days + 1);
    t.Hour = static_cast<UINT8>(rest / 3600);
    t.Minute = static_cast<UINT8>(rest / 60 % 60);
    t.Second = static_cast<UINT8>(rest % 60);
    t.TimeZone = style.TimeZone;
    t.Daylight = style.Daylight;
    return t;
}

EFI_TIME CRealTimeClock::Read(VIRTUAL_TIME now) const
{
    const VIRTUAL_TIME elapsed = now - m_baseTicks;
    EFI_TIME t = FromSeconds(m_baseSeconds + static_cast<int64_t>(elapsed / TICKS_PER_SECOND), m_style);
    t.Nanosecond = static_cast<UINT32>(elapsed % TICKS_PER_SECOND * 100);
    return t;
}

EFI_STATUS EFIAPI CRealTimeClock::GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities)
{
    if (!Fw().CheckTpl("GetTime", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (time == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *time = Fw().Rtc().Read(Fw().Now());
    if (capabilities != nullptr) {
        *capabilities = EFI_TIME_CAPABILITIES{RTC_RESOLUTION_HZ, RTC_ACCURACY_PPM_E6, FALSE};
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CRealTimeClock::SetTime(EFI_TIME* time)
{
    if (!Fw().CheckTpl("SetTime", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (time == nullptr || !IsValid(*time)) {
        return EFI_INVALID_PARAMETER;
    }
    Fw().Rtc().Start(*time, Fw().Now());
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CRealTimeClock::GetWakeupTime(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time)
{
    if (!Fw().CheckTpl("GetWakeupTime", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (enabled == nullptr || pending == nullptr || time == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const CRealTimeClock& self = Fw().Rtc();
    *enabled = self.m_wakeupEnabled ? TRUE : FALSE;
    *pending = FALSE;
    *time = self.m_wakeup;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CRealTimeClock::SetWakeupTime(BOOLEAN enable, EFI_TIME* time)
{
    if (!Fw().CheckTpl("SetWakeupTime", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    CRealTimeClock& self = Fw().Rtc();
    if (enable != 0) {
        if (time == nullptr || !IsValid(*time)) {
            return EFI_INVALID_PARAMETER;
        }
        self.m_wakeup = *time;
    }
    self.m_wakeupEnabled = enable != 0;
    return EFI_SUCCESS;
}
