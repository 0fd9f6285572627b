#include <gtest/gtest.h>

#include <vector>

#include "post/boot/boot_order.h"

using ORDER = std::vector<UINT16>;

TEST(BootOrder, NormalFormListsEveryOptionOnce)
{
    struct CASE {
        const char* What;
        ORDER Stored;
        std::vector<ORDER_OPTION> Options;
        ORDER Expected;
    };
    const CASE cases[] = {
        {"inactive entries move back", {3, 1}, {{1, true}, {2, true}, {3, false}}, {1, 2, 3}},
        {"stored order wins among active ones", {3, 1}, {{1, true}, {2, true}, {3, true}}, {3, 1, 2}},
        {"duplicates and unknown numbers drop", {1, 9, 1, 2}, {{1, true}, {2, true}}, {1, 2}},
        {"missing order", {}, {{5, false}, {4, true}}, {4, 5}},
        {"no options", {1, 2}, {}, {}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(NormaliseLoadOrder(c.Stored, c.Options), c.Expected) << c.What;
    }
}

TEST(BootOrder, TheBootRunEndsAtTheFirstInactiveOrMissingEntry)
{
    const std::vector<ORDER_OPTION> options = {{1, true}, {2, false}, {3, true}};
    EXPECT_EQ(LeadingActiveRun(ORDER{1, 2, 3}, options), (ORDER{1}));
    EXPECT_EQ(LeadingActiveRun(ORDER{3, 1, 7, 2}, options), (ORDER{3, 1}));
    EXPECT_EQ(LeadingActiveRun(ORDER{2, 1}, options), ORDER{});
}

TEST(BootOrder, StoredFormIgnoresATrailingOddByte)
{
    const std::vector<UINT8> bytes = {0x01, 0x00, 0x34, 0x12, 0x77};
    EXPECT_EQ(ReadStoredOrder(bytes), (ORDER{0x0001, 0x1234}));
    const ORDER order{0x0001, 0x1234};
    EXPECT_EQ(StoredOrderBytes(order), (std::vector<UINT8>{0x01, 0x00, 0x34, 0x12}));
}

TEST(BootOrder, TheDisabledMarkerIsTheHighestUnusedNumber)
{
    EXPECT_EQ(FindUnusedOptionNumber(std::vector<ORDER_OPTION>{{1, true}}), 0xFFFF);
    EXPECT_EQ(FindUnusedOptionNumber(std::vector<ORDER_OPTION>{{0xFFFF, true}, {0xFFFE, false}}), 0xFFFD);
}
