// What another driver on the machine would see of the text layer: the GUIDs it signals (each
// one a protocol installed and removed at once) and the status codes it reports.
#pragma once

#include "efi_globals.h"
#include "engine/library/lookups.h"
#include "uefi/protocols/status_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Listens for signals of the given GUIDs, the way a peer driver registers for them.
class CSignalListener {
public:
    CSignalListener(std::initializer_list<EFI_GUID> guids)
    {
        for (const EFI_GUID& guid : guids) {
            auto watch = std::make_unique<WATCH>();
            watch->Guid = guid;
            watch->Owner = this;
            EXPECT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Heard, watch.get(), &watch->Event), EFI_SUCCESS);
            EXPECT_EQ(gBS->RegisterProtocolNotify(&watch->Guid, watch->Event, &watch->Registration), EFI_SUCCESS);
            mWatches.push_back(std::move(watch));
        }
    }
    ~CSignalListener()
    {
        for (const auto& watch : mWatches) {
            (void)gBS->CloseEvent(watch->Event);
        }
    }
    CSignalListener(const CSignalListener&) = delete;
    CSignalListener& operator=(const CSignalListener&) = delete;

    bool Heard(const EFI_GUID& guid) const { return std::find(mHeard.begin(), mHeard.end(), guid) != mHeard.end(); }
    const std::vector<EFI_GUID>& All() const { return mHeard; }
    void Forget() { mHeard.clear(); }

private:
    struct WATCH {
        EFI_GUID Guid;
        CSignalListener* Owner;
        EFI_EVENT Event = nullptr;
        void* Registration = nullptr;
    };
    static void EFIAPI Heard(EFI_EVENT /*event*/, void* context)
    {
        auto* watch = static_cast<WATCH*>(context);
        watch->Owner->mHeard.push_back(watch->Guid);
    }

    std::vector<std::unique_ptr<WATCH>> mWatches;
    std::vector<EFI_GUID> mHeard;
};

// The platform's status-code service, keeping every (type, value) reported to it. Install it
// before the first report: the engine keeps the service it found first.
class CStatusCodeLog {
public:
    using CODE = std::pair<EFI_STATUS_CODE_TYPE, EFI_STATUS_CODE_VALUE>;

    CStatusCodeLog()
    {
        gCurrent = this;
        EXPECT_EQ(gBS->InstallProtocolInterface(&mHandle, &EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &mProtocol),
                  EFI_SUCCESS);
    }
    ~CStatusCodeLog() { gCurrent = nullptr; }
    CStatusCodeLog(const CStatusCodeLog&) = delete;
    CStatusCodeLog& operator=(const CStatusCodeLog&) = delete;

    const std::vector<CODE>& Codes() const { return mCodes; }
    // The error codes only: progress reports are not what a test of a refusal looks for.
    std::vector<CODE> Errors() const
    {
        std::vector<CODE> errors;
        for (const CODE& code : mCodes) {
            if ((code.first & CODE_TYPE_BITS) == EFI_ERROR_CODE) {
                errors.push_back(code);
            }
        }
        return errors;
    }
    void Forget() { mCodes.clear(); }

private:
    static constexpr EFI_STATUS_CODE_TYPE CODE_TYPE_BITS = 0xFF; // the kind; the severity sits above it

    static EFI_STATUS EFIAPI Report(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32, const EFI_GUID*,
                                    const EFI_STATUS_CODE_DATA*)
    {
        if (gCurrent != nullptr) {
            gCurrent->mCodes.emplace_back(type, value);
        }
        return EFI_SUCCESS;
    }

    static inline CStatusCodeLog* gCurrent = nullptr;
    EFI_STATUS_CODE_PROTOCOL mProtocol{Report};
    EFI_HANDLE mHandle = nullptr;
    std::vector<CODE> mCodes;
};
