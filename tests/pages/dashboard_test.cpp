// The simple mode's rules that stand apart from the screen: the boot order the dashboard stores and
// the tuning arrows.
#include <gtest/gtest.h>

#include <vector>

#include "board/fan/fan_control.h"
#include "gui/pages/board/dashboard.h"
#include "gui/pages/board/dashboard_fans.h"

namespace {

using ORDER = std::vector<UINT16>;

// One merge to check: Old is the order already stored, Shown the part of it that the list
// displays, and NewShown that part after the user moved entries.
struct MERGE_CASE {
    const char* Name;
    ORDER Old;
    ORDER Shown;
    ORDER NewShown;
    ORDER Expected; // empty: nothing is stored
};

// A merge fills the places of the shown numbers with the new sequence. For "hidden kept in place",
// 1, 2 and 3 stand at places 0, 2 and 4, so 3, 1, 2 go there and 9 and 8 stay, giving 3, 9, 1, 8,
// 2. A sequence that would lose, repeat or invent a number gives an empty result.
TEST(DashboardBootOrderTest, StoresOnlyAPermutationOfTheOldOrder)
{
    const MERGE_CASE cases[] = {
        {"two swapped", {1, 2, 3}, {1, 2, 3}, {2, 1, 3}, {2, 1, 3}},
        // Hidden or disabled options keep their places between the shown ones.
        {"hidden kept in place", {1, 9, 2, 8, 3}, {1, 2, 3}, {3, 1, 2}, {3, 9, 1, 8, 2}},
        {"unchanged", {4, 5}, {4, 5}, {4, 5}, {4, 5}},
        {"an entry twice", {1, 2, 3}, {1, 2, 3}, {1, 1, 3}, {}},
        {"an entry not shown", {1, 2, 3}, {1, 2}, {1, 3}, {}},
        {"shorter order", {1, 2, 3}, {1, 2, 3}, {2, 1}, {}},
        {"shown entry gone from the old order", {1, 3}, {1, 2}, {2, 1}, {}},
        {"numbers repeated in the old order", {1, 1, 2}, {1, 1, 2}, {2, 1, 1}, {2, 1, 1}},
        {"nothing shown", {7, 8}, {}, {}, {7, 8}},
    };
    for (const MERGE_CASE& c : cases) {
        EXPECT_EQ(MergeShownOrder(c.Old, c.Shown, c.NewShown), c.Expected) << c.Name;
    }
}

TEST(DashboardBootOrderTest, TwelveOptionsWithSomeHidden)
{
    ORDER old;
    for (UINT16 i = 0; i < 12; ++i) {
        old.push_back(i);
    }
    const ORDER shown = {0, 2, 4, 6, 8, 10};
    const ORDER dragged = {10, 8, 6, 4, 2, 0};
    const ORDER merged = MergeShownOrder(old, shown, dragged);
    EXPECT_TRUE(std::is_permutation(merged.begin(), merged.end(), old.begin(), old.end()));
    // The even places take 10, 8, 6, 4, 2, 0 in turn, while each odd number still stands at its
    // own index.
    EXPECT_EQ(merged, (ORDER{10, 1, 8, 3, 6, 5, 4, 7, 2, 9, 0, 11}));
}

struct TUNING_CASE {
    const char* Name;
    UINT8 Kind;
    UINT8 Flag;
    bool Family08;
    ORDER Next;     // from mode 0: the modes Next walks through
    ORDER Previous; // from mode 0: the modes Previous walks through
};

// Feeds each mode into the next step and records the three results without the start. Three steps
// bring a ring of three modes back to where it began: from 0 forward, 1, 2, 0.
ORDER Walk(UINT8 start, const TUNING_RULES& rules, bool forward)
{
    ORDER walk;
    UINT8 mode = start;
    for (int i = 0; i < 3; ++i) {
        mode = forward ? NextTuningMode(mode, rules) : PreviousTuningMode(mode, rules);
        walk.push_back(mode);
    }
    return walk;
}

TEST(DashboardTuningTest, ArrowsFollowTheProcessorKind)
{
    const TUNING_CASE cases[] = {
        {"plain", 0, 0, false, {1, 2, 0}, {2, 1, 0}},
        {"family check skips the first mode", 0, 0, true, {2, 1, 2}, {2, 1, 2}},
        {"restricted kind stays on one mode", 3, 0, false, {1, 1, 1}, {1, 1, 1}},
        {"older kind with its flag", 1, 1, false, {1, 0, 1}, {1, 0, 1}},
        {"older kind without its flag", 1, 0, false, {1, 2, 0}, {2, 1, 0}},
    };
    for (const TUNING_CASE& c : cases) {
        const TUNING_RULES rules = TuningRulesFor(c.Kind, c.Flag, c.Family08, 4);
        // Mode 0 is not offered under the family check or to kind 3, so those walks begin on mode
        // 1: the family case then goes 2, 1, 2.
        const UINT8 start = c.Family08 || c.Kind == 3 ? 1 : 0;
        EXPECT_EQ(Walk(start, rules, true), c.Next) << c.Name;
        EXPECT_EQ(Walk(start, rules, false), c.Previous) << c.Name;
    }
}

// Capabilities 1 and 2 give one profile each and 3 gives both, with the disabled entry last. A
// current value that matches no offered profile selects that last entry: capability 3 with 0xFF
// gives index 2.
TEST(DashboardMemoryProfileTest, OptionsByCapabilityAndTheCurrentProfile)
{
    constexpr EFI_STRING_ID FIRST = 408;
    constexpr EFI_STRING_ID SECOND = 409;
    constexpr EFI_STRING_ID DISABLED = 411;
    struct CASE {
        const char* Name;
        UINT8 Capability;
        UINT8 Current;
        bool ShowDisabled;
        std::vector<EFI_STRING_ID> Texts;
        // This is a position in Texts, not a profile number.
        UINT16 Index;
    };
    const CASE cases[] = {
        {"no profiles", 0, 0, false, {DISABLED}, 0},
        {"one profile, chosen", 1, 0, false, {FIRST, DISABLED}, 0},
        {"one profile, shown disabled", 1, 0, true, {FIRST, DISABLED}, 1},
        {"the second profile alone", 2, 0xFF, false, {SECOND, DISABLED}, 1},
        {"two profiles, none chosen yet", 3, 0xFF, false, {FIRST, SECOND, DISABLED}, 2},
        {"two profiles, the second", 3, 1, false, {FIRST, SECOND, DISABLED}, 1},
        {"a profile byte beyond the options", 2, 5, false, {SECOND, DISABLED}, 1},
        {"a capability without options", 7, 1, false, {DISABLED}, 0},
    };
    for (const CASE& c : cases) {
        const MEMORY_PROFILE_CHOICE choice = MemoryProfileFor(c.Capability, c.Current, c.ShowDisabled);
        EXPECT_EQ(choice.Texts, c.Texts) << c.Name;
        EXPECT_EQ(choice.Index, c.Index) << c.Name;
        EXPECT_EQ(choice.DisabledIndex, c.Texts.size() - 1) << c.Name;
    }
}

TEST(DashboardFanGraphTest, EachProfileIsDrawnWithTheCurveItPrograms)
{
    // The fan table is global, so it is copied here and put back at the end. The checks between
    // are EXPECTs, which let a failing run still reach that last line.
    const FAN_CURVE_TABLE saved = gFanTables[0];
    FAN_CURVE_TABLE& table = gFanTables[0];
    // Every curve of the table starts at a temperature of its own.
    for (UINT32 preset = 0; preset < FAN_PRESET_CURVES; ++preset) {
        // The presets start at 10, 11, 12 and so on, and the manual curve at 20, so the first
        // temperature tells which curve was read.
        table.Presets[preset].Temperature[0] = 10 + preset;
    }
    table.Manual.Temperature[0] = 20;
    table.Profile = 7; // a stored word that names no profile
    const DASHBOARD_FAN_CURVES curves = ReadCpuFanCurves();
    EXPECT_EQ(curves.Temperature[0][0], 10U);
    EXPECT_EQ(curves.Temperature[1][0], 11U); // "Silent"
    EXPECT_EQ(curves.Temperature[2][0], 12U); // "Turbo"
    EXPECT_EQ(curves.Temperature[3][0], 20U); // "Manual"
    // The unknown stored word 7 is read as profile 0.
    EXPECT_EQ(curves.Profile, 0U);
    gFanTables[0] = saved;
}

} // namespace
