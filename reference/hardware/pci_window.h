// The product reads PCI configuration space through a memory-mapped window at 0xF8000000, the
// address of the boards it was written for. QEMU puts its window elsewhere and says where in
// the ACPI MCFG table; the board moves each access into that window.
#pragma once

#include <optional>
#include <span>

#include "uefi.h"

inline constexpr UINT64 PRODUCT_PCI_WINDOW_BASE = 0xF8000000;
inline constexpr UINT64 PCI_WINDOW_BUS_SPAN = 1ULL << 20; // 32 devices x 8 functions x 4 KiB
// 64 buses: the window ends at 0xFC000000, below the interrupt controllers.
inline constexpr UINT32 PRODUCT_PCI_WINDOW_BUSES = 64;
inline constexpr UINT64 PRODUCT_PCI_WINDOW_SIZE = PRODUCT_PCI_WINDOW_BUSES * PCI_WINDOW_BUS_SPAN;

// One MCFG allocation: the window of one segment's range of buses.
struct PCI_CONFIG_WINDOW {
    UINT64 BaseAddress; // the address of bus 0 in this window
    UINT16 Segment;
    UINT8 StartBus;
    UINT8 EndBus;
};

// The first allocation of segment 0 in an MCFG table, or nothing when the table is damaged or
// has none.
[[nodiscard]] std::optional<PCI_CONFIG_WINDOW> ParseMcfgTable(std::span<const UINT8> table);

// The MCFG table of the firmware's ACPI tables, found through the system table.
[[nodiscard]] std::optional<PCI_CONFIG_WINDOW> FindMcfgWindow();

[[nodiscard]] constexpr bool IsInProductPciWindow(UINT64 address)
{
    return address >= PRODUCT_PCI_WINDOW_BASE && address - PRODUCT_PCI_WINDOW_BASE < PRODUCT_PCI_WINDOW_SIZE;
}

// The address in the real window of an address in the product's window, or nothing when its
// bus lies outside the real window.
[[nodiscard]] std::optional<UINT64> TranslatePciWindowAddress(const PCI_CONFIG_WINDOW& window, UINT64 address);
