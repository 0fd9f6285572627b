#include "textui/windows/action_reader.h"

#include "efi_globals.h"
#include "engine/input/input_actions.h"
#include "textui/screen/timers.h"

CActionReader* gActiveActionReader = nullptr;

namespace {

constexpr UINT64 TICK_PERIOD_100NS = 1000000; // 0.1 s
constexpr UINT64 KEY_TIMEOUT_100NS = 500000;  // 50 ms
constexpr UINTN KEY_POLL_STEP_US = 1000;
constexpr UINTN KEY_POLL_STEPS = 50;

bool IsShiftReportOnly(const VENDOR_KEY_RECORD& key)
{
    return (key.Key.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) && key.Key.Key.ScanCode == SCAN_NULL &&
           key.Key.Key.UnicodeChar == 0;
}

VENDOR_KEY_CODE_PROTOCOL* FindKeyCodeProtocol()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    return static_cast<VENDOR_KEY_CODE_PROTOCOL*>(interface);
}

// Reads one key and drops every further queued one; false when none was queued.
bool TakeFirstKey(VENDOR_KEY_CODE_PROTOCOL* keys, VENDOR_KEY_RECORD* key)
{
    *key = {};
    if (EFI_ERROR(keys->ReadKey(keys, key)) || IsShiftReportOnly(*key)) {
        return false;
    }
    VENDOR_KEY_RECORD dropped;
    while (!EFI_ERROR(keys->ReadKey(keys, &dropped))) {
    }
    return true;
}

} // namespace

EFI_STATUS ReadKeyWithTimeout(VENDOR_KEY_RECORD* key)
{
    VENDOR_KEY_CODE_PROTOCOL* keys = FindKeyCodeProtocol();
    if (!keys) {
        return EFI_NOT_FOUND;
    }
    CEvent timer;
    if (!EFI_ERROR(
            CreateTimerEvent(timer.Address(), nullptr, nullptr, TimerRelative, KEY_TIMEOUT_100NS, TPL_CALLBACK))) {
        EFI_EVENT events[2] = {keys->WaitForKey, timer.Get()};
        UINTN index = 0;
        if (!EFI_ERROR(gBS->WaitForEvent(2, events, &index))) {
            if (index == 1) {
                return EFI_NOT_READY;
            }
            return TakeFirstKey(keys, key) ? EFI_SUCCESS : EFI_NOT_READY;
        }
    }
    // Above TPL_APPLICATION (inside a notification) there is no waiting on events: poll instead.
    for (UINTN step = 0; step < KEY_POLL_STEPS; ++step) {
        if (TakeFirstKey(keys, key)) {
            return EFI_SUCCESS;
        }
        (void)gBS->Stall(KEY_POLL_STEP_US);
    }
    return EFI_NOT_READY;
}

CActionReader::~CActionReader()
{
    CloseEventAndClear(&mTimer);
}

EFI_STATUS CActionReader::Start()
{
    return CreateTimerEvent(&mTimer, CountTick, this, TimerPeriodic, TICK_PERIOD_100NS, TPL_CALLBACK);
}

void EFIAPI CActionReader::CountTick(EFI_EVENT /*event*/, void* context)
{
    auto* reader = static_cast<CActionReader*>(context);
    reader->mTicks = reader->mTicks + 1;
}

EFI_STATUS CActionReader::ReadAction()
{
    if (mPending.Kind != ACTION_EVENT_NONE) {
        return EFI_SUCCESS;
    }
    if (mTicks != 0) {
        mPending.Kind = ACTION_EVENT_TICK;
        mPending.Ticks = mTicks;
        mTicks = 0;
        return EFI_SUCCESS;
    }
    VENDOR_KEY_RECORD key;
    if (EFI_ERROR(ReadKeyWithTimeout(&key))) {
        return EFI_UNSUPPORTED;
    }
    mPending.Kind = ACTION_EVENT_KEY;
    mPending.Key = key;
    return EFI_SUCCESS;
}

UINT32 CActionReader::Action() const
{
    return HasKey() ? MapKeyToAction(mPending.Key) : ACTION_NONE;
}
