// The simulated boot services: strict where the real ones are, and right where the driver relies on them.
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/hii.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/unicode_collation.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The three GUIDs differ only in their last byte, so a comparison that stopped short of it would
// confuse them.
constexpr EFI_GUID TEST_PROTOCOL_A = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
constexpr EFI_GUID TEST_PROTOCOL_B = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
constexpr EFI_GUID TEST_GROUP = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};

struct NOTE_LOG {
    std::vector<std::string> entries;
};

// Passed to RecordNotify as the event context. The event keeps only the raw pointer, so a note and
// its log must outlive the last notification.
struct NOTE {
    NOTE_LOG* log;
    std::string name;
};

// Appends the name and the TPL in force while the function runs, such as "notify@16". One log
// therefore shows both the order of notifications and the level each ran at.
void EFIAPI RecordNotify(EFI_EVENT, void* context)
{
    auto* note = static_cast<NOTE*>(context);
    note->log->entries.push_back(note->name + "@" +
                                 std::to_string(CSimulatedFirmware::Current().Events().CurrentTpl()));
}

void EFIAPI CountNotify(EFI_EVENT, void* context)
{
    ++*static_cast<int*>(context);
}

// A wait-type event calls this when it is checked. The flag is read at each call, so a test can
// change the answer between two checks without touching the event.
void EFIAPI SignalSelfNotify(EFI_EVENT event, void* context)
{
    if (*static_cast<bool*>(context)) {
        (void)gBS->SignalEvent(event);
    }
}

// GoogleTest builds a new fixture for each test, so each one starts with fresh firmware, its own
// variable store and virtual time 0. Because a second instance throws, a test here must use fw and
// not create its own.
class BootServices : public ::testing::Test {
protected:
    CSimulatedFirmware fw;
};

TEST_F(BootServices, PoolCatchesDoubleFreeUnknownPointersAndLeaks)
{
    const uint64_t mark = fw.Memory().Mark();
    void* kept = nullptr;
    void* freed = nullptr;
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 32, &kept), EFI_SUCCESS);
    // A request for 0 bytes succeeds and yields a real block that has to be freed like the others.
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 0, &freed), EFI_SUCCESS);
    EXPECT_EQ(gBS->FreePool(freed), EFI_SUCCESS);
    {
        // The braces end the listener right after the call it watches. Its destructor is what
        // fails the test if no matching message came, so a wider scope could accept a message from
        // a later call.
        CExpectViolation expect("double free");
        EXPECT_EQ(gBS->FreePool(freed), EFI_INVALID_PARAMETER);
    }
    {
        int onStack = 0;
        CExpectViolation expect("never allocated");
        EXPECT_EQ(gBS->FreePool(&onStack), EFI_INVALID_PARAMETER);
    }
    // Only the first block is left: the zero-size one was freed, and the two refused frees must
    // not have changed the books.
    const auto live = fw.Memory().LiveBlocksSince(mark);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].first, kept);
    EXPECT_EQ(live[0].second.size, 32u);
    EXPECT_EQ(gBS->FreePool(kept), EFI_SUCCESS);
    EXPECT_TRUE(fw.Memory().LiveBlocksSince(mark).empty());
}

// Leaks on purpose. It is a function of its own so that the check's destructor runs, and reports,
// inside the EXPECT_NONFATAL_FAILURE that calls it.
void LeakOneBlock()
{
    CPoolLeakCheck check;
    void* kept = nullptr;
    (void)gBS->AllocatePool(EfiBootServicesData, 24, &kept);
}

TEST_F(BootServices, LeakCheckNamesWhatWasLeftBehind)
{
    // Turns the expected failure into a pass, and fails if there is no failure, more than one, or
    // one without this text.
    EXPECT_NONFATAL_FAILURE(LeakOneBlock(), "1 pool block(s) leaked, of sizes 24");
    // Its mark is taken after the leak above, so that block is older than the mark and is not
    // reported again. The 8-byte block below is freed before the check ends.
    CPoolLeakCheck clean;
    void* freed = nullptr;
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &freed), EFI_SUCCESS);
    (void)gBS->FreePool(freed);
}

TEST_F(BootServices, MemoryKeepsTheBytesHeldAndTheirPeak)
{
    CMemoryService& memory = fw.Memory();
    const size_t before = memory.LiveBytes();
    // Brings the peak down to what is held now, so allocations made while the firmware was built
    // do not hide the peak of this test.
    memory.ResetPeak();
    void* block = nullptr;
    EFI_PHYSICAL_ADDRESS pages = 0;
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 100, &block), EFI_SUCCESS);
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &pages), EFI_SUCCESS);
    // Pages count in full: 100 + 2 * 4096 makes 8292 bytes above the start. Pool and pages are
    // held together here, so the same sum is the peak expected after both are freed.
    EXPECT_EQ(memory.LiveBytes(), before + 100 + 2 * 4096);
    EXPECT_EQ(gBS->FreePool(block), EFI_SUCCESS);
    EXPECT_EQ(gBS->FreePages(pages, 2), EFI_SUCCESS);
    EXPECT_EQ(memory.LiveBytes(), before);
    EXPECT_EQ(memory.PeakBytes(), before + 100 + 2 * 4096);
    memory.ResetPeak();
    EXPECT_EQ(memory.PeakBytes(), before);
}

