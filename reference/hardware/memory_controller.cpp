#include "reference/hardware/memory_controller.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr UINT32 CHANNEL_A = 0x50000;

// Field (value, shift) pairs of a register.
constexpr UINT32 Fields(std::initializer_list<std::pair<UINT32, UINT32>> fields)
{
    UINT32 value = 0;
    for (const auto& [field, shift] : fields) {
        value |= field << shift;
    }
    return value;
}

struct UMC_REGISTER {
    UINT32 Offset;
    UINT32 Value;
};

// Channel A's module at 3200 MT/s, 16-18-18-36: its configuration and timing registers.
constexpr UMC_REGISTER CHANNEL_A_REGISTERS[] = {
    {0x200, 0x00000003},                                     // ranks present
    {0x204, Fields({{16, 0}, {36, 8}, {18, 16}, {18, 24}})}, // CL, RAS, RCD read, RCD write
    {0x208, Fields({{54, 0}, {18, 16}})},                    // RC, RP
    {0x20C, Fields({{4, 0}, {6, 8}, {12, 24}})},             // RRD short and long, RTP
    {0x210, Fields({{26, 0}})},                              // FAW
    {0x214, Fields({{16, 0}, {4, 8}, {12, 16}})},            // CWL, WTR short and long
    {0x218, Fields({{24, 0}})},                              // WR
    {0x21C, Fields({{8, 20}})},                              // refresh gap
    {0x220, Fields({{1, 0}, {4, 8}, {6, 16}, {1, 24}})},     // read-to-read gaps
    {0x224, Fields({{1, 0}, {6, 8}, {6, 16}, {1, 24}})},     // write-to-write gaps
    {0x228, Fields({{2, 0}, {8, 8}})},                       // read-to-write, write-to-read
    {0x254, Fields({{2, 24}})},                              // command rate
    {0x260, Fields({{560, 0}, {416, 11}, {256, 22}})},       // refresh cycle times
};

} // namespace

UINT32 ReadSmnRegister(UINT32 address)
{
    if (address < CHANNEL_A) {
        return 0;
    }
    for (const UMC_REGISTER& reg : CHANNEL_A_REGISTERS) {
        if (address == CHANNEL_A + reg.Offset) {
            return reg.Value;
        }
    }
    return 0;
}

UINT64 CMemoryController::ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH)
{
    return address == SMN_INDEX_ADDRESS ? mIndex : ReadSmnRegister(mIndex);
}

void CMemoryController::WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH, UINT64 value)
{
    if (address == SMN_INDEX_ADDRESS) {
        mIndex = static_cast<UINT32>(value);
    }
}
