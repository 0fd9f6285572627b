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

// Where the keys come from: the board's key-code protocol, or else the console's own extended
// input on the same handle, so that a box still waits for and takes keys without the protocol.
struct KEY_SOURCE {
    VENDOR_KEY_CODE_PROTOCOL* KeyCode = nullptr;
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ConsoleInput = nullptr;

    EFI_EVENT WaitForKey() const
    {
        return KeyCode ? KeyCode->WaitForKey : ConsoleInput ? ConsoleInput->WaitForKeyEx : nullptr;
    }
    EFI_STATUS Read(VENDOR_KEY_RECORD* key) const
    {
        *key = {};
        if (KeyCode) {
            return KeyCode->ReadKey(KeyCode, key);
        }
        return ConsoleInput ? ConsoleInput->ReadKeyStrokeEx(ConsoleInput, &key->Key) : EFI_NOT_FOUND;
    }
};

KEY_SOURCE FindKeySource()
{
    KEY_SOURCE source;
    void* interface = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface))) {
        source.KeyCode = static_cast<VENDOR_KEY_CODE_PROTOCOL*>(interface);
    } else if (!EFI_ERROR(
                   gBS->HandleProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &interface))) {
        source.ConsoleInput = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(interface);
    }
    return source;
}

// Reads one key and drops every further queued one; false when none was queued.
bool TakeFirstKey(const KEY_SOURCE& keys, VENDOR_KEY_RECORD* key)
{
    if (EFI_ERROR(keys.Read(key)) || IsShiftReportOnly(*key)) {
        return false;
    }
    VENDOR_KEY_RECORD dropped;
    while (!EFI_ERROR(keys.Read(&dropped))) {
    }
    return true;
}

} // namespace

EFI_STATUS ReadKeyWithTimeout(VENDOR_KEY_RECORD* key)
{
    const KEY_SOURCE keys = FindKeySource();
    if (!keys.WaitForKey()) {
        return EFI_NOT_FOUND;
    }
    CEvent timer;
    if (!EFI_ERROR(
            CreateTimerEvent(timer.Address(), nullptr, nullptr, TimerRelative, KEY_TIMEOUT_100NS, TPL_CALLBACK))) {
        EFI_EVENT events[2] = {keys.WaitForKey(), timer.Get()};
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
    const EFI_STATUS status = ReadKeyWithTimeout(&key);
    if (status == EFI_NOT_FOUND) {
        return EFI_NOT_FOUND;
    }
    if (EFI_ERROR(status)) {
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
