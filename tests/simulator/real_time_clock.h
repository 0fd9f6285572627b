// The real-time clock of the simulated firmware: wall-clock time that runs with virtual time,
// set by SetTime, and the wake-up alarm.
#pragma once

#include "tests/simulator/event_service.h"
#include "uefi.h"

#include <cstdint>
#include <optional>

class CRealTimeClock {
public:
    void Install(EFI_RUNTIME_SERVICES& rt);
    void Start(const EFI_TIME& bootTime, VIRTUAL_TIME now);

    [[nodiscard]] EFI_TIME Read(VIRTUAL_TIME now) const;
    [[nodiscard]] bool WakeupEnabled() const { return m_wakeupEnabled; }

    // Seconds since 1900-01-01 and back, for any valid EFI_TIME.
    [[nodiscard]] static int64_t ToSeconds(const EFI_TIME& time);
    [[nodiscard]] static EFI_TIME FromSeconds(int64_t seconds, const EFI_TIME& style);
    [[nodiscard]] static bool IsValid(const EFI_TIME& time);

    static EFI_STATUS EFIAPI GetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities);
    static EFI_STATUS EFIAPI SetTime(EFI_TIME* time);
    static EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time);
    static EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN enable, EFI_TIME* time);

private:
    int64_t m_baseSeconds = 0; // wall-clock seconds at m_baseTicks
    VIRTUAL_TIME m_baseTicks = 0;
    EFI_TIME m_style{}; // time zone and daylight of the last SetTime
    bool m_wakeupEnabled = false;
    EFI_TIME m_wakeup{};
};
