// The overview's board data: values and their texts, marks outside the safe ranges, memory
// slots, and the tuning mode.
#include <array>

#include "board/info/board_info.h"
#include "engine/library/pool.h"
#include "tests/board/board_fixture.h"
#include "vendor/board_sensors.h"

namespace {

constexpr const CHAR16* MARK = u"\x1b[;42;m";

// Readings a test sets: the sensors, the clocks, one rail and the processor's name.
struct FAKE_READINGS {
    std::array<INT32, 3000> Sensor{};
    std::string CpuName = "Test Processor";
    UINT64 DramMillivolts = 1200;
};
FAKE_READINGS gReadings;

INT32 EFIAPI FakeSensor(UINT16 id)
{
    return gReadings.Sensor[id];
}
SENSOR_READ_PROTOCOL gFakeSensors = {FakeSensor, FakeSensor, FakeSensor};
BOARD_CLOCKS_PROTOCOL gFakeClocks = {3700, 1000, 37000, 3200, 16384};

EFI_STATUS EFIAPI FakeCpuName(CHAR8* buffer, UINTN* size)
{
    const UINTN needed = gReadings.CpuName.size() + 1;
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, gReadings.CpuName.c_str(), needed);
    return EFI_SUCCESS;
}
CPU_NAME_PROTOCOL gFakeCpuName = {FakeCpuName};

EFI_STATUS EFIAPI FakeDramRail(UINT64* millivolts)
{
    *millivolts = gReadings.DramMillivolts;
    return EFI_SUCCESS;
}
VOLTAGE_RAIL_PROTOCOL gFakeDramRail = {FakeDramRail};

class CBoardInfo : public CBoardFixture {
protected:
    void InstallFakes()
    {
        gReadings = {};
        mFirmware.Protocols().Add(nullptr, SENSOR_READ_PROTOCOL_GUID, &gFakeSensors);
        mFirmware.Protocols().Add(nullptr, BOARD_CLOCKS_PROTOCOL_GUID, &gFakeClocks);
        mFirmware.Protocols().Add(nullptr, CPU_NAME_PROTOCOL_GUID, &gFakeCpuName);
        mFirmware.Protocols().Add(nullptr, RAIL_DRAM_GUID, &gFakeDramRail);
    }

    std::u16string Format(UINTN item, UINT64* raw = nullptr)
    {
        CHAR16* text = nullptr;
        EXPECT_EQ(FormatBoardInfo(item, &text, raw), EFI_SUCCESS);
        std::u16string result = Text(text);
        (void)FreeAndClear(&text);
        return result;
    }
};