// Freed blocks stay searchable, which lets a test prove that a driver cleared sensitive text
// before giving the memory back. One block is zeroed before the free and must not be found; the
// other is not and must be.
TEST_F(BootServices, FreedPoolShowsASecretThatWasNotWiped)
{
    const std::u16string secret = u"hunter2";
    void* wiped = nullptr;
    void* careless = nullptr;
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 32, &wiped), EFI_SUCCESS);
    // The literal is 13 UTF-16 units with its terminator, 26 bytes, so it fits the block of 32.
    // The memset then clears the whole block, not just the text.
    std::memcpy(wiped, u"wiped-secret", sizeof(u"wiped-secret"));
    std::memset(wiped, 0, 32);
    (void)gBS->FreePool(wiped);
    EXPECT_FALSE(fw.Memory().FreedPoolContainsText(u"wiped-secret"));
    ASSERT_EQ(gBS->AllocatePool(EfiBootServicesData, 32, &careless), EFI_SUCCESS);
    std::memcpy(careless, secret.c_str(), (secret.size() + 1) * 2);
    (void)gBS->FreePool(careless);
    EXPECT_TRUE(fw.Memory().FreedPoolContainsText(secret));
}

// The call at TPL 31 must both report the violation and return an error. Once the old level is
// restored, the same request succeeds for a runtime data block, and a memory type that pool cannot
// have is refused by status alone.
TEST_F(BootServices, AllocationAboveNotifyIsRefused)
{
    void* p = nullptr;
    EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    {
        CExpectViolation expect("AllocatePool called at TPL 31");
        EXPECT_TRUE(EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, 8, &p)));
    }
    gBS->RestoreTPL(old);
    EXPECT_EQ(gBS->AllocatePool(EfiRuntimeServicesData, 8, &p), EFI_SUCCESS);
    EXPECT_EQ(gBS->FreePool(p), EFI_SUCCESS);
    EXPECT_EQ(gBS->AllocatePool(EfiConventionalMemory, 8, &p), EFI_INVALID_PARAMETER);
}

TEST_F(BootServices, InjectedAllocationFaultHitsTheNthCall)
{
    // Counting starts at 1, so only the second allocation after this line fails, and the third
    // works again.
    fw.Faults().FailNth(FAULT_KIND::Allocation, 2, EFI_OUT_OF_RESOURCES);
    void* first = nullptr;
    void* second = nullptr;
    void* third = nullptr;
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &first), EFI_SUCCESS);
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &second), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 8, &third), EFI_SUCCESS);
    // The count includes the call that was made to fail, so it is 3 calls with 1 injected fault.
    EXPECT_EQ(fw.Faults().Count(FAULT_KIND::Allocation), 3u);
    EXPECT_EQ(fw.Faults().Injected(FAULT_KIND::Allocation), 1u);
    // Here the request decides instead of the call number. No status is given, and the failing
    // call then returns EFI_DEVICE_ERROR. A size of 101 is the smallest that matches.
    fw.Faults().FailWhen(FAULT_KIND::Allocation, [](const FAULT_SITE& site) { return site.size > 100; });
    void* big = nullptr;
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, 101, &big), EFI_DEVICE_ERROR);
    (void)gBS->FreePool(first);
    (void)gBS->FreePool(third);
}

// A range has to be freed with the page count it was allocated with. The refused free of 1 page
// leaves the range whole, which is why the free of 2 pages after it succeeds.
TEST_F(BootServices, PagesMustBeFreedAsAllocated)
{
    EFI_PHYSICAL_ADDRESS address = 0;
    ASSERT_EQ(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &address), EFI_SUCCESS);
    EXPECT_EQ(address % 4096, 0u);
    {
        CExpectViolation expect("page count");
        EXPECT_EQ(gBS->FreePages(address, 1), EFI_INVALID_PARAMETER);
    }
    EXPECT_EQ(gBS->FreePages(address, 2), EFI_SUCCESS);
    // Without braces, this listener ends with the test body. The fixture's firmware is still alive
    // then, so the listener can be taken off properly.
    CExpectViolation expect("not allocated");
    EXPECT_EQ(gBS->FreePages(address, 2), EFI_NOT_FOUND);
}

TEST_F(BootServices, NotifiesRunWhenTheTplDropsHighestFirstThenInSignalOrder)
{
    NOTE_LOG log;
    NOTE first{&log, "callback1"};
    NOTE notify{&log, "notify"};
    NOTE second{&log, "callback2"};
    EFI_EVENT e1 = nullptr;
    EFI_EVENT e2 = nullptr;
    EFI_EVENT e3 = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &first, &e1), EFI_SUCCESS);
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecordNotify, &notify, &e2), EFI_SUCCESS);
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, RecordNotify, &second, &e3), EFI_SUCCESS);

    // At TPL_HIGH_LEVEL no notify may run, so the four signals below only queue up.
    EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    EXPECT_EQ(old, TPL_APPLICATION);
    (void)gBS->SignalEvent(e1);
    (void)gBS->SignalEvent(e2);
    (void)gBS->SignalEvent(e3);
    (void)gBS->SignalEvent(e1); // already pending: one notification
    EXPECT_TRUE(log.entries.empty());
    gBS->RestoreTPL(old);
    // The level decides first, so the event signalled second runs first, at 16. The two callback
    // events follow in signal order, and the first one appears once although it was signalled
    // twice.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"notify@16", "callback1@8", "callback2@8"}));

    // At TPL_CALLBACK a callback-level signal waits, a notify-level one runs at once.
    log.entries.clear();
    // A notify runs only when its level is above the current one. At 8, the signal for the
    // callback event waits, while the one at 16 runs inside SignalEvent, before the call returns.
    old = gBS->RaiseTPL(TPL_CALLBACK);
    (void)gBS->SignalEvent(e1);
    (void)gBS->SignalEvent(e2);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"notify@16"}));
    gBS->RestoreTPL(old);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"notify@16", "callback1@8"}));
    // The events hold pointers to notes on this stack frame, so they are closed before the notes
    // go away.
    for (EFI_EVENT e : {e1, e2, e3}) {
        EXPECT_EQ(gBS->CloseEvent(e), EFI_SUCCESS);
    }
}

