// A status-code listener on the simulated firmware that keeps the network client's trace
// lines, so that tests can look for what was (and was not) written.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/status_code.h"
#include "update/net/net_debug_trace.h"

class CTraceCapture {
public:
    CTraceCapture()
    {
        gCurrent = this;
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &mProtocol),
                  EFI_SUCCESS);
    }
    ~CTraceCapture() { gCurrent = nullptr; }

    const std::vector<std::string>& Lines() const { return mLines; }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : mLines) {
            all += line;
        }
        return all;
    }

private:
    static EFI_STATUS EFIAPI Report(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32, const EFI_GUID*,
                                    const EFI_STATUS_CODE_DATA* data)
    {
        EXPECT_EQ(type, NET_TRACE_CODE_TYPE);
        EXPECT_EQ(value, NET_TRACE_CODE_VALUE);
        const auto* record = reinterpret_cast<const EFI_STATUS_CODE_STRING_DATA*>(data);
        EXPECT_EQ(std::memcmp(&record->Type, &EFI_STATUS_CODE_DATA_TYPE_STRING_GUID, sizeof(EFI_GUID)), 0);
        if (gCurrent != nullptr) {
            gCurrent->mLines.emplace_back(record->Ascii);
        }
        return EFI_SUCCESS;
    }

    static inline CTraceCapture* gCurrent = nullptr;
    EFI_STATUS_CODE_PROTOCOL mProtocol{Report};
    std::vector<std::string> mLines;
};
