#include "reference/hardware/pci_window.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"

namespace {

inline constexpr EFI_GUID EFI_ACPI_20_TABLE_GUID = {
    0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

constexpr char RSDP_SIGNATURE[] = "RSD PTR ";
constexpr char XSDT_SIGNATURE[] = "XSDT";
constexpr char MCFG_SIGNATURE[] = "MCFG";
constexpr size_t RSDP_SIGNATURE_SIZE = 8;
constexpr size_t TABLE_SIGNATURE_SIZE = 4;

// The ACPI 2.0 root pointer, as far as it is read here.
constexpr size_t RSDP_REVISION_OFFSET = 15;
constexpr size_t RSDP_XSDT_ADDRESS_OFFSET = 24;
constexpr size_t RSDP_SIZE = 36;
constexpr UINT8 RSDP_REVISION_WITH_XSDT = 2;

constexpr size_t TABLE_LENGTH_OFFSET = 4;
constexpr size_t TABLE_HEADER_SIZE = 36;
// The firmware's tables are small; a larger length is damage, not a table.
constexpr UINT32 MAX_TABLE_SIZE = 1024 * 1024;

// MCFG: the common header, 8 reserved bytes, then allocations of 16 bytes.
constexpr size_t MCFG_FIRST_ALLOCATION = TABLE_HEADER_SIZE + 8;
constexpr size_t MCFG_ALLOCATION_SIZE = 16;

bool HasSignature(std::span<const UINT8> bytes, const char* signature, size_t size)
{
    return bytes.size() >= size && std::memcmp(bytes.data(), signature, size) == 0;
}

// The firmware's ACPI memory is mapped one to one. The header is looked at before the length
// it gives is trusted.
std::span<const UINT8> MapAcpiTable(UINT64 address)
{
    if (address == 0) {
        return {};
    }
    const auto* header = reinterpret_cast<const UINT8*>(static_cast<uintptr_t>(address));
    UINT32 length = 0;
    if (!ReadU32At({header, TABLE_HEADER_SIZE}, TABLE_LENGTH_OFFSET, length) || length < TABLE_HEADER_SIZE ||
        length > MAX_TABLE_SIZE) {
        return {};
    }
    return {header, length};
}

UINT64 FindXsdtAddress()
{
    for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
        const EFI_CONFIGURATION_TABLE& entry = gST->ConfigurationTable[i];
        if (!(entry.VendorGuid == EFI_ACPI_20_TABLE_GUID) || entry.VendorTable == nullptr) {
            continue;
        }
        const std::span<const UINT8> rsdp(static_cast<const UINT8*>(entry.VendorTable), RSDP_SIZE);
        UINT64 xsdt = 0;
        if (HasSignature(rsdp, RSDP_SIGNATURE, RSDP_SIGNATURE_SIZE) &&
            rsdp[RSDP_REVISION_OFFSET] >= RSDP_REVISION_WITH_XSDT && ReadU64At(rsdp, RSDP_XSDT_ADDRESS_OFFSET, xsdt)) {
            return xsdt;
        }
    }
    return 0;
}

// Legacy configuration ports, the way to PCI space when the firmware publishes no MCFG.
constexpr UINT16 PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr UINT16 PCI_CONFIG_DATA_PORT = 0xCFC;
constexpr UINT32 PCI_CONFIG_ENABLE = 0x80000000;
constexpr UINT64 PCI_LEGACY_REGISTER_LIMIT = 0x100;
constexpr UINT64 PCI_FUNCTION_SPAN = 0x1000;
constexpr UINT32 PCI_FUNCTION_SHIFT = 8;
constexpr UINT32 PCI_DWORD_MASK = 0xFC;

// The window's offsets are bus << 20 | device << 15 | function << 12 | register; the legacy
// address is the same fields at bits 16, 11, 8 and 0.
UINT32 LegacyConfigAddress(UINT64 offset)
{
    const UINT64 function = offset / PCI_FUNCTION_SPAN;
    const UINT64 reg = offset % PCI_FUNCTION_SPAN;
    return PCI_CONFIG_ENABLE | static_cast<UINT32>(function << PCI_FUNCTION_SHIFT) |
           (static_cast<UINT32>(reg) & PCI_DWORD_MASK);
}

bool IsLegacyReachable(UINT64 offset, HARDWARE_ACCESS_WIDTH width)
{
    const UINT64 reg = offset % PCI_FUNCTION_SPAN;
    return width != HardwareWidth64 && reg + width <= PCI_LEGACY_REGISTER_LIMIT && reg % width == 0;
}

UINT16 LegacyDataPort(UINT64 offset)
{
    return static_cast<UINT16>(PCI_CONFIG_DATA_PORT + offset % sizeof(UINT32));
}

UINT64 ReadLegacyConfig(UINT64 offset, HARDWARE_ACCESS_WIDTH width)
{
    if (!IsLegacyReachable(offset, width)) {
        return AllOnes(width);
    }
    MachinePortWrite(PCI_CONFIG_ADDRESS_PORT, HardwareWidth32, LegacyConfigAddress(offset));
    return MachinePortRead(LegacyDataPort(offset), width);
}

void WriteLegacyConfig(UINT64 offset, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    if (!IsLegacyReachable(offset, width)) {
        return;
    }
    MachinePortWrite(PCI_CONFIG_ADDRESS_PORT, HardwareWidth32, LegacyConfigAddress(offset));
    MachinePortWrite(LegacyDataPort(offset), width, static_cast<UINT32>(value));
}

} // namespace

