// Events, timers and the task priority level of the simulated firmware. Notify functions run
// when the TPL drops below their level, highest level first and in signal order within one.
// Timers run on the virtual clock.
#pragma once

#include "uefi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

inline constexpr EFI_GUID EFI_EVENT_GROUP_EXIT_BOOT_SERVICES = {
    0x27ABF055, 0xB1B8, 0x4C26, {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};
inline constexpr EFI_GUID EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE = {
    0x13FA7698, 0xC831, 0x49C7, {0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96}};
inline constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;

// Time of the virtual clock, in 100 ns units.
using VIRTUAL_TIME = uint64_t;
inline constexpr VIRTUAL_TIME TICKS_PER_MICROSECOND = 10;
inline constexpr VIRTUAL_TIME TICKS_PER_MILLISECOND = 10'000;
inline constexpr VIRTUAL_TIME TICKS_PER_SECOND = 10'000'000;

struct SIM_EVENT {
    UINT32 type = 0;
    EFI_TPL notifyTpl = 0;
    EFI_EVENT_NOTIFY notify = nullptr;
    void* context = nullptr;
    std::optional<EFI_GUID> group;
    bool signaled = false;
    bool queued = false;
    EFI_TIMER_DELAY timerType = TimerCancel;
    VIRTUAL_TIME deadline = 0;
    VIRTUAL_TIME period = 0;
    bool input = false; // a console's wait event: an empty poll of it means the driver is idle
};

class CEventService {
public:
    CEventService() = default;
    CEventService(const CEventService&) = delete;
    CEventService& operator=(const CEventService&) = delete;

    void Install(EFI_BOOT_SERVICES& bs);

    [[nodiscard]] EFI_TPL CurrentTpl() const { return m_tpl; }
    [[nodiscard]] bool IsEvent(EFI_EVENT event) const;
    [[nodiscard]] SIM_EVENT* Find(EFI_EVENT event) const;
    [[nodiscard]] size_t EventCount() const { return m_events.size(); }

    // The clock; advancing it fires the timers whose time has come.
    [[nodiscard]] VIRTUAL_TIME Now() const { return m_now; }
    void Advance(VIRTUAL_TIME ticks);
    [[nodiscard]] std::optional<VIRTUAL_TIME> NextDeadline() const;

    // Services used by the other parts of the firmware.
    EFI_STATUS Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context, const EFI_GUID* group,
                      EFI_EVENT* event);
    void Signal(EFI_EVENT event);
    void SignalGroup(const EFI_GUID& group);
    void MarkInput(EFI_EVENT event) { Find(event)->input = true; }
    EFI_STATUS Check(EFI_EVENT event, bool poll);
    void Close(EFI_EVENT event);
    void CloseAll();

    static EFI_TPL EFIAPI RaiseTPL(EFI_TPL newTpl);
    static void EFIAPI RestoreTPL(EFI_TPL oldTpl);
    static EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context,
                                         EFI_EVENT* event);
    static EFI_STATUS EFIAPI CreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const void* context,
                                           const EFI_GUID* eventGroup, EFI_EVENT* event);
    static EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime100ns);
    static EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index);
    static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event);
    static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event);
    static EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event);
    static EFI_STATUS EFIAPI Stall(UINTN microseconds);

private:
    void Queue(SIM_EVENT& event);
    void DispatchAbove(EFI_TPL level);
    void Raise(EFI_TPL newTpl);
    void Restore(EFI_TPL oldTpl);
    EFI_STATUS Wait(UINTN count, EFI_EVENT* events, UINTN* index);

    std::vector<std::unique_ptr<SIM_EVENT>> m_events;
    // Closed events keep their addresses, so that a new event never takes a stale handle's value.
    std::vector<std::unique_ptr<SIM_EVENT>> m_closed;
    std::vector<SIM_EVENT*> m_pending; // queued notifications, signal order
    EFI_TPL m_tpl = TPL_APPLICATION;
    VIRTUAL_TIME m_now = 0;
};