// RaiseTPL may only go up and RestoreTPL only down. Both wrong calls must be reported, and the
// level must still be back at TPL_APPLICATION after the proper restore.
TEST_F(BootServices, TplMovesOnlyOneWay)
{
    EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
    {
        CExpectViolation expect("RaiseTPL to a lower TPL");
        (void)gBS->RaiseTPL(TPL_CALLBACK);
    }
    {
        CExpectViolation expect("RestoreTPL to a higher TPL");
        gBS->RestoreTPL(TPL_HIGH_LEVEL);
    }
    gBS->RestoreTPL(old);
    EXPECT_EQ(fw.Events().CurrentTpl(), TPL_APPLICATION);
}

TEST_F(BootServices, CreateEventRefusesBadTypesAndLevels)
{
    int count = 0;
    EFI_EVENT e = nullptr;
    struct CASE {
        UINT32 type;
        EFI_TPL tpl;
        EFI_EVENT_NOTIFY notify;
    };
    // Each row breaks one rule. A notify level must lie above TPL_APPLICATION and below
    // TPL_HIGH_LEVEL, a wait event needs a notify function, signal and wait exclude each other,
    // and the last type has no valid bit.
    const CASE bad[] = {
        {EVT_NOTIFY_SIGNAL, TPL_APPLICATION, CountNotify},
        {EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, CountNotify},
        {EVT_NOTIFY_WAIT, TPL_CALLBACK, nullptr},
        {EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, CountNotify},
        {0x00000001, TPL_CALLBACK, CountNotify},
    };
    for (const CASE& c : bad) {
        EXPECT_EQ(gBS->CreateEvent(c.type, c.tpl, c.notify, &count, &e), EFI_INVALID_PARAMETER) << c.type;
    }
    // This type already stands for the exit group, so CreateEventEx refuses it together with
    // another group.
    EXPECT_EQ(gBS->CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, CountNotify, &count, &TEST_GROUP, &e),
              EFI_INVALID_PARAMETER);
    // Type 0 has no notification, so neither the level nor the null function is held against it.
    ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &e), EFI_SUCCESS);
    EXPECT_EQ(gBS->CloseEvent(e), EFI_SUCCESS);
    CExpectViolation expect("closed twice");
    EXPECT_EQ(gBS->CloseEvent(e), EFI_INVALID_PARAMETER);
}

TEST_F(BootServices, TimersFireOnVirtualTime)
{
    int periodic = 0;
    int once = 0;
    EFI_EVENT tick = nullptr;
    EFI_EVENT alarm = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &periodic, &tick),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountNotify, &once, &alarm), EFI_SUCCESS);
    ASSERT_EQ(gBS->SetTimer(tick, TimerPeriodic, 10 * TICKS_PER_MILLISECOND), EFI_SUCCESS);
    ASSERT_EQ(gBS->SetTimer(alarm, TimerRelative, 25 * TICKS_PER_MILLISECOND), EFI_SUCCESS);

    // Stall takes microseconds and moves virtual time by 35 ms without real waiting. The periodic
    // timer fires at 10, 20 and 30 ms and the single one at 25 ms, hence 3 and 1.
    EXPECT_EQ(gBS->Stall(35'000), EFI_SUCCESS);
    EXPECT_EQ(periodic, 3);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(fw.Now(), 35 * TICKS_PER_MILLISECOND);

    // Raised above the callback level, the timer is signalled but its notify waits.
    EFI_TPL old = gBS->RaiseTPL(TPL_NOTIFY);
    // Time goes from 35 to 55 ms, so the periodic timer is due at 40 and 50 ms. Its notify is held
    // at TPL_CALLBACK, below the current level, and the second signal finds the first still
    // pending.
    fw.Advance(20 * TICKS_PER_MILLISECOND);
    EXPECT_EQ(periodic, 3);
    gBS->RestoreTPL(old);
    EXPECT_EQ(periodic, 4); // signalled twice while held, notified once

    // The full second after this would bring about 100 more ticks if the cancel had not worked.
    // The relative timer also stays at 1, since it fires only once.
    ASSERT_EQ(gBS->SetTimer(tick, TimerCancel, 0), EFI_SUCCESS);
    fw.Advance(TICKS_PER_SECOND);
    EXPECT_EQ(periodic, 4);
    EXPECT_EQ(once, 1);
    (void)gBS->CloseEvent(tick);
    (void)gBS->CloseEvent(alarm);
}

// With nothing ready, the wait jumps the virtual clock forward to the next timer instead of
// blocking the host, so a two-second wait costs no real time.
TEST_F(BootServices, WaitForEventRunsTheClockToTheTimer)
{
    EFI_EVENT timer = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
    ASSERT_EQ(gBS->SetTimer(timer, TimerRelative, 2 * TICKS_PER_SECOND), EFI_SUCCESS);
    EXPECT_EQ(gBS->CheckEvent(timer), EFI_NOT_READY);
    // A value the call cannot produce for one event, so reading 0 afterwards proves that the index
    // was written.
    UINTN index = 99;
    EXPECT_EQ(gBS->WaitForEvent(1, &timer, &index), EFI_SUCCESS);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(fw.Now(), 2 * TICKS_PER_SECOND);
    EXPECT_EQ(gBS->CheckEvent(timer), EFI_NOT_READY); // the wait consumed the signal
    {
        // The relative timer is spent, so no event in the list can become ready. The wait reports
        // that and returns an error, where real firmware would hang.
        CExpectViolation expect("nothing can ever signal");
        EXPECT_EQ(gBS->WaitForEvent(1, &timer, &index), EFI_DEVICE_ERROR);
    }
    EFI_TPL old = gBS->RaiseTPL(TPL_CALLBACK);
    {
        CExpectViolation expect("WaitForEvent above TPL_APPLICATION");
        EXPECT_EQ(gBS->WaitForEvent(1, &timer, &index), EFI_UNSUPPORTED);
    }
    gBS->RestoreTPL(old);
    (void)gBS->CloseEvent(timer);
}

// Checking a wait-type event runs its notify function, and the check succeeds only if that
// function signalled the event. The same event gives both answers here, as the flag changes.
TEST_F(BootServices, WaitEventNotifyDecidesWhetherItIsSignalled)
{
    bool ready = false;
    EFI_EVENT e = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, SignalSelfNotify, &ready, &e), EFI_SUCCESS);
    EXPECT_EQ(gBS->CheckEvent(e), EFI_NOT_READY);
    ready = true;
    EXPECT_EQ(gBS->CheckEvent(e), EFI_SUCCESS);
    EFI_EVENT signalType = nullptr;
    int count = 0;
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &count, &signalType), EFI_SUCCESS);
    // A signal-type event delivers through its notify function, so it cannot be polled, and
    // checking it is a caller error.
    EXPECT_EQ(gBS->CheckEvent(signalType), EFI_INVALID_PARAMETER);
    (void)gBS->CloseEvent(e);
    (void)gBS->CloseEvent(signalType);
}

