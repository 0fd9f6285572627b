#include <gtest/gtest.h>

#include <vector>

#include "post/boot/legacy_groups.h"

using BYTES = std::vector<UINT8>;

TEST(LegacyGroups, ReadsEveryGroupAndWritesThemBack)
{
    // Hard disks 3, 5 (disabled) and 7; then one floppy, index 1.
    const BYTES value = {0x02, 0,    0,    0, 0x08, 0, 0x03, 0x00, 0x05, 0xFF,
                         0x07, 0x00, 0x01, 0, 0,    0, 0x04, 0,    0x01, 0x00};
    const auto groups = ReadLegacyGroups(value, 8);
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0].BbsType, 2u);
    EXPECT_EQ((*groups)[0].Entries, (std::vector<UINT16>{0x0003, 0xFF05, 0x0007}));
    EXPECT_EQ((*groups)[1].Offset, 12u);
    BYTES written = LegacyGroupBytes((*groups)[0]);
    const BYTES second = LegacyGroupBytes((*groups)[1]);
    written.insert(written.end(), second.begin(), second.end());
    EXPECT_EQ(written, value);
}

TEST(LegacyGroups, RefusesDamagedGroups)
{
    struct CASE {
        const char* What;
        BYTES Value;
        size_t Offset;
    };
    const CASE cases[] = {
        {"length past the end", {0x02, 0, 0, 0, 0x0A, 0, 0x03, 0x00}, 0},
        {"length below 2", {0x02, 0, 0, 0, 0x00, 0, 0x03, 0x00}, 0},
        {"odd length", {0x02, 0, 0, 0, 0x03, 0, 0x03, 0x00}, 0},
        {"header cut short", {0x02, 0, 0, 0, 0x02}, 0},
        {"BBS index past the table", {0x02, 0, 0, 0, 0x04, 0, 0x09, 0x00}, 0},
        {"offset past the end", {0x02, 0, 0, 0, 0x02, 0}, 7},
    };
    for (const CASE& c : cases) {
        EXPECT_FALSE(ReadLegacyGroupAt(c.Value, c.Offset, 8)) << c.What;
        if (c.Offset == 0) {
            EXPECT_FALSE(ReadLegacyGroups(c.Value, 8)) << c.What;
        }
    }
    // A group of no devices is well formed.
    EXPECT_TRUE(ReadLegacyGroupAt(BYTES{0x02, 0, 0, 0, 0x02, 0}, 0, 8));
}