std::optional<PCI_CONFIG_WINDOW> ParseMcfgTable(std::span<const UINT8> table)
{
    UINT32 length = 0;
    if (!HasSignature(table, MCFG_SIGNATURE, TABLE_SIGNATURE_SIZE) || !ReadU32At(table, TABLE_LENGTH_OFFSET, length) ||
        length > table.size()) {
        return std::nullopt;
    }
    CByteReader reader(table.first(length));
    if (!reader.Seek(MCFG_FIRST_ALLOCATION)) {
        return std::nullopt;
    }
    while (reader.Remaining() >= MCFG_ALLOCATION_SIZE) {
        PCI_CONFIG_WINDOW window{};
        UINT32 reserved = 0;
        if (!reader.ReadU64(window.BaseAddress) || !reader.ReadU16(window.Segment) || !reader.ReadU8(window.StartBus) ||
            !reader.ReadU8(window.EndBus) || !reader.ReadU32(reserved)) {
            return std::nullopt;
        }
        if (window.Segment == 0 && window.BaseAddress != 0 && window.StartBus <= window.EndBus) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<PCI_CONFIG_WINDOW> FindMcfgWindow()
{
    const std::span<const UINT8> xsdt = MapAcpiTable(FindXsdtAddress());
    if (!HasSignature(xsdt, XSDT_SIGNATURE, TABLE_SIGNATURE_SIZE)) {
        return std::nullopt;
    }
    CByteReader entries(xsdt.subspan(TABLE_HEADER_SIZE));
    UINT64 address = 0;
    while (entries.ReadU64(address)) {
        const std::span<const UINT8> table = MapAcpiTable(address);
        if (HasSignature(table, MCFG_SIGNATURE, TABLE_SIGNATURE_SIZE)) {
            return ParseMcfgTable(table);
        }
    }
    return std::nullopt;
}

std::optional<UINT64> TranslatePciWindowAddress(const PCI_CONFIG_WINDOW& window, UINT64 address)
{
    if (!IsInProductPciWindow(address)) {
        return std::nullopt;
    }
    const UINT64 offset = address - PRODUCT_PCI_WINDOW_BASE;
    const UINT64 bus = offset / PCI_WINDOW_BUS_SPAN;
    if (bus < window.StartBus || bus > window.EndBus) {
        return std::nullopt;
    }
    return window.BaseAddress + offset;
}

const std::optional<PCI_CONFIG_WINDOW>& CPciWindow::RealWindow()
{
    if (!mWindowKnown) {
        mWindow = FindMcfgWindow();
        mWindowKnown = true;
    }
    return mWindow;
}

UINT64 CPciWindow::ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width)
{
    const auto& window = RealWindow();
    if (!window) {
        return ReadLegacyConfig(address - PRODUCT_PCI_WINDOW_BASE, width);
    }
    // A bus that does not exist answers all ones, as an absent device does.
    const std::optional<UINT64> real = TranslatePciWindowAddress(*window, address);
    return real ? MachineMmioRead(*real, width) : AllOnes(width);
}

void CPciWindow::WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value)
{
    const auto& window = RealWindow();
    if (!window) {
        WriteLegacyConfig(address - PRODUCT_PCI_WINDOW_BASE, width, value);
        return;
    }
    if (const std::optional<UINT64> real = TranslatePciWindowAddress(*window, address)) {
        MachineMmioWrite(*real, width, value);
    }
}