TEST_F(BootServices, SignallingOneEventOfAGroupSignalsAll)
{
    int a = 0;
    int b = 0;
    int outsider = 0;
    EFI_EVENT ea = nullptr;
    EFI_EVENT eb = nullptr;
    EFI_EVENT eo = nullptr;
    ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &a, &TEST_GROUP, &ea), EFI_SUCCESS);
    ASSERT_EQ(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &b, &TEST_GROUP, &eb), EFI_SUCCESS);
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &outsider, &eo), EFI_SUCCESS);
    // Only one member is signalled, yet both counters must move, and by exactly 1. The third event
    // has no group and must stay at 0.
    EXPECT_EQ(gBS->SignalEvent(eb), EFI_SUCCESS);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(outsider, 0);
    for (EFI_EVENT e : {ea, eb, eo}) {
        (void)gBS->CloseEvent(e);
    }
}

TEST_F(BootServices, InstallLocateAndUninstall)
{
    int a = 1;
    int b = 2;
    EFI_HANDLE handle = nullptr;
    // A null handle asks for a new one to be created. The calls below pass the same variable again
    // and so add to that handle.
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &TEST_PROTOCOL_A, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
    // A handle carries a given protocol at most once, even when the interface pointer is the same.
    EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &TEST_PROTOCOL_A, EFI_NATIVE_INTERFACE, &a),
              EFI_INVALID_PARAMETER);
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &TEST_PROTOCOL_B, EFI_NATIVE_INTERFACE, &b), EFI_SUCCESS);

    void* found = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&TEST_PROTOCOL_B, nullptr, &found), EFI_SUCCESS);
    EXPECT_EQ(found, &b);
    EXPECT_EQ(gBS->HandleProtocol(handle, &TEST_PROTOCOL_A, &found), EFI_SUCCESS);
    EXPECT_EQ(found, &a);

    UINTN size = 0;
    // The usual two-step query: size 0 with no buffer fails but stores the bytes needed, here one
    // handle, and the second call uses that size.
    EXPECT_EQ(gBS->LocateHandle(ByProtocol, &TEST_PROTOCOL_A, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof(EFI_HANDLE));
    EFI_HANDLE located = nullptr;
    EXPECT_EQ(gBS->LocateHandle(ByProtocol, &TEST_PROTOCOL_A, nullptr, &size, &located), EFI_SUCCESS);
    EXPECT_EQ(located, handle);

    EFI_GUID** guids = nullptr;
    UINTN count = 0;
    ASSERT_EQ(gBS->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
    ASSERT_EQ(count, 2u);
    // GUIDs are listed in the order of installation. The array comes from pool and belongs to the
    // caller, so it is freed below.
    EXPECT_EQ(*guids[1], TEST_PROTOCOL_B);
    EXPECT_EQ(gBS->FreePool(guids), EFI_SUCCESS);

    // The interface pointer must match the installed one. This one belongs to the other protocol,
    // so nothing is removed and the correct call after it still succeeds.
    EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &TEST_PROTOCOL_A, &b), EFI_NOT_FOUND);
    EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &TEST_PROTOCOL_A, &a), EFI_SUCCESS);
    EXPECT_EQ(gBS->UninstallProtocolInterface(handle, &TEST_PROTOCOL_B, &b), EFI_SUCCESS);
    EXPECT_FALSE(fw.Protocols().IsHandle(handle)); // the last protocol took the handle with it
    EXPECT_EQ(gBS->LocateProtocol(&TEST_PROTOCOL_A, nullptr, &found), EFI_NOT_FOUND);
    // Before the failed call, found still pointed at an earlier interface; the failure must clear
    // it, so that a caller who ignores the status does not use a stale pointer.
    EXPECT_EQ(found, nullptr);
}

