#include "engine/values/control_values.h"

#include "engine/forms/ifr.h"

#include <vector>

#include "engine/variables/variable_cache.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr UINT16 kDateOffset = 20;

class ControlValuesTest : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        // A DATE kept in variable 0 at offset 20.
        mOpcode = {IFR_DATE, UINT8(sizeof(IFR_DATE_TIME_OP)), 0, 0, 0, 0, 1, 0, 1, 0, kDateOffset, 0,
                   0,        IFR_DATE_TIME_STORAGE_NORMAL};
        mControl.ControlType = CONTROL_TYPE_DATE;
        mControl.VariableIndex = VARIABLE_SETUP;
        mControl.Opcode = reinterpret_cast<UINT64>(mOpcode.data());
    }

    void StoreDate(UINT16 year, UINT8 month, UINT8 day)
    {
        const UINT8 date[4] = {UINT8(year), UINT8(year >> 8), month, day};
        ASSERT_EQ(WriteCacheValueSilently(VARIABLE_SETUP, kDateOffset, sizeof(date), date), EFI_SUCCESS);
    }

    EFI_TIME Read()
    {
        EFI_TIME time{};
        EXPECT_EQ(GetDateTimeValue(mTables, mControl, &time), EFI_SUCCESS);
        return time;
    }

    CFormTables mTables;
    CONTROL_RECORD mControl{};
    std::vector<UINT8> mOpcode;
};

TEST_F(ControlValuesTest, OutOfRangeDateFieldsNeverReachTheVariable)
{
    struct CASE {
        UINT8 StoredMonth, StoredDay, Month, Day, ExpectedMonth, ExpectedDay;
    };
    const CASE cases[] = {
        {5, 10, 13, 20, 5, 20},    // month 13: the stored month
        {0xFF, 10, 13, 20, 1, 20}, // nothing valid stored: 1
        {5, 10, 0, 0, 5, 10},      // month and day 0 are out of range too
        {5, 10, 12, 31, 12, 31},
    };
    for (const CASE& c : cases) {
        StoreDate(2020, c.StoredMonth, c.StoredDay);
        EFI_TIME wanted{};
        wanted.Year = 2027;
        wanted.Month = c.Month;
        wanted.Day = c.Day;
        ASSERT_EQ(SetDateTimeValue(mTables, mControl, &wanted), EFI_SUCCESS);
        const EFI_TIME stored = Read();
        EXPECT_EQ(stored.Year, 2027);
        EXPECT_EQ(stored.Month, c.ExpectedMonth) << int(c.Month);
        EXPECT_EQ(stored.Day, c.ExpectedDay) << int(c.Day);
    }
}

TEST_F(ControlValuesTest, ClockDatesGoToTheClockAndNoVariable)
{
    mOpcode.back() = IFR_DATE_TIME_STORAGE_CLOCK;
    StoreDate(2020, 5, 10);
    EFI_TIME now{};
    ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
    now.Year = 2031;
    ASSERT_EQ(SetDateTimeValue(mTables, mControl, &now), EFI_SUCCESS);
    EFI_TIME clock{};
    ASSERT_EQ(gRT->GetTime(&clock, nullptr), EFI_SUCCESS);
    EXPECT_EQ(clock.Year, 2031);
    mOpcode.back() = IFR_DATE_TIME_STORAGE_NORMAL;
    EXPECT_EQ(Read().Year, 2020);
}

TEST_F(ControlValuesTest, WidthsByKind)
{
    EXPECT_EQ(GetControlDataWidth(mControl), 4);
    mControl.ControlType = CONTROL_TYPE_TEXT;
    EXPECT_EQ(GetControlDataWidth(mControl), 2);
    mControl.ControlType = CONTROL_TYPE_SUBMENU;
    EXPECT_EQ(GetControlDataWidth(mControl), 0);
    mControl.VariableIndex = VARIABLE_ENGINE_SETTINGS;
    EXPECT_TRUE(IsPasswordEncoded(mControl));
    mControl.VariableIndex = 60;
    EXPECT_FALSE(IsPasswordEncoded(mControl));
}

} // namespace
