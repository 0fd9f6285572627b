// The mode exchange that puts 1024 x 768 first among the 1024-wide modes.
#include <gtest/gtest.h>

#include <vector>

#include "reference/console/display_modes.h"

namespace {

struct SWAP_CASE {
    const char* what;
    std::vector<DISPLAY_MODE_SIZE> modes;
    std::optional<UINT32> firstWide;
    std::optional<UINT32> preferred;
};

TEST(DisplayModes, FindsTheExchange)
{
    const SWAP_CASE cases[] = {
        {"the display's list", {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}, {1280, 1024}}, 2, 3},
        {"two modes between", {{1024, 600}, {1024, 576}, {1280, 720}, {1024, 768}}, 0, 3},
        {"already first", {{800, 600}, {1024, 768}, {1024, 600}}, std::nullopt, std::nullopt},
        {"no 1024 x 768", {{1024, 600}, {1280, 800}}, std::nullopt, std::nullopt},
        {"no modes", {}, std::nullopt, std::nullopt},
    };
    for (const SWAP_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const auto swap = FindDisplayModeSwap(c.modes);
        ASSERT_EQ(swap.has_value(), c.firstWide.has_value());
        if (swap) {
            EXPECT_EQ(swap->FirstWide, *c.firstWide);
            EXPECT_EQ(swap->Preferred, *c.preferred);
        }
    }
}

TEST(DisplayModes, TheExchangeIsItsOwnInverse)
{
    const DISPLAY_MODE_SWAP swap = {.FirstWide = 2, .Preferred = 5};
    for (UINT32 mode = 0; mode < 8; ++mode) {
        EXPECT_EQ(SwapModeNumber(swap, SwapModeNumber(swap, mode)), mode);
    }
    EXPECT_EQ(SwapModeNumber(swap, 2), 5u);
    EXPECT_EQ(SwapModeNumber(swap, 5), 2u);
    EXPECT_EQ(SwapModeNumber(swap, 3), 3u);
}

} // namespace