// The registration key works as a queue. An installation adds the handle to it and signals the
// event, and a locate call with the key takes the oldest entry out, whether it asks for the handle
// or the interface.
TEST_F(BootServices, ProtocolNotifyHandsOutEachNewHandleOnce)
{
    int count = 0;
    EFI_EVENT event = nullptr;
    void* key = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &count, &event), EFI_SUCCESS);
    ASSERT_EQ(gBS->RegisterProtocolNotify(&TEST_PROTOCOL_A, event, &key), EFI_SUCCESS);

    int first = 1;
    int second = 2;
    EFI_HANDLE h1 = nullptr;
    EFI_HANDLE h2 = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&h1, &TEST_PROTOCOL_A, EFI_NATIVE_INTERFACE, &first), EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallProtocolInterface(&h2, &TEST_PROTOCOL_A, EFI_NATIVE_INTERFACE, &second), EFI_SUCCESS);
    // The test runs at TPL_APPLICATION, so the notify runs at once for each installation. The two
    // signals are not merged, as they would be at a raised level.
    EXPECT_EQ(count, 2);

    EFI_HANDLE next = nullptr;
    UINTN size = sizeof(next);
    EXPECT_EQ(gBS->LocateHandle(ByRegisterNotify, nullptr, key, &size, &next), EFI_SUCCESS);
    EXPECT_EQ(next, h1);
    void* interface = nullptr;
    // LocateHandle already took the first handle from the queue, so this gets the second one's
    // interface, and the next call finds the queue empty.
    EXPECT_EQ(gBS->LocateProtocol(&TEST_PROTOCOL_A, key, &interface), EFI_SUCCESS);
    EXPECT_EQ(interface, &second);
    EXPECT_EQ(gBS->LocateProtocol(&TEST_PROTOCOL_A, key, &interface), EFI_NOT_FOUND);

    int third = 3;
    // Reinstalling counts as a new arrival: the event fires a third time, and the first handle is
    // queued again, now with the new interface.
    ASSERT_EQ(gBS->ReinstallProtocolInterface(h1, &TEST_PROTOCOL_A, &first, &third), EFI_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(gBS->LocateProtocol(&TEST_PROTOCOL_A, key, &interface), EFI_SUCCESS);
    EXPECT_EQ(interface, &third);
    (void)gBS->UninstallProtocolInterface(h1, &TEST_PROTOCOL_A, &third);
    (void)gBS->UninstallProtocolInterface(h2, &TEST_PROTOCOL_A, &second);
    (void)gBS->CloseEvent(event);
}

TEST_F(BootServices, OpenProtocolFollowsTheAttributeRules)
{
    int a = 0;
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&device, &TEST_PROTOCOL_A, EFI_NATIVE_INTERFACE, &a), EFI_SUCCESS);
    // Any valid handle can act as the agent of an open, so the test image and a handle that
    // carries only a marker protocol stand for two drivers.
    EFI_HANDLE driver1 = fw.TestImage();
    EFI_HANDLE driver2 = nullptr;
    int marker = 0;
    ASSERT_EQ(gBS->InstallProtocolInterface(&driver2, &TEST_PROTOCOL_B, EFI_NATIVE_INTERFACE, &marker), EFI_SUCCESS);

    void* p = nullptr;
    // A pure test for presence needs neither an interface pointer nor an agent.
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, nullptr, nullptr, nullptr, EFI_OPEN_PROTOCOL_TEST_PROTOCOL),
              EFI_SUCCESS);
    // An open by a driver must name its agent and controller, or the firmware could not tell whom
    // to disconnect later.
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, driver1, device, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    // The status tells a driver who holds the protocol: EFI_ALREADY_STARTED means the same agent
    // does, and EFI_ACCESS_DENIED below means another one does.
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, driver1, device, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_ALREADY_STARTED);
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, driver2, device, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_ACCESS_DENIED);
    EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, driver2, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
              EFI_SUCCESS);
    // Refused while the first driver holds its open. The interface stays installed, as the opens
    // further down rely on it.
    EXPECT_EQ(gBS->UninstallProtocolInterface(device, &TEST_PROTOCOL_A, &a), EFI_ACCESS_DENIED);

    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN count = 0;
    ASSERT_EQ(gBS->OpenProtocolInformation(device, &TEST_PROTOCOL_A, &entries, &count), EFI_SUCCESS);
    // One entry for the first driver's open and one for the second driver's plain get. The
    // presence test and the refused opens leave no entry.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(entries[0].Attributes, EFI_OPEN_PROTOCOL_BY_DRIVER);
    (void)gBS->FreePool(entries);

    EXPECT_EQ(gBS->CloseProtocol(device, &TEST_PROTOCOL_A, driver1, device), EFI_SUCCESS);
    EXPECT_EQ(gBS->CloseProtocol(device, &TEST_PROTOCOL_A, driver1, device), EFI_NOT_FOUND);
    {
        CExpectViolation expect("attribute combination");
        EXPECT_EQ(gBS->OpenProtocol(device, &TEST_PROTOCOL_A, &p, driver1, device,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_BY_DRIVER),
                  EFI_INVALID_PARAMETER);
    }
    // Closing the driver's open is enough to allow this. The second driver's plain get was not
    // closed and does not hold the interface.
    EXPECT_EQ(gBS->UninstallProtocolInterface(device, &TEST_PROTOCOL_A, &a), EFI_SUCCESS);
}

