// The product reads PCI configuration space through a memory-mapped window at 0xF8000000, the
// address of the boards it was written for. QEMU puts its window elsewhere and says where in
// the ACPI MCFG table; the board moves each access into that window.
#pragma once

#include <optional>
#include <span>

#include "reference/hardware/hardware_model.h"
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

// The product's window as a part of the board's machine. The real window is looked up on the
// first access; without an MCFG table the first 256 bytes of each function are still reached
// through the legacy configuration ports, and the extended space reads as absent.
class CPciWindow final : public CHardwareModel {
public:
    bool ClaimsMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) const override
    {
        (void)width;
        return IsInProductPciWindow(address);
    }
    UINT64 ReadMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width) override;
    void WriteMmio(UINT64 address, HARDWARE_ACCESS_WIDTH width, UINT64 value) override;

private:
    const std::optional<PCI_CONFIG_WINDOW>& RealWindow();

    std::optional<PCI_CONFIG_WINDOW> mWindow;
    bool mWindowKnown = false;
};
