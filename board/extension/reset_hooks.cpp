#include "board/extension/reset_hooks.h"

#include "hardware.h"

namespace {

constexpr UINT16 EXTENDED_CMOS_INDEX_PORT = 0x72;
constexpr UINT16 EXTENDED_CMOS_DATA_PORT = 0x73;
constexpr UINT8 BOARD_FLAG_REGISTER = 0x84;
constexpr UINT8 BOARD_FLAG_BIT = 1u << 1;

} // namespace

EFI_STATUS ClearCmosFlagHook()
{
    PortWrite8(EXTENDED_CMOS_INDEX_PORT, BOARD_FLAG_REGISTER);
    const UINT8 flags = PortRead8(EXTENDED_CMOS_DATA_PORT);
    PortWrite8(EXTENDED_CMOS_DATA_PORT, UINT8(flags & ~BOARD_FLAG_BIT));
    return EFI_SUCCESS;
}
