#include "update/net/update_index.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/update/trace_capture.h"

namespace {

std::string Release(const char* version, const char* date, const char* path, const char* end = "\r\n")
{
    return std::string("<version>\t") + version + end + "<release-date>  " + date + end + "<path>" + path + end;
}

UPDATE_INDEX Parse(const std::string& text)
{
    UPDATE_INDEX index;
    AnalyzeIdx(std::span<const char>(text.data(), text.size()), index);
    return index;
}

class UpdateIndexTest : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
};

TEST_F(UpdateIndexTest, TheSummaryIsTheNewestReleaseWithAllItsFields)
{
    const UPDATE_INDEX index =
        Parse(Release("5603", "01/02/2019", "/pub/fw/A5603.zip") + Release("5801", "14/07/2020", "/pub/fw/B5801.zip") +
              Release("5702", "03/03/2020", "/pub/old/C5702.zip"));
    ASSERT_EQ(index.Count, 3);
    const UPDATE_INDEX_ENTRY& summary = index.Entries[0];
    EXPECT_EQ(summary.Version, 5801u);
    EXPECT_EQ(summary.RomName, u"B5801.zip");
    EXPECT_EQ(summary.RomPath, u"/pub/fw");
    EXPECT_EQ(summary.Day, 14);
    EXPECT_EQ(summary.Month, 7);
    EXPECT_EQ(summary.Year, 20);
    EXPECT_EQ(index.Entries[2].Version, 5702u);
    EXPECT_EQ(index.Entries[2].RomPath, u"/pub/old");
}

TEST_F(UpdateIndexTest, PathsSplitAtTheLastSeparatorOfTheirKind)
{
    struct CASE {
        const char* Line;
        const char* End;
        const char16_t* Folder;
        const char16_t* Name;
    };
    const CASE cases[] = {
        {"/pub/fw/NAME.zip", "\r\n", u"/pub/fw", u"NAME.zip"},
        {"/pub/fw/NAME.zip", "\n", u"/pub/fw", u"NAME.zip"}, // only a carriage return is cut
        {" \\fw\\x\\NAME.zip", "\r\n", u"\\fw\\x", u"NAME.zip"},
        {"\\fw/a\\NAME.zip", "\n", u"\\fw/a", u"NAME.zip"},
        {"/NAME.zip", "", u"", u"NAME.zip"}, // the text ends without a line end
    };
    const CTraceCapture trace;
    for (const CASE& c : cases) {
        const UPDATE_INDEX index = Parse(Release("6000", "1/1/2021", c.Line, c.End));
        ASSERT_EQ(index.Count, 1) << c.Line;
        EXPECT_TRUE(index.Entries[0].HasPath) << c.Line;
        EXPECT_EQ(index.Entries[0].RomPath, c.Folder) << c.Line;
        EXPECT_EQ(index.Entries[0].RomName, c.Name) << c.Line;
    }
    EXPECT_NE(trace.All().find("Rom path is /pub/fw\nRom name is NAME.zip\n"), std::string::npos);
}

TEST_F(UpdateIndexTest, AReleaseWithoutAUsablePathIsNeverOffered)
{
    // The newest release has no separator, the next an empty name: the older one is offered.
    const UPDATE_INDEX index = Parse(Release("5900", "1/1/2021", "nothing") + Release("5850", "1/1/2021", "/fw/") +
                                     Release("5700", "1/1/2020", "/fw/OLD.zip"));
    EXPECT_EQ(index.Count, 3);
    EXPECT_EQ(index.Entries[0].Version, 5700u);
    EXPECT_EQ(index.Entries[0].RomName, u"OLD.zip");

    const UPDATE_INDEX none = Parse(Release("5900", "1/1/2021", "nothing"));
    EXPECT_EQ(none.Entries[0].Version, UPDATE_INDEX_BASE_VERSION);
    EXPECT_FALSE(none.Entries[0].HasPath);
}

TEST_F(UpdateIndexTest, DatesWithMissingSeparatorsKeepZeros)
{
    struct CASE {
        const char* Date;
        UINT8 Day, Month, Year;
    };
    const CASE cases[] = {{"14072020", 0, 0, 0}, {"14/07", 14, 0, 0}, {"9/12/2255", 9, 12, 255}, {"1/2/2000", 1, 2, 0}};
    for (const CASE& c : cases) {
        const UPDATE_INDEX index = Parse(Release("6000", c.Date, "/a/B.zip"));
        ASSERT_EQ(index.Count, 1);
        EXPECT_EQ(index.Entries[0].Day, c.Day) << c.Date;
        EXPECT_EQ(index.Entries[0].Month, c.Month) << c.Date;
        EXPECT_EQ(index.Entries[0].Year, c.Year) << c.Date;
    }
}

TEST_F(UpdateIndexTest, AMissingTagEndsTheWalkAndIsTraced)
{
    const CTraceCapture trace;
    const UPDATE_INDEX index = Parse(Release("5603", "1/1/2019", "/a/A.zip") + "<version>9999\r\n<path>/b/B.zip\r\n");
    EXPECT_EQ(index.Count, 1);
    EXPECT_EQ(index.Entries[0].Version, 5603u);
    EXPECT_NE(trace.All().find("can't find <release-date>"), std::string::npos);

    const UPDATE_INDEX empty = Parse("");
    EXPECT_EQ(empty.Count, 0);
    EXPECT_EQ(empty.Entries[0].Version, UPDATE_INDEX_BASE_VERSION);
}

TEST_F(UpdateIndexTest, ReadsAtMostTwentyReleasesAndNothingPastTheLength)
{
    std::string text;
    for (int i = 0; i < 21; ++i) {
        text += Release(std::to_string(5000 + i).c_str(), "1/1/2020", "/a/F.zip");
    }
    EXPECT_EQ(Parse(text).Count, UPDATE_INDEX_MAX_ENTRIES);
    EXPECT_EQ(Parse(text).Entries[0].Version, 5019u);

    // A tag cut by the end of the body is not found, whatever lies beyond it in memory.
    const std::string cut = Release("5603", "1/1/2019", "/a/A.zip") + "<version>6000\r\n<release-date>1/1/2022\r\n<pa";
    UPDATE_INDEX index;
    const std::string withTail = cut + "th>/b/NEW.zip\r\n";
    AnalyzeIdx(std::span<const char>(withTail.data(), cut.size()), index);
    EXPECT_EQ(index.Count, 1);
    EXPECT_EQ(index.Entries[0].RomName, u"A.zip");
}

} // namespace
