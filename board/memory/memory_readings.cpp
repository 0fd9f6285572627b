#include "board/memory/memory_readings.h"

#include <iterator>

#include "board/info/board_text.h"
#include "efi_globals.h"
#include "engine/library/pool.h"
#include "hardware.h"
#include "vendor/board_sensors.h"

namespace {

constexpr UINT64 PCI_WINDOW = 0xF8000000;
// Bus 0 device 24: the memory controller's function 1 (channel select) and function 2.
constexpr UINT64 DCT_FUNCTION2 = PCI_WINDOW + 0xC2000;
constexpr UINT64 DCT_SELECT = PCI_WINDOW + 0xC110C;
constexpr UINT32 DCT_SELECT_CHANNEL_MASK = 0x7;
constexpr UINT32 DCT_SELECT_CHANNEL_B = 0x1;
constexpr UINT32 DCT_PRESENCE_REGISTERS[] = {0x40, 0x48};
constexpr UINT32 DCT_EXTRA_INDEX = 0x98;
constexpr UINT32 DCT_EXTRA_DATA = 0x9C;
constexpr UINT32 DCT_EXTRA_READY = 1u << 31;
// The controller answers within microseconds; a few thousand polls is generous.
constexpr UINT32 DCT_EXTRA_POLLS = 10000;
// Bus 0 device 0 function 0: the system-management network's index and data.
constexpr UINT64 SMN_INDEX = PCI_WINDOW + 0xB8;
constexpr UINT64 SMN_DATA = PCI_WINDOW + 0xBC;
constexpr UINT32 UMC_CHANNEL_BASES[] = {0x50000, 0x150000};
constexpr UINT32 UMC_PRESENCE_REGISTER = 0x200;
constexpr UINT32 UMC_PRESENCE_MASK = 0x7F;

constexpr UINT8 KIND_NIBBLE = 0x0F;
constexpr UINT8 STATUS_FLAG = 0x80;
constexpr UINT32 FAMILY_MODEL_MASK = 0x00FF0FF0;
constexpr UINT32 FAMILY_17H_MODEL_08H = 0x00800F80;
constexpr UINT32 EXTENDED_SIGNATURE_LEAF = 0x80000001;

constexpr UINT16 ADD_ONE_KEY = 2121;
constexpr INT8 SPECIAL_SHIFT = -1;

struct TIMING_ROW {
    UINT16 Key;
    UINT32 Register;
    UINT32 Mask;
    INT8 Shift; // SPECIAL_SHIFT: by channel, SPECIAL_SHIFTS
};

constexpr TIMING_ROW DCT_TIMING_KEYS[] = {
    {2053, 0x200, 0x1F, 0},  {2055, 0x200, 0x1F, 8},   {2057, 0x200, 0x1F, 16},  {2059, 0x200, 0x3F, 24},
    {2121, 0x94, 0x1, 20},   {2061, 0x204, 0x7F, 0},   {2160, 0x204, 0xF, 24},   {2162, 0x204, 0xF, 8},
    {2168, 0x204, 0xF, 12},  {2063, 0x20C, 0xF, 8},    {2170, 0x20C, 0xF, 12},   {2158, 0x20C, 0x1F, 0},
    {2164, 0x22C, 0x1F, 0},  {2166, 0x204, 0x3F, 16},  {2065, 0x2A0, 0x7FF, -1}, {2180, 0x218, 0x3, 30},
    {2182, 0x218, 0xF, 24},  {2184, 0x218, 0xF, 16},   {2186, 0x218, 0xF, 8},    {2188, 0x218, 0xF, 0},
    {2190, 0x21C, 0xF, 28},  {2192, 0x21C, 0xF, 24},   {2194, 0x21C, 0x1F, 16},  {2196, 0x21C, 0x1F, 8},
    {2223, 0x214, 0xF, 16},  {2225, 0x214, 0xF, 8},    {2227, 0x214, 0xF, 0},    {2229, 0x20C, 0x7FF, 20},
    {2221, 0x94, 0x1, 15},   {2231, 0x208, 0x3FF, 20}, {2233, 0x208, 0xFFFF, 0}, {2235, 0x220, 0x3F, 8},
    {2237, 0x220, 0xF, 0},   {2239, 0x224, 0xFF, 24},  {2241, 0x224, 0xF, 8},    {2243, 0x224, 0x1F, 0},
    {2245, 0x228, 0xFF, -1}, {2249, 0x22C, 0xFF, 24},
};

struct SPECIAL_SHIFT_ROW {
    UINT16 Key;
    UINT8 Shift[2]; // channel A, channel B
};
constexpr SPECIAL_SHIFT_ROW SPECIAL_SHIFTS[] = {{2065, {0, 16}}, {2245, {0, 8}}};

struct EXTRA_ROW {
    UINT16 Key;
    UINT32 Index;
    UINT32 Mask;
};
constexpr EXTRA_ROW DCT_EXTRA_KEYS[] = {{2123, 0x3041, 0x3F},   {2124, 0x209041, 0x3F}, {2125, 0x4041, 0x3F},
                                        {2126, 0x102041, 0x3F}, {2127, 0x10041, 0x7F},  {2128, 0x18041, 0x7F},
                                        {2129, 0x1B04D, 0xF}};

constexpr TIMING_ROW UMC_TIMING_KEYS[] = {
    {2053, 0x204, 0x3F, 0},  {2057, 0x208, 0x3F, 16}, {2059, 0x204, 0x7F, 8},   {2198, 0x204, 0x3F, 16},
    {2200, 0x204, 0x3F, 24}, {2168, 0x20C, 0x1F, 8},  {2162, 0x20C, 0x1F, 0},   {2251, 0x208, 0xFF, 0},
    {2253, 0x20C, 0x1F, 0},  {2255, 0x20C, 0x1F, 8},  {2257, 0x210, 0x7F, 0},   {2259, 0x214, 0x1F, 8},
    {2261, 0x214, 0x7F, 16}, {2263, 0x218, 0x7F, 0},  {2265, 0x21C, 0xFFF, 20}, {2267, 0x220, 0xF, 24},
    {2269, 0x224, 0xF, 24},  {2271, 0x260, 0x7FF, 0}, {2273, 0x260, 0x7FF, 11}, {2275, 0x260, 0x3FF, 22},
    {2277, 0x214, 0x3F, 0},  {2279, 0x20C, 0x1F, 24}, {2281, 0x228, 0x1F, 8},   {2283, 0x228, 0xF, 0},
    {2285, 0x224, 0xF, 16},  {2287, 0x224, 0xF, 8},   {2289, 0x224, 0xF, 0},    {2291, 0x220, 0xF, 16},
    {2293, 0x220, 0xF, 8},   {2295, 0x220, 0xF, 0},   {2297, 0x254, 0x1F, 24},
};

struct RAIL_ROW {
    UINT16 Key;
    const EFI_GUID* Rail;
};
constexpr RAIL_ROW RAIL_VOLTAGE_KEYS[] = {
    {1876, &RAIL_CPU_CORE_GUID},     {1902, &RAIL_CPU_SOC_GUID},
    {1984, &RAIL_DRAM_GUID},         {1987, &RAIL_DRAM_TERMINATION_GUID},
    {1990, &RAIL_CHIPSET_CORE_GUID}, {1993, &RAIL_CHIPSET_IO_GUID},
    {1993, &RAIL_CHIPSET_IO_GUID},   {1997, &RAIL_VDDP_GUID},
    {2005, &RAIL_STANDBY_GUID},      {2007, &RAIL_PLL_GUID},
};

struct TERMINATION_TEXT {
    UINT8 Value;
    const CHAR16* Text;
};
constexpr UINT16 DRIVE_STRENGTH_FIRST = 2123;
constexpr UINT16 DRIVE_STRENGTH_LAST = 2126;
constexpr UINT16 TERMINATION_LAST = 2129;
constexpr TERMINATION_TEXT DRIVE_STRENGTH_TEXTS[] = {{0, u"    0"},  {1, u"  120"},  {3, u"   60"}, {7, u"   40"},
                                                     {15, u"   30"}, {31, u"   24"}, {63, u"   20"}};
constexpr TERMINATION_TEXT TERMINATION_TEXTS[] = {
    {0, u"    0"},   {1, u"  480"},   {4, u"  240"},   {5, u"  160"},   {12, u"  120"},
    {13, u"   96"},  {15, u"   80"},  {21, u"   68"},  {48, u"   60"},  {49, u" 53.3"},
    {52, u"   48"},  {53, u" 43.6"},  {112, u"   40"}, {113, u" 36.9"}, {116, u" 34.3"},
    {117, u"   32"}, {124, u"   30"}, {125, u" 28.2"}, {127, u" 26.7"},
};

UINT8 ProcessorKind()
{
    UINT8 kind = 0;
    (void)ReadBoardStatusRegister(&kind, nullptr);
    return kind;
}

bool IsUmcKind(UINT8 kind)
{
    return kind >= ProcessorKindUmcSwapped && kind <= ProcessorKindUmcSwappedLater;
}

bool IsSwappedKind(UINT8 kind)
{
    return kind == ProcessorKindUmcSwapped || kind == ProcessorKindUmcSwappedLater;
}

void SelectDctChannel(UINT32 channel)
{
    UINT32 select = MmioRead32(DCT_SELECT) & ~DCT_SELECT_CHANNEL_MASK;
    if (channel != 0) {
        select |= DCT_SELECT_CHANNEL_B;
    }
    MmioWrite32(DCT_SELECT, select);
}

UINT32 ReadDctRegister(UINT32 reg)
{
    return MmioRead32(DCT_FUNCTION2 + reg);
}

UINT32 ReadSmn(UINT32 address)
{
    MmioWrite32(SMN_INDEX, address);
    return MmioRead32(SMN_DATA);
}

// The channel's UMC base: channel A is the first unless the kind has them swapped.
UINT32 UmcChannelBase(UINT8 kind, UINT32 channel)
{
    return UMC_CHANNEL_BASES[(channel != 0) != IsSwappedKind(kind) ? 1 : 0];
}

void ReadChannelPresence(UINT8 kind)
{
    if (kind == ProcessorKindDct) {
        for (UINT32 channel = 0; channel < 2; ++channel) {
            gChannelPresent[channel] = 0;
            SelectDctChannel(channel);
            for (UINT32 reg : DCT_PRESENCE_REGISTERS) {
                if (ReadDctRegister(reg) != 0) {
                    gChannelPresent[channel] = 1;
                }
            }
        }
        return;
    }
    if (IsUmcKind(kind)) {
        for (UINT32 channel = 0; channel < 2; ++channel) {
            const UINT32 presence = ReadSmn(UmcChannelBase(kind, channel) + UMC_PRESENCE_REGISTER);
            gChannelPresent[channel] = (presence & UMC_PRESENCE_MASK) != 0 ? 1 : 0;
        }
    }
}

template <typename ROW, size_t N>
bool HasKey(const ROW (&rows)[N], UINT16 key)
{
    for (const ROW& row : rows) {
        if (row.Key == key) {
            return true;
        }
    }
    return false;
}

UINT8 SpecialShift(UINT16 key, UINT32 channel)
{
    for (const SPECIAL_SHIFT_ROW& row : SPECIAL_SHIFTS) {
        if (row.Key == key) {
            return row.Shift[channel];
        }
    }
    return 0;
}

UINT32 ReadDctTimingValue(UINT16 key, UINT32 channel, bool* found)
{
    UINT32 value = 0;
    for (const TIMING_ROW& row : DCT_TIMING_KEYS) {
        if (row.Key != key) {
            continue;
        }
        *found = true;
        if (gChannelPresent[channel] == 0) {
            continue;
        }
        SelectDctChannel(channel);
        const UINT32 shift = row.Shift == SPECIAL_SHIFT ? SpecialShift(key, channel) : UINT32(row.Shift);
        value = (ReadDctRegister(row.Register) >> shift) & row.Mask;
        if (key == ADD_ONE_KEY) {
            value += 1;
        }
    }
    return value;
}

// The additional data at an index, or 0 when the controller never answers.
UINT32 ReadDctExtraData(UINT32 index)
{
    MmioWrite32(DCT_FUNCTION2 + DCT_EXTRA_INDEX, index);
    for (UINT32 poll = 0; poll < DCT_EXTRA_POLLS; ++poll) {
        if ((ReadDctRegister(DCT_EXTRA_INDEX) & DCT_EXTRA_READY) != 0) {
            return ReadDctRegister(DCT_EXTRA_DATA);
        }
    }
    return 0;
}

const CHAR16* TerminationText(UINT16 key, UINT32 value)
{
    if (key < DRIVE_STRENGTH_FIRST || key > TERMINATION_LAST) {
        return u"xxxxx";
    }
    const bool driveStrength = key <= DRIVE_STRENGTH_LAST;
    const TERMINATION_TEXT* begin = driveStrength ? std::begin(DRIVE_STRENGTH_TEXTS) : std::begin(TERMINATION_TEXTS);
    const TERMINATION_TEXT* end = driveStrength ? std::end(DRIVE_STRENGTH_TEXTS) : std::end(TERMINATION_TEXTS);
    for (const TERMINATION_TEXT* row = begin; row != end; ++row) {
        if (row->Value == value) {
            return row->Text;
        }
    }
    return u"    0";
}

void ReadDctTerminationText(UINT16 key, UINT32 channel, CHAR16* text)
{
    UINT32 value = 0;
    for (const EXTRA_ROW& row : DCT_EXTRA_KEYS) {
        if (row.Key == key && gChannelPresent[channel] != 0) {
            SelectDctChannel(channel);
            value = ReadDctExtraData(row.Index) & row.Mask;
        }
    }
    AppendBoardText(text, u"%s", TerminationText(key, value));
}

// Whether a UMC row of the key was read, and its value.
bool ReadUmcTimingValue(UINT8 kind, UINT16 key, UINT32 channel, UINT32* value)
{
    bool found = false;
    for (const TIMING_ROW& row : UMC_TIMING_KEYS) {
        if (row.Key != key || gChannelPresent[channel] == 0) {
            continue;
        }
        found = true;
        *value = (ReadSmn(UmcChannelBase(kind, channel) + row.Register) >> row.Shift) & row.Mask;
    }
    return found;
}

void ComposeChannelText(UINT16 key, UINT32 channel, CHAR16* text)
{
    const UINT8 kind = ProcessorKind();
    UINT32 value = 0;
    bool haveValue = false;
    if (kind == ProcessorKindDct) {
        bool found = false;
        value = ReadDctTimingValue(key, channel, &found);
        if (!found) {
            ReadDctTerminationText(key, channel, text);
        }
        haveValue = found;
    } else if (IsUmcKind(kind)) {
        haveValue = ReadUmcTimingValue(kind, key, channel, &value);
    }
    if (gChannelPresent[channel] == 0) {
        text[0] = 0;
        return;
    }
    if (haveValue) {
        AppendBoardText(text, u"%5d", value);
    }
}

void ComposeRailText(UINT16 key, CHAR16* text)
{
    UINT64 millivolts = 0;
    for (const RAIL_ROW& row : RAIL_VOLTAGE_KEYS) {
        if (row.Key != key) {
            continue;
        }
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(row.Rail, nullptr, &interface)) &&
            EFI_ERROR(static_cast<VOLTAGE_RAIL_PROTOCOL*>(interface)->ReadMillivolts(&millivolts))) {
            millivolts = 0;
        }
        break;
    }
    AppendBoardText(text, u"%ld.%03ldV", millivolts / 1000, millivolts % 1000);
}

} // namespace

