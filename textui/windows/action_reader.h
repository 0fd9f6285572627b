// The input reader of the text windows: timer ticks and keys become action events, one at a
// time. Keys come from the vendor key-code protocol, or from the console's own extended input
// where the protocol is missing; keys typed faster than the loop reads them are dropped, so one
// read delivers only the first.
#pragma once

#include "uefi.h"
#include "vendor/key_code.h"

enum ACTION_EVENT_KIND : UINT16 {
    ACTION_EVENT_NONE = 0,
    ACTION_EVENT_KEY = 1,
    ACTION_EVENT_TICK = 2,
};

struct ACTION_EVENT {
    UINT16 Kind;
    VENDOR_KEY_RECORD Key; // for a key
    UINT32 Ticks;          // for a tick
};

class CActionReader {
public:
    CActionReader() = default;
    CActionReader(const CActionReader&) = delete;
    CActionReader& operator=(const CActionReader&) = delete;
    ~CActionReader();

    // Starts the 0.1-second tick timer.
    [[nodiscard]] EFI_STATUS Start();
    // EFI_SUCCESS when an event is pending afterwards; EFI_UNSUPPORTED when nothing came;
    // EFI_NOT_FOUND when there is no key input at all, so no key will ever come.
    EFI_STATUS ReadAction();
    void ClearAction() { mPending = {}; }
    const ACTION_EVENT& Pending() const { return mPending; }
    bool HasKey() const { return mPending.Kind == ACTION_EVENT_KEY; }
    // The key's action through the key-to-action hook; ACTION_NONE for a tick.
    UINT32 Action() const;

private:
    static void EFIAPI CountTick(EFI_EVENT event, void* context);

    ACTION_EVENT mPending{};
    volatile UINT32 mTicks = 0;
    EFI_EVENT mTimer = nullptr;
};

// Waits up to 50 ms for one key; EFI_NOT_READY when none came, EFI_NOT_FOUND without any key input.
EFI_STATUS ReadKeyWithTimeout(VENDOR_KEY_RECORD* key);

// The reader of the window that runs now (one at a time); the setup message box uses it.
extern CActionReader* gActiveActionReader;
