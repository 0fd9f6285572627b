/*
 * Turns a slot number into a description of the module fitted there. The slot selects a view of a
 * static SPD image, and the decoder checks it before computing capacity and speed from its coded
 * fields. An empty view stands for an empty slot, so the lookup needs no status of its own.
 */
#include "reference/sensors/memory_modules.h"

#include <array>

namespace {

constexpr UINTN SPD_DEVICE_TYPE = 2;
constexpr UINT8 SPD_TYPE_DDR4 = 0x0C;
constexpr UINTN SPD_DENSITY = 4;       // low nibble: 256 Mb << n per die
constexpr UINTN SPD_ORGANIZATION = 12; // bits 0-2 device width (4 << n), 3-5 ranks - 1
constexpr UINTN SPD_BUS_WIDTH = 13;    // bits 0-2: 8 << n bits
constexpr UINTN SPD_MIN_CYCLE = 18;    // in 125 ps units
constexpr UINTN SPD_MAKER_BANK = 320;
constexpr UINTN SPD_MAKER_ID = 321;
constexpr UINT64 PICOSECONDS_PER_UNIT = 125;
constexpr UINT64 PICOSECONDS_PER_MICROSECOND = 1000000;

std::array<UINT8, DDR4_SPD_SIZE> ModuleA1()
{
    std::array<UINT8, DDR4_SPD_SIZE> spd{};
    spd[0] = 0x23;
    spd[1] = 0x11;
    spd[SPD_DEVICE_TYPE] = SPD_TYPE_DDR4;
    spd[3] = 0x02;                // unbuffered DIMM
    spd[SPD_DENSITY] = 0x45;      // 8 Gb dies, 4 bank groups
    spd[SPD_ORGANIZATION] = 0x09; // x8 devices, two ranks
    spd[SPD_BUS_WIDTH] = 0x03;    // 64 bits
    spd[SPD_MIN_CYCLE] = 0x05;    // 0.625 ns: 3200 MT/s
    spd[SPD_MAKER_BANK] = 0x86;
    spd[SPD_MAKER_ID] = 0x2D;
    return spd;
}

const std::array<UINT8, DDR4_SPD_SIZE> MODULE_A1 = ModuleA1();

struct MAKER {
    UINT8 Bank;
    UINT8 Id;
    const CHAR16* Name;
};
constexpr MAKER MAKERS[] = {{0x86, 0x2D, u"Korvel"}, {0x01, 0x98, u"Aldmere"}};

const CHAR16* MakerName(UINT8 bank, UINT8 id)
{
    for (const MAKER& maker : MAKERS) {
        if (maker.Bank == bank && maker.Id == id) {
            return maker.Name;
        }
    }
    // Never null, so the decoder can walk the name without a check.
    return u"Unknown";
}

} // namespace

std::span<const UINT8> MemoryModuleSpd(UINT8 slot)
{
    return slot == 0 ? std::span<const UINT8>(MODULE_A1) : std::span<const UINT8>();
}

EFI_STATUS DecodeMemoryModule(std::span<const UINT8> spd, DIMM_INFO_RECORD* record)
{
    if (record == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    // Tested before the size, which an empty span would also fail, so that an empty slot is told
    // apart from unsupported data.
    if (spd.empty()) {
        return EFI_NOT_FOUND;
    }
    // The size check keeps the maker bytes at 320 and 321 in range, and a zero cycle time would
    // divide by zero in the speed below.
    if (spd.size() < DDR4_SPD_SIZE || spd[SPD_DEVICE_TYPE] != SPD_TYPE_DDR4 || spd[SPD_MIN_CYCLE] == 0) {
        return EFI_UNSUPPORTED;
    }
    const UINT64 dieMegabits = 256ULL << (spd[SPD_DENSITY] & 0x0F);
    const UINT64 deviceWidth = 4ULL << (spd[SPD_ORGANIZATION] & 0x07);
    const UINT64 ranks = ((spd[SPD_ORGANIZATION] >> 3) & 0x07) + 1;
    const UINT64 busWidth = 8ULL << (spd[SPD_BUS_WIDTH] & 0x07);
    *record = {};
    // For the module above: 256 << 5 is 8192 Mb, or 1024 MB a die; 64 / 8 gives 8 dies a rank, and
    // two ranks make 16384 MB.
    record->SizeMb = dieMegabits / 8 * (busWidth / deviceWidth) * ranks;
    // Two transfers a cycle.
    record->SpeedMhz = 2 * PICOSECONDS_PER_MICROSECOND / (spd[SPD_MIN_CYCLE] * PICOSECONDS_PER_UNIT);
    const CHAR16* maker = MakerName(spd[SPD_MAKER_BANK], spd[SPD_MAKER_ID]);
    // Stops one short of the array's end, so the last character stays zero and ends even a cut
    // name.
    for (UINTN i = 0; maker[i] != 0 && i + 1 < DIMM_MANUFACTURER_CHARS; ++i) {
        record->Manufacturer[i] = maker[i];
    }
    return EFI_SUCCESS;
}

EFI_STATUS DescribeMemoryModule(UINT8 slot, DIMM_INFO_RECORD* record)
{
    return DecodeMemoryModule(MemoryModuleSpd(slot), record);
}
