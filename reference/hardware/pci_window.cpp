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