UINT8 gChannelPresent[2] = {1, 1};

EFI_STATUS ReadBoardStatusRegister(UINT8* kind, UINT8* flag)
{
    if (kind != nullptr) {
        *kind = 0;
    }
    if (flag != nullptr) {
        *flag = 0;
    }
    void* interface = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&BOARD_REGISTER_READ_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* registers = static_cast<BOARD_REGISTER_READ_PROTOCOL*>(interface);
    UINT8 value = 0;
    if (EFI_ERROR(registers->Read(registers, BOARD_STATUS_REGISTER, &value))) {
        value = 0;
    }
    if (kind != nullptr) {
        *kind = value & KIND_NIBBLE;
    }
    if (flag != nullptr) {
        *flag = value & STATUS_FLAG;
    }
    return status;
}

bool IsFamily17hModel08()
{
    return (CpuidRead(EXTENDED_SIGNATURE_LEAF).Eax & FAMILY_MODEL_MASK) == FAMILY_17H_MODEL_08H;
}

BOOLEAN IsBoardTextControl(UINT16 key, UINT8* kind)
{
    const UINT8 processor = ProcessorKind();
    ReadChannelPresence(processor);
    bool memory = false;
    if (processor == ProcessorKindDct) {
        memory = HasKey(DCT_TIMING_KEYS, key) || HasKey(DCT_EXTRA_KEYS, key);
    } else if (IsUmcKind(processor)) {
        memory = HasKey(UMC_TIMING_KEYS, key);
    }
    UINT8 found = 0;
    if (memory) {
        found = BoardTextMemory;
    } else if (HasKey(RAIL_VOLTAGE_KEYS, key)) {
        found = BoardTextRailVoltage;
    }
    if (found == 0) {
        return FALSE;
    }
    if (kind != nullptr) {
        *kind = found;
    }
    return TRUE;
}

EFI_STATUS GetBoardControlText(UINT16 key, UINT8 mode, CHAR16** text)
{
    if (text == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    (void)FreeAndClear(text);
    *text = NewBoardText();
    if (*text == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    switch (mode) {
    case BoardTextChannelA:
    case BoardTextChannelB:
        ComposeChannelText(key, mode, *text);
        break;
    case BoardTextZeroField:
        AppendBoardText(*text, u"%3d", 0);
        break;
    case BoardTextRail:
        ComposeRailText(key, *text);
        break;
    default:
        break;
    }
    return EFI_SUCCESS;
}
