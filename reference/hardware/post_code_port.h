// Port 0x80, where firmware writes its progress codes for a diagnostic display. The board
// keeps the last code, so that a read gives it back.
#pragma once

#include "reference/hardware/hardware_model.h"

inline constexpr UINT16 POST_CODE_PORT = 0x80;

class CPostCodePort final : public CHardwareModel {
public:
    bool ClaimsPort(UINT16 port, HARDWARE_ACCESS_WIDTH width) const override
    {
        return port == POST_CODE_PORT && width == HardwareWidth8;
    }
    UINT32 ReadPort(UINT16, HARDWARE_ACCESS_WIDTH) override { return mCode; }
    void WritePort(UINT16, HARDWARE_ACCESS_WIDTH, UINT32 value) override { mCode = static_cast<UINT8>(value); }

private:
    UINT8 mCode = 0;
};
