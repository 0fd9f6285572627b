// The product's PCI window moved into the one that the MCFG table describes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reference/hardware/pci_window.h"

namespace {

struct MCFG_ALLOCATION_BYTES {
    UINT64 Base;
    UINT16 Segment;
    UINT8 StartBus;
    UINT8 EndBus;
    UINT32 Reserved;
};
static_assert(sizeof(MCFG_ALLOCATION_BYTES) == 16);

std::vector<UINT8> McfgTable(const std::vector<MCFG_ALLOCATION_BYTES>& allocations)
{
    std::vector<UINT8> table(44 + 16 * allocations.size(), 0);
    std::memcpy(table.data(), "MCFG", 4);
    const auto length = static_cast<UINT32>(table.size());
    std::memcpy(table.data() + 4, &length, sizeof(length));
    if (!allocations.empty()) {
        std::memcpy(table.data() + 44, allocations.data(), 16 * allocations.size());
    }
    return table;
}

TEST(PciWindow, ReadsTheFirstAllocationOfSegmentZero)
{
    const auto window = ParseMcfgTable(McfgTable({{0xE0000000, 1, 0, 255, 0}, {0xB0000000, 0, 0, 255, 0}}));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->BaseAddress, 0xB0000000u);
    EXPECT_EQ(window->StartBus, 0);
    EXPECT_EQ(window->EndBus, 255);
}

TEST(PciWindow, RejectsDamagedTables)
{
    std::vector<UINT8> longer = McfgTable({{0xB0000000, 0, 0, 255, 0}});
    const UINT32 tooLong = static_cast<UINT32>(longer.size() + 1);
    std::memcpy(longer.data() + 4, &tooLong, sizeof(tooLong));

    std::vector<UINT8> wrongName = McfgTable({{0xB0000000, 0, 0, 255, 0}});
    wrongName[0] = 'X';

    std::vector<std::vector<UINT8>> tables = {
        longer,
        wrongName,
        McfgTable({}),
        McfgTable({{0, 0, 0, 255, 0}}),        // no base address
        McfgTable({{0xB0000000, 0, 9, 3, 0}}), // buses backwards
        McfgTable({{0xB0000000, 0, 0, 255, 0}}),
    };
    // A table cut inside its allocation.
    tables.back().resize(50);
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_FALSE(ParseMcfgTable(tables[i])) << i;
    }
}

TEST(PciWindow, TranslatesByBus)
{
    const PCI_CONFIG_WINDOW window = {.BaseAddress = 0xB0000000, .Segment = 0, .StartBus = 0, .EndBus = 0x1F};
    // Bus 0 device 31 function 0 register 0x08; the last bus of the real window; the first
    // beyond it; and addresses outside the product's window.
    EXPECT_EQ(TranslatePciWindowAddress(window, 0xF80F8008), 0xB00F8008u);
    EXPECT_EQ(TranslatePciWindowAddress(window, 0xF9F00FFC), 0xB1F00FFCu);
    EXPECT_FALSE(TranslatePciWindowAddress(window, 0xFA000000));
    EXPECT_FALSE(TranslatePciWindowAddress(window, 0xF7FFFFFC));
    EXPECT_FALSE(TranslatePciWindowAddress(window, 0xFC000000));
    EXPECT_TRUE(IsInProductPciWindow(0xFBFFFFFC));
    EXPECT_FALSE(IsInProductPciWindow(0xFEC00000));
}

} // namespace