TEST_F(BootServices, MultipleInterfacesInstallAllOrNothing)
{
    int a = 0;
    int b = 0;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &TEST_PROTOCOL_A, &a, &TEST_PROTOCOL_B, &b, nullptr),
              EFI_SUCCESS);
    EXPECT_EQ(fw.Protocols().Get(handle, TEST_PROTOCOL_B), &b);

    EFI_HANDLE other = nullptr;
    // The first pair installs and the second fails as a duplicate, so the first must be rolled
    // back. The new handle disappears with it: the variable is null again, and only the earlier
    // handle still has the protocol.
    EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&other, &TEST_PROTOCOL_B, &b, &TEST_PROTOCOL_B, &a, nullptr),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(fw.Protocols().HandlesWith(TEST_PROTOCOL_B).size(), 1u);

    // The second pair names the wrong interface, so the first protocol, already taken off by then,
    // must be put back with its old pointer.
    EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(handle, &TEST_PROTOCOL_A, &a, &TEST_PROTOCOL_B, &a, nullptr),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(fw.Protocols().Get(handle, TEST_PROTOCOL_A), &a);
    EXPECT_EQ(gBS->UninstallMultipleProtocolInterfaces(handle, &TEST_PROTOCOL_A, &a, &TEST_PROTOCOL_B, &b, nullptr),
              EFI_SUCCESS);
    EXPECT_FALSE(fw.Protocols().IsHandle(handle));
}

TEST_F(BootServices, LocateDevicePathFindsTheLongestPrefix)
{
    // PCI(1,0) / PCI(2,0) / end, and the same path's first node alone.
    std::vector<uint8_t> full = {HARDWARE_DEVICE_PATH,
                                 HW_PCI_DP,
                                 6,
                                 0,
                                 0,
                                 1,
                                 HARDWARE_DEVICE_PATH,
                                 HW_PCI_DP,
                                 6,
                                 0,
                                 0,
                                 2,
                                 END_DEVICE_PATH_TYPE,
                                 END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                 4,
                                 0};
    // Six bytes for the PCI node (type, subtype, a two-byte length, function, device) followed by
    // the four-byte end node.
    std::vector<uint8_t> bridge = {HARDWARE_DEVICE_PATH,           HW_PCI_DP, 6, 0, 0, 1, END_DEVICE_PATH_TYPE,
                                   END_ENTIRE_DEVICE_PATH_SUBTYPE, 4,         0};
    int a = 0;
    EFI_HANDLE bridgeHandle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&bridgeHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, bridge.data(),
                                                     &TEST_PROTOCOL_A, &a, nullptr),
              EFI_SUCCESS);
    EFI_HANDLE again = nullptr;
    // A device path may be on one handle only, so installing equal bytes on a new handle is
    // refused although that handle has no protocol yet.
    EXPECT_EQ(gBS->InstallMultipleProtocolInterfaces(&again, &EFI_DEVICE_PATH_PROTOCOL_GUID, bridge.data(), nullptr),
              EFI_ALREADY_STARTED);

    auto* path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(full.data());
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(gBS->LocateDevicePath(&TEST_PROTOCOL_A, &path, &device), EFI_SUCCESS);
    EXPECT_EQ(device, bridgeHandle);
    // The call moves the caller's pointer past the part that matched. The first node is 6 bytes
    // long, so what remains starts at the second PCI node.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(path), full.data() + 6);
    // The successful call changed the pointer, so it is set back to the start of the path before
    // the next search.
    path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(full.data());
    EXPECT_EQ(gBS->LocateDevicePath(&TEST_PROTOCOL_B, &path, &device), EFI_NOT_FOUND);
}

TEST_F(BootServices, Crc32AndConfigurationTables)
{
    const char digits[] = "123456789";
    UINT32 crc = 0;
    // The length of 9 leaves out the terminating null, and the expected result is the published
    // check value of CRC-32 for these digits.
    ASSERT_EQ(gBS->CalculateCrc32(digits, 9, &crc), EFI_SUCCESS);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(gBS->CalculateCrc32(digits, 0, &crc), EFI_INVALID_PARAMETER);

    int table = 0;
    int replacement = 0;
    ASSERT_EQ(gBS->InstallConfigurationTable(&TEST_PROTOCOL_A, &table), EFI_SUCCESS);
    // Installing under the same GUID again replaces the pointer, so the count stays at 1. Reading
    // through gST also shows that the table's count and pointer are refreshed after the change.
    ASSERT_EQ(gBS->InstallConfigurationTable(&TEST_PROTOCOL_A, &replacement), EFI_SUCCESS);
    ASSERT_EQ(gST->NumberOfTableEntries, 1u);
    EXPECT_EQ(gST->ConfigurationTable[0].VendorTable, &replacement);
    EXPECT_EQ(gBS->InstallConfigurationTable(&TEST_PROTOCOL_A, nullptr), EFI_SUCCESS);
    EXPECT_EQ(gST->NumberOfTableEntries, 0u);
    EXPECT_EQ(gBS->InstallConfigurationTable(&TEST_PROTOCOL_A, nullptr), EFI_NOT_FOUND);
}

// Builds a file path node and the end node. The length is filled in last, when the size is known,
// and before the end node is added, so it covers this node alone. For the 12 characters of
// "\missing.efi" it is 4 + 24 + 2 = 30. Only the low length byte is written, so names may have up
// to 124 characters.
std::vector<uint8_t> FilePathNode(std::u16string_view name)
{
    std::vector<uint8_t> path = {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, 0, 0};
    for (char16_t c : name) {
        path.push_back(static_cast<uint8_t>(c));
        path.push_back(static_cast<uint8_t>(c >> 8));
    }
    path.push_back(0);
    path.push_back(0);
    path[2] = static_cast<uint8_t>(path.size());
    path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return path;
}

