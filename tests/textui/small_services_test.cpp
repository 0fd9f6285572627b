#include "engine/setup_data/setup_data.h"
#include "tests/textui/text_screen_fixture.h"
#include "textui/services/boot_flow_services.h"
#include "textui/services/firmware_info_strings.h"
#include "textui/upcalls.h"

#include <cstring>

extern std::vector<PAGE_RECORD> gFakePages;
extern bool gFakeVersionRecord;
extern void* gFakeHobList;

namespace {

using CSmallServicesTest = CTextScreenTest;

TEST_F(CSmallServicesTest, DayOfWeekFollowsTheCalendar)
{
    struct CASE {
        UINT16 Year;
        UINT8 Month;
        UINT8 Day;
        INT64 Weekday;
    } cases[] = {
        {1970, 1, 1, 4}, {2020, 2, 29, 6}, {2021, 3, 1, 1}, {2000, 1, 1, 6}, {1, 1, 1, 1},
    };
    for (const CASE& c : cases) {
        EFI_TIME time{};
        time.Year = c.Year;
        time.Month = c.Month;
        time.Day = c.Day;
        EXPECT_EQ(GetDayOfWeek(&time), c.Weekday) << c.Year << "-" << int(c.Month) << "-" << int(c.Day);
    }
}

TEST_F(CSmallServicesTest, VersionLinesFallBackWithoutAVersionRecord)
{
    gFakeEngine.Strings[3] = u"Setup Utility - Copyright (C) %04x";
    gFakeEngine.Strings[4] = u"Version %x.%02x.%04x. Copyright (C) %04x";
    UpdateFirmwareInfoStrings();
    EXPECT_EQ(gFakeEngine.Strings[4], u"Version 2.17.1246. Copyright (C) 2020");
    EXPECT_EQ(gFakeEngine.Strings[3], u"Setup Utility - Copyright (C) 2020");

    gFakeVersionRecord = true;
    gFakeEngine.Strings[4] = u"Version %x.%02x.%04x. Copyright (C) %04x";
    UpdateFirmwareInfoStrings();
    EXPECT_EQ(gFakeEngine.Strings[4], u"Version 5.01.0007");
}

TEST_F(CSmallServicesTest, ABootFlowRequestPicksThePageOfItsClassAndForm)
{
    FORMSET_GUID_ENTRY formsets[2] = {};
    formsets[1].Class = 1;
    gSetupData.FormsetEntries = formsets;
    UINT8 table[4] = {};
    gSetupData.PageTable = table;
    gFakePages.resize(3);
    gFakePages[0].FormsetIndex = 0;
    gFakePages[1].FormsetIndex = 1;
    gFakePages[1].FormId = 10003;
    gFakePages[2].FormsetIndex = 1;
    gFakePages[2].FormId = 10004;
    BOOT_FLOW_PAGE_REQUEST request{0, 1, 0, 10004};
    FindPageByClass(&request);
    EXPECT_EQ(gEnterSetupRequested, 1);
    EXPECT_EQ(gBootFlowPageIndex, 2u);

    gEnterSetupRequested = 0;
    BOOT_FLOW_PAGE_REQUEST missing{0, 7, 0, 10004};
    FindPageByClass(&missing);
    EXPECT_EQ(gEnterSetupRequested, 0);
}

bool gResetCalled = false;
void EFIAPI RecordReset(EFI_RESET_TYPE, EFI_STATUS, UINTN, void*)
{
    gResetCalled = true;
}

TEST_F(CSmallServicesTest, OnlyTheFlashUpdateBootModeResetsInsteadOfBooting)
{
    mFirmware->RuntimeServices.ResetSystem = RecordReset;
    EXPECT_EQ(ResetOnFlashUpdateBootMode(), EFI_SUCCESS);
    EXPECT_FALSE(gResetCalled);

    UINT8 handoff[16] = {0x01, 0x00, 16, 0};
    handoff[12] = 0x11;
    gFakeHobList = handoff;
    EXPECT_EQ(ResetOnFlashUpdateBootMode(), EFI_SUCCESS);
    EXPECT_FALSE(gResetCalled);
    handoff[12] = 0x12;
    EXPECT_EQ(ResetOnFlashUpdateBootMode(), EFI_SUCCESS);
    EXPECT_TRUE(gResetCalled);
}

} // namespace
