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

TEST(BootOrder, APrioritySlotEditGivesTheWholeNewOrder)
{
    constexpr UINT16 M = 0xFFFF;
    struct CASE {
        const char* What;
        ORDER Before;
        size_t Slot;
        UINT16 Value;
        ORDER Expected;
    };
    const CASE cases[] = {
        {"disabling moves the rest up", {1, 2, 3}, 1, M, {1, 3, M}},
        {"an unlisted option takes the marker", {1, 3, M}, 2, 2, {1, 3, 2}},
        {"a listed option closes up before the marker", {1, 3, M}, 2, 1, {3, 1, M}},
        {"two options swap", {1, 2, 3}, 0, 3, {3, 2, 1}},
        {"the same value changes nothing", {1, 2, 3}, 1, 2, {1, 2, 3}},
        {"a slot outside the order changes nothing", {1, 2}, 5, 3, {1, 2}},
        {"an unknown number replaces the slot", {1, 2}, 0, 9, {9, 2}},
    };
    for (const CASE& c : cases) {
        ORDER order = c.Before;
        EditOrderSlot(order, c.Slot, c.Value, M);
        EXPECT_EQ(order, c.Expected) << c.What;
    }
}