TEST_F(BootServices, FakeImagesLoadStartAndExit)
{
    std::vector<uint8_t> okPath = FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI");
    std::vector<uint8_t> refusedPath = FilePathNode(u"\\unsigned.efi");
    EFI_HANDLE seen = nullptr;
    fw.Images().RegisterImage({okPath, EFI_SUCCESS, [&](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
                                   seen = image;
                                   EXPECT_EQ(st, gST);
                                   // Leaves through Exit instead of a plain return. The status
                                   // given here must come back as the result of StartImage.
                                   return st->BootServices->Exit(image, EFI_ABORTED, 0, nullptr);
                               }});
    // The load itself reports the violation, as firmware does for an image that policy refuses,
    // yet a handle is still created.
    fw.Images().RegisterImage({refusedPath, EFI_SECURITY_VIOLATION, {}});

    EFI_HANDLE image = nullptr;
    ASSERT_EQ(gBS->LoadImage(FALSE, gImageHandle, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(okPath.data()), nullptr,
                             0, &image),
              EFI_SUCCESS);
    EXPECT_EQ(gBS->StartImage(image, nullptr, nullptr), EFI_ABORTED);
    EXPECT_EQ(seen, image);
    ASSERT_EQ(fw.Images().StartedImages().size(), 1u);
    EXPECT_EQ(fw.Images().StartedImages()[0], okPath);

    EFI_HANDLE refused = nullptr;
    EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(refusedPath.data()),
                             nullptr, 0, &refused),
              EFI_SECURITY_VIOLATION);
    ASSERT_NE(refused, nullptr); // the caller must unload it
    EXPECT_EQ(gBS->StartImage(refused, nullptr, nullptr), EFI_SECURITY_VIOLATION);
    EXPECT_EQ(gBS->UnloadImage(refused), EFI_SUCCESS);

    const std::vector<uint8_t> fromMemory = {'M', 'Z', 1, 2};
    // Registered with no path but with contents, so it is found by comparing the bytes passed to
    // LoadImage.
    fw.Images().RegisterImage({{}, EFI_SUCCESS, {}, fromMemory});
    EFI_HANDLE loadedFromMemory = nullptr;
    EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, nullptr, const_cast<uint8_t*>(fromMemory.data()), fromMemory.size(),
                             &loadedFromMemory),
              EFI_SUCCESS);
    const uint8_t garbage[] = {0, 0};
    // These bytes match no registered image, which gives EFI_LOAD_ERROR, while a path that matches
    // none gives EFI_NOT_FOUND below.
    EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, nullptr, const_cast<uint8_t*>(garbage), sizeof(garbage), &image),
              EFI_LOAD_ERROR);

    std::vector<uint8_t> missing = FilePathNode(u"\\missing.efi");
    EXPECT_EQ(gBS->LoadImage(FALSE, gImageHandle, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(missing.data()), nullptr,
                             0, &image),
              EFI_NOT_FOUND);
}

constexpr EFI_GUID DRIVER_FILE = {0x9A0B1C2D, 0x3E4F, 0x4A5B, {0x8C, 0x9D, 0x0E, 0x1F, 0x2A, 0x3B, 0x4C, 0x5D}};
constexpr EFI_GUID SETUP_DATA_SUBTYPE = {0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

struct ENTRY_SEEN {
    EFI_STATUS readStatus = EFI_NOT_STARTED;
    std::vector<uint8_t> section;
    bool filePathIsFvFile = false;
    void* packageList = nullptr;
};
// An entry point takes no context argument, so what it saw is passed to the test through this
// global. It must be reset before a second load, or the values of the first would remain.
ENTRY_SEEN gEntrySeen;

// Follows the route a driver takes to its own file: from the image handle to its loaded image
// record, from there to the device handle that carries the firmware volume, and then by the file
// name in FilePath to the section. Its status becomes the driver's entry status, so a missing
// section makes the load fail.
EFI_STATUS EFIAPI ReadOwnSectionEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE* st)
{
    EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
    if (st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, reinterpret_cast<void**>(&loaded)) !=
        EFI_SUCCESS) {
        return EFI_LOAD_ERROR;
    }
    EFI_FIRMWARE_VOLUME2_PROTOCOL* fv = nullptr;
    if (st->BootServices->HandleProtocol(loaded->DeviceHandle, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
                                         reinterpret_cast<void**>(&fv)) != EFI_SUCCESS) {
        return EFI_NOT_FOUND;
    }
    gEntrySeen.filePathIsFvFile =
        loaded->FilePath->Type == MEDIA_DEVICE_PATH && loaded->FilePath->SubType == MEDIA_PIWG_FW_FILE_DP;
    const auto* node = reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH*>(loaded->FilePath);
    void* buffer = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    // With a null buffer, ReadSection allocates one from pool and the caller must free it. The
    // bytes are copied out first, since the test reads them after the entry point has returned.
    gEntrySeen.readStatus =
        fv->ReadSection(fv, &node->FvFileName, EFI_SECTION_FREEFORM_SUBTYPE_GUID, 0, &buffer, &size, &authentication);
    if (gEntrySeen.readStatus == EFI_SUCCESS) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        gEntrySeen.section.assign(bytes, bytes + size);
        (void)st->BootServices->FreePool(buffer);
    }
    (void)st->BootServices->HandleProtocol(image, &EFI_HII_PACKAGE_LIST_PROTOCOL_GUID, &gEntrySeen.packageList);
    return gEntrySeen.readStatus;
}

