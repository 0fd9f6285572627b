// The front page's stored panel order, which the OS may write too, and the look of a boot row by
// the first node of its option's path.
#include <gtest/gtest.h>

#include <vector>

#include "gui/pages/board/front_page.h"
#include "post/boot/boot_options.h"

namespace {

using BYTES = std::vector<UINT8>;
using ORDER = std::vector<UINT16>;
const ORDER TEMPLATE_ORDER = {5, 6, 7, 8, 9};

TEST(FrontPageTest, OnlyAWholePermutationOfThePanelsIsTaken)
{
    struct CASE {
        const char* Name;
        BYTES Stored;
        ORDER Expected;
    };
    const CASE cases[] = {
        {"none", {}, TEMPLATE_ORDER},
        {"reversed", {9, 0, 8, 0, 7, 0, 6, 0, 5, 0}, {9, 8, 7, 6, 5}},
        {"a panel twice", {6, 0, 0, 0, 6, 0, 7, 0, 8, 0}, TEMPLATE_ORDER},
        {"a row that is no panel", {0, 0, 6, 0, 7, 0, 8, 0, 9, 0}, TEMPLATE_ORDER},
        {"short", {9, 0, 8, 0, 7, 0}, TEMPLATE_ORDER},
        {"long", {9, 0, 8, 0, 7, 0, 6, 0, 5, 0, 4, 0}, TEMPLATE_ORDER},
        {"odd length", {9, 0, 8, 0, 7, 0, 6, 0, 5}, TEMPLATE_ORDER},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(PanelOrderFromBytes(c.Stored), c.Expected) << c.Name;
    }
}

BOOT_OPTION Option(UINT16 number, BYTES path)
{
    BOOT_OPTION option{};
    option.Number = number;
    option.Attributes = 1;
    option.FilePaths = std::move(path);
    return option;
}

TEST(FrontPageTest, TheRowLookFollowsTheFirstNodeOfThePath)
{
    gBootOptions = {
        Option(1, {5, 1, 8, 0, 5, 0, 0, 0}),  // legacy USB
        Option(2, {5, 1, 8, 0, 1, 0, 0, 0}),  // legacy floppy
        Option(3, {5, 1, 8, 0, 3, 0, 0, 0}),  // legacy CD
        Option(4, {5, 1, 8, 0, 7, 0, 0, 0}),  // legacy, another device
        Option(5, {4, 2, 24, 0, 0, 0, 0, 0}), // CD-ROM media, though short: no read past it
        Option(6, {2, 1, 12, 0, 0, 0, 0, 0}), // PCI
        Option(7, {5, 1, 2, 0, 5, 0}),        // a node length under 4
        Option(8, {}),                        // no path
        Option(9, {5, 1, 4, 0}),              // a BBS node too short for its type
    };
    const std::pair<UINT16, UINT32> expected[] = {{1, 5}, {2, 1}, {3, 3}, {4, 2}, {5, 2},
                                                  {6, 2}, {7, 2}, {8, 2}, {9, 2}, {0x77, 2}};
    for (const auto& [number, iconClass] : expected) {
        EXPECT_EQ(GetBootOptionIconClass(number), iconClass) << "option " << number;
    }
    gBootOptions.clear();
}

} // namespace