TEST_F(CBoardInfo, ShowsTheReferenceMachine)
{
    StartReferenceMachine();
    EXPECT_EQ(Format(BoardInfoModel), u"VORNI M900K-L    BIOS Ver. 5602");
    EXPECT_EQ(Format(BoardInfoMemory), u"16384 MB (DDR4 3200MHz)");
    EXPECT_EQ(Format(BoardInfoCpuClock), u"3700 MHz");
    EXPECT_EQ(Format(BoardInfoReferenceClock), u"100.0 MHz");
    EXPECT_EQ(Format(BoardInfoMultiplier), u"37x");
    EXPECT_EQ(Format(BoardInfoDramVoltage), u"1.350 V");
    EXPECT_EQ(Format(BoardInfoUnmeasured), u"0.000 V");
    // The long name breaks at its last blank within the first 38 characters.
    EXPECT_EQ(Format(BoardInfoCpuName), u"VX-8 2740X Eight-Core Processor with\nRadiant Graphics");
    EXPECT_EQ(Format(BoardInfoSpareFan), u"\x1b[;37;mN/A");
    EXPECT_EQ(Format(99), u"(null)");

    CHAR16* slot = nullptr;
    ListDimmSlots(0, &slot);
    EXPECT_EQ(Text(slot), u"\x1b[;37;mDIMM_A1: \x1b[;45;mKorvel 16384MB 3200MHz");
    CHAR16* kept = slot;
    ListDimmSlots(1, &slot);
    EXPECT_EQ(slot, kept);
    (void)FreeAndClear(&slot);
    ListDimmSlots(1, &slot);
    EXPECT_EQ(Text(slot), u"\x1b[;37;mDIMM_B1: \x1b[;45;mN/A");
    (void)FreeAndClear(&slot);
    ListDimmSlots(2, &slot);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(CBoardInfo, MarksReadingsOutsideTheirRange)
{
    InstallFakes();
    const struct {
        UINTN Item;
        UINT16 Sensor;
        INT32 Reading;
        std::u16string Text;
    } cases[] = {
        {BoardInfoCoreVoltage, SensorCpuCoreVoltage, 1630, u"1.630 V"},
        {BoardInfoCoreVoltage, SensorCpuCoreVoltage, 1631, std::u16string(MARK) + u"1.631 V"},
        {BoardInfo3v3Rail, Sensor3v3Rail, 2970, u"2.970 V"},
        {BoardInfo3v3Rail, Sensor3v3Rail, 3630, u"3.630 V"},
        {BoardInfo3v3Rail, Sensor3v3Rail, 2969, std::u16string(MARK) + u"2.969 V"},
        {BoardInfo3v3Rail, Sensor3v3Rail, 3631, std::u16string(MARK) + u"3.631 V"},
        {BoardInfo5vRail, Sensor5vRail, 4499, std::u16string(MARK) + u"4.499 V"},
        {BoardInfo12vRail, Sensor12vRail, 12000, u"12.000 V"},
        {BoardInfoCpuTemperature, SensorCpuTemperature, 849, u"84\u00B0C"},
        {BoardInfoCpuTemperature, SensorCpuTemperature, 850, std::u16string(MARK) + u"85\u00B0C"},
        {BoardInfoBoardTemperature, SensorBoardTemperature, 600, std::u16string(MARK) + u"60\u00B0C"},
        // Below zero is cold, not huge.
        {BoardInfoBoardTemperature, SensorBoardTemperature, -50, u"-5\u00B0C"},
    };
    for (const auto& c : cases) {
        gReadings.Sensor[c.Sensor] = c.Reading;
        EXPECT_EQ(Format(c.Item), c.Text) << c.Reading;
    }
    gReadings.DramMillivolts = 2001;
    EXPECT_EQ(Format(BoardInfoDramVoltage), std::u16string(MARK) + u"2.001 V");
}

TEST_F(CBoardInfo, FanSpeedsAgainstTheirLowerLimit)
{
    InstallFakes();
    const struct {
        UINT8 Limit;
        INT32 Rpm;
        std::u16string Text;
    } cases[] = {
        {5, 0, u"\x1b[;37;mN/A"},
        {0, 50, u"50 RPM"},
        {5, 600, std::u16string(MARK) + u"600 RPM"},
        {5, 601, u"601 RPM"},
    };
    for (const auto& c : cases) {
        Bytes(Fan)[DaxFanLowerLimit] = c.Limit;
        gReadings.Sensor[SensorCpuFan] = c.Rpm;
        UINT64 raw = 77;
        EXPECT_EQ(Format(BoardInfoCpuFan, &raw), c.Text);
        EXPECT_EQ(raw, UINT64(c.Rpm));
    }
    // The chassis fan has a limit of its own.
    Bytes(Fan)[DAX_FAN_BLOCK_SIZE + DaxFanLowerLimit] = 9;
    gReadings.Sensor[SensorChassisFan] = 1000;
    EXPECT_EQ(Format(BoardInfoChassisFan), std::u16string(MARK) + u"1000 RPM");
}

TEST_F(CBoardInfo, MultiplierAndProcessorName)
{
    InstallFakes();
    for (const auto& [thousandths, text] : {std::pair<UINT32, std::u16string>{8000, u"8x"},
                                            {8050, u"8.05x"},
                                            {8075, u"8.075x"},
                                            {8250, u"8.25x"},
                                            {8500, u"8.5x"},
                                            {8125, u"8.125x"}}) {
        gFakeClocks.CpuMultiplierThousandths = thousandths;
        EXPECT_EQ(Format(BoardInfoMultiplier), text);
    }
    const std::string thirtySeven = "Thirty Seven Characters In This Name!";
    ASSERT_EQ(thirtySeven.size(), 37u);
    gReadings.CpuName = thirtySeven;
    EXPECT_EQ(Format(BoardInfoCpuName), u"Thirty Seven Characters In This Name!");
    gReadings.CpuName = "ANameWithoutAnyBlankInItsFirst38Characters AtAll";
    EXPECT_EQ(Format(BoardInfoCpuName), u"ANameWithoutAnyBlankInItsFirst38Characters AtAll");
    // An endless name is cut to the text's 80 characters.
    gReadings.CpuName = std::string(200, 'x');
    EXPECT_EQ(Format(BoardInfoCpuName).size(), 80u);
}

TEST_F(CBoardInfo, WithoutSourcesOrSettingsNothingIsMadeUp)
{
    // No measuring protocol at all: zeros and "N/A".
    EXPECT_EQ(Format(BoardInfoCoreVoltage), u"0.000 V");
    EXPECT_EQ(Format(BoardInfoCpuTemperature), u"0\u00B0C");
    EXPECT_EQ(Format(BoardInfoCpuName), u" ");
    EXPECT_EQ(Format(BoardInfoCpuFan), u"\x1b[;37;mN/A");
    CHAR16* slot = nullptr;
    ListDimmSlots(0, &slot);
    EXPECT_EQ(Text(slot), u"\x1b[;37;mDIMM_A1: \x1b[;45;m");
    (void)FreeAndClear(&slot);

    // A fan-settings copy too short for its limits leaves the caller's text alone.
    Shorten(Fan, DAX_FAN_MINIMUM_SIZE - 1);
    CHAR16 kept[] = u"kept";
    CHAR16* text = kept;
    EXPECT_EQ(FormatBoardInfo(BoardInfoModel, &text, nullptr), EFI_SUCCESS);
    EXPECT_EQ(text, kept);
}

TEST_F(CBoardInfo, TuningModePresetsAndFollowsTheAdvancedPages)
{
    UINT8 mode = 9;
    UINT8 choices = 0;
    ASSERT_EQ(GetOcModeSelection(&mode, &choices), EFI_SUCCESS);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(choices, 4);

    // There are four choices only.
    SetOcModeSelection(4);
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 0);
    EXPECT_EQ(gResetRequired, 0);

    SetOcModeSelection(2);
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 2);
    EXPECT_EQ(Bytes(Ocmr)[OcmrTuningSwitch], 0);
    EXPECT_EQ(Bytes(Setup)[SetupCpuVoltageMode], 1);
    EXPECT_EQ(gResetRequired, 1);

    SyncOcModeSelection();
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 2);
    // The advanced pages change one of the preset settings: the overview shows "custom".
    Bytes(Setup)[SetupCpuVoltageMode] = 2;
    SyncOcModeSelection();
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 3);

    // Loading defaults puts the presets' values back and remembers them as they are.
    Bytes(Setup)[SetupTuningMode] = 0;
    Bytes(Setup)[SetupCpuVoltageMode] = 0;
    Bytes(Ocmr)[OcmrTuningSwitch] = 1;
    CacheOcModeSelection();
    SyncOcModeSelection();
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 0);
}