TEST_F(BootServices, DriverReadsItsOwnSectionFromItsVolume)
{
    const std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
    SIM_DRIVER driver;
    driver.file.name = DRIVER_FILE;
    driver.file.sections.push_back(FreeformSubtypeSection(SETUP_DATA_SUBTYPE, payload));
    driver.hiiPackageList = {0xAA, 0xBB};
    const uint64_t mark = fw.Memory().Mark();

    SIM_LOADED_DRIVER loaded = fw.Images().LoadDriver(driver, ReadOwnSectionEntry);
    EXPECT_EQ(loaded.entryStatus, EFI_SUCCESS);
    EXPECT_EQ(gImageHandle, loaded.imageHandle);
    EXPECT_TRUE(gEntrySeen.filePathIsFvFile);
    // The section data begins with its 16-byte subtype GUID, followed by the 5 payload bytes, 21
    // in total.
    ASSERT_EQ(gEntrySeen.section.size(), sizeof(EFI_GUID) + payload.size());
    EXPECT_EQ(std::memcmp(gEntrySeen.section.data(), &SETUP_DATA_SUBTYPE, sizeof(EFI_GUID)), 0);
    EXPECT_EQ(gEntrySeen.section.back(), 5);
    ASSERT_NE(gEntrySeen.packageList, nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(gEntrySeen.packageList), 0xAA);
    // The mark was taken before the load, so this covers the section buffer freed by the entry
    // point as well as pool used while loading.
    EXPECT_TRUE(fw.Memory().LiveBlocksSince(mark).empty());

    // A driver file with no sections, so ReadSection finds nothing and the entry point fails with
    // EFI_NOT_FOUND.
    SIM_DRIVER bare;
    bare.file.name = DRIVER_FILE;
    bare.hiiPackageList = {0xAA};
    gEntrySeen = {};
    const SIM_LOADED_DRIVER failed = fw.Images().LoadDriver(bare, ReadOwnSectionEntry);
    EXPECT_EQ(failed.entryStatus, EFI_NOT_FOUND);
    EXPECT_FALSE(fw.Protocols().IsHandle(failed.imageHandle)); // unloaded, as the dispatcher does
}

TEST_F(BootServices, ExitBootServicesWantsTheCurrentMapKey)
{
    int signalled = 0;
    EFI_EVENT event = nullptr;
    ASSERT_EQ(gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, CountNotify, &signalled, &event),
              EFI_SUCCESS);
    UINTN mapSize = 0;
    UINTN mapKey = 0;
    UINTN descriptorSize = 0;
    UINT32 version = 0;
    (void)gBS->GetMemoryMap(&mapSize, nullptr, &mapKey, &descriptorSize, &version);
    // Leaves room for four more descriptors, the usual allowance for a map that grows between the
    // two calls. mapSize is then set to the full buffer, because the service reads it as the space
    // available.
    std::vector<uint8_t> map(mapSize + 4 * sizeof(EFI_MEMORY_DESCRIPTOR));
    mapSize = map.size();
    ASSERT_EQ(gBS->GetMemoryMap(&mapSize, reinterpret_cast<EFI_MEMORY_DESCRIPTOR*>(map.data()), &mapKey,
                                &descriptorSize, &version),
              EFI_SUCCESS);
    // A wrong key must fail before the exit event is signalled. The count of 1 after the second
    // call confirms that the first attempt did not notify anyone.
    EXPECT_EQ(gBS->ExitBootServices(gImageHandle, mapKey + 1), EFI_INVALID_PARAMETER);
    ASSERT_EQ(gBS->ExitBootServices(gImageHandle, mapKey), EFI_SUCCESS);
    EXPECT_EQ(signalled, 1);
    void* p = nullptr;
    CExpectViolation expect("after ExitBootServices");
    EXPECT_TRUE(EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, 8, &p)));
}

TEST_F(BootServices, CollationComparesAndMatchesWithoutCase)
{
    EFI_UNICODE_COLLATION_PROTOCOL* collation = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&EFI_UNICODE_COLLATION2_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&collation)),
              EFI_SUCCESS);
    EXPECT_EQ(collation->StriColl(collation, u"Boot0001", u"BOOT0001"), 0);
    EXPECT_LT(collation->StriColl(collation, u"Boot0001", u"boot0002"), 0);
    // Case is folded beyond ASCII too: the accented letters differ only in case and must compare
    // as equal.
    EXPECT_EQ(collation->StriColl(collation, u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
    struct CASE {
        const CHAR16* string;
        const CHAR16* pattern;
        bool matches;
    };
    // A question mark stands for one character, a star for any run including an empty one, and
    // brackets for one character of a range. "BootOrder" fails on the range because the letter
    // after "Boot" is not a digit.
    const CASE cases[] = {
        {u"BOOTX64.EFI", u"*.efi", true},     {u"Boot0003", u"boot????", true}, {u"Boot0003", u"boot[0-9]*", true},
        {u"BootOrder", u"boot[0-9]*", false}, {u"a.txt", u"*.efi", false},      {u"", u"*", true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(collation->MetaiMatch(collation, c.string, c.pattern) != 0, c.matches)
            << SimUtf8(c.string) << " " << SimUtf8(c.pattern);
    }
    CHAR16 text[] = u"Setup Utility";
    collation->StrUpr(collation, text);
    EXPECT_EQ(std::u16string(text), u"SETUP UTILITY");
    // Zero-filled and larger than the three characters written, so the result is terminated for
    // the string comparison.
    char fat[11] = {};
    // TRUE means that a character had to be replaced: the plus sign is not allowed in a FAT name
    // and becomes an underscore, while letters are only changed to upper case.
    EXPECT_EQ(collation->StrToFat(collation, u"a+b", sizeof(fat), fat), TRUE);
    EXPECT_STREQ(fat, "A_B");
}

} // namespace
