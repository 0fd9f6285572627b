// Every wait of the network client polls its transport under a time limit: a one-shot timer
// at TPL_CALLBACK raises a flag, and the wait ends on the completion flag, the time limit or a
// failed poll, whichever comes first.
#pragma once

#include "efi_globals.h"
#include "event_owner.h"
#include "uefi/base.h"

inline constexpr UINT64 NET_TICKS_PER_SECOND = 10'000'000; // timer units of 100 ns

enum class NET_WAIT_RESULT {
    Done,
    TimedOut,
    Failed, // no timer could be made, or the poll reported an error
};

void EFIAPI NetWaitTimeoutNotify(EFI_EVENT event, void* context);

// poll() returns the transport's Poll status; done is set by the completion notify. A wait
// that is part of a longer one also ends, as timed out, once that one's deadline flag is set.
template <typename POLL>
[[nodiscard]] NET_WAIT_RESULT PollWithLimit(const volatile bool& done, UINT64 limit100ns, POLL poll,
                                            const volatile bool* deadline = nullptr)
{
    volatile bool timedOut = false;
    CEventOwner timer;
    if (EFI_ERROR(timer.Create(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NetWaitTimeoutNotify,
                               const_cast<bool*>(&timedOut))) ||
        EFI_ERROR(gBS->SetTimer(timer.Get(), TimerRelative, limit100ns))) {
        return NET_WAIT_RESULT::Failed;
    }
    while (!done) {
        if (timedOut || (deadline != nullptr && *deadline)) {
            return NET_WAIT_RESULT::TimedOut;
        }
        const EFI_STATUS status = poll();
        // A busy or idle stack reports these; only a real fault ends the wait early.
        if (EFI_ERROR(status) && status != EFI_NOT_READY && status != EFI_TIMEOUT) {
            return NET_WAIT_RESULT::Failed;
        }
    }
    (void)gBS->SetTimer(timer.Get(), TimerCancel, 0);
    return NET_WAIT_RESULT::Done;
}

// The completion notify of every token: context is the token's done flag.
void EFIAPI NetSetFlagNotify(EFI_EVENT event, void* context);

// A 32-bit value that differs between calls of one boot, for PPP magic numbers and DNS ids.
[[nodiscard]] UINT32 NewMagicNumber();