TEST_F(CBoardInfo, ATuningStoreTooShortChangesNothing)
{
    Shorten(Ocmr, OcmrTuningSwitch);
    SetOcModeSelection(1);
    EXPECT_EQ(Bytes(Setup)[SetupTuningMode], 0);
    EXPECT_EQ(gResetRequired, 0);
    EXPECT_EQ(Bytes(Setup)[SetupCpuVoltageMode], 0);
    EXPECT_EQ(Bytes(Ocmr)[OcmrTuningSwitch], 1);

    Shorten(Setup, SetupPageSlideOff);
    EXPECT_FALSE(IsSetupByte457Clear());
    EXPECT_EQ(GetOcModeSelection(nullptr, nullptr), EFI_NOT_FOUND);
}

} // namespace

namespace {

TEST(BoardInfoWithoutTheFrontEnd, NothingDependsOnAMissingExtension)
{
    CSimulatedFirmware firmware;
    ResetBoardInfoState();
    InitBoardInfo();
    EXPECT_EQ(gBoardProtocol, nullptr);
    CHAR16 kept[] = u"kept";
    CHAR16* text = kept;
    EXPECT_EQ(FormatBoardInfo(BoardInfoModel, &text, nullptr), EFI_SUCCESS);
    EXPECT_EQ(text, kept);
    UINT8 mode = 7;
    EXPECT_EQ(GetOcModeSelection(&mode, nullptr), EFI_NOT_FOUND);
    EXPECT_EQ(mode, 7);
    SetOcModeSelection(1);
    EXPECT_FALSE(IsSetupByte457Clear());
    CHAR16* port = nullptr;
    EXPECT_EQ(gBoardUiConfig.GetStoragePortText(0, &port), EFI_SUCCESS);
    EXPECT_EQ(port, nullptr);
}

} // namespace
