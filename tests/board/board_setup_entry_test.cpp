// The board's data in the real driver: the engine loaded from its volume on a seeded reference
// board, setup entered, the fan settings and storage lines loaded for the pages, and a save
// that carries the board's own variables to NVRAM.
#include <gtest/gtest.h>

#include "board/extension/setup_extension.h"
#include "board/fan/fan_control.h"
#include "board/info/board_info.h"
#include "board/storage/storage_ports.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/front_end/front_end_start.h"
#include "post/exit/exit_actions.h"
#include "reference/hardware/board_hardware.h"
#include "reference/nvram/factory_settings.h"
#include "reference/nvram/presented_variables.h"
#include "reference/sensors/board_sensors.h"
#include "tests/engine/engine_fixture.h"
#include "vendor/board_variables.h"
#include "vendor/hardware_monitor.h"

namespace {

constexpr EFI_GUID SAVE_COUNT_GUID = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};

class CBoardSetupEntry : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);
        ASSERT_EQ(PresentBoardVariables(), EFI_SUCCESS);
        ASSERT_EQ(SeedFactorySettings(), EFI_SUCCESS);
        ASSERT_EQ(InstallBoardSensors(), EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    }

    UINT8* Working(const CHAR16* name, const EFI_GUID& guid, UINTN* size)
    {
        void* buffer = nullptr;
        if (EFI_ERROR(FindWorkingVariable(name, &guid, &buffer, size))) {
            return nullptr;
        }
        return static_cast<UINT8*>(buffer);
    }
};

TEST_F(CBoardSetupEntry, TheBoardsDataIsReadyForThePagesAndSavedWithTheRest)
{
    ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
    UINTN size = 0;
    UINT8* fan = Working(DAX_FAN_NAME, BOARD_SETUP_GUID, &size);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(size, DAX_FAN_SIZE);
    ASSERT_NE(Working(DAX_FAN_CONFIG_NAME, BOARD_SETUP_GUID, &size), nullptr);
    EXPECT_EQ(size, DAX_FAN_CONFIG_SIZE);
    ASSERT_NE(Working(OCMR_SETTINGS_NAME, OCMR_SETTINGS_GUID, &size), nullptr);

    // Loaded when the front end started: the fan tables and the storage lines.
    EXPECT_EQ(gFanTables[0].FanId, FAN_ID_CPU);
    EXPECT_EQ(gFanTables[1].FanId, FAN_ID_CHASSIS);
    void* published = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&VEXA_FAN_PROTOCOL_GUID, nullptr, &published), EFI_SUCCESS);
    CHAR16* line = nullptr;
    ASSERT_EQ(GetStoragePortText(0, &line), EFI_SUCCESS);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"\x1b[;37;mSATA6G_1: \x1b[;45;mN/A");
    CHAR16* text = nullptr;
    ASSERT_EQ(FormatBoardInfo(BoardInfoMemory, &text, nullptr), EFI_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"16384 MB (DDR4 3200MHz)");
    gBS->FreePool(text);

    // The chassis fan at full speed, saved: the setting reaches NVRAM and the save is counted.
    ApplyFanSettings(FAN_ID_CHASSIS, FanProfileFullSpeed, nullptr, FanTypeDc, 0);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    const auto stored = mFirmware.Variables().Data(DAX_FAN_NAME, BOARD_SETUP_GUID);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), DAX_FAN_SIZE);
    EXPECT_EQ((*stored)[DAX_FAN_BLOCK_SIZE + DaxFanControl], 0);
    EXPECT_EQ(mFirmware.Variables().Data(u"SetUpdateCountVar", SAVE_COUNT_GUID), (std::vector<uint8_t>{1, 0, 0, 0}));
    (void)EndSetupEntry(EFI_SUCCESS);
}

TEST_F(CBoardSetupEntry, LoadingDefaultsKeepsTheBoardsOwnVariables)
{
    ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
    ASSERT_EQ(LoadDefaultValues(gStdDefaultsCache, nullptr), EFI_SUCCESS);
    UINTN size = 0;
    EXPECT_NE(Working(DAX_FAN_NAME, BOARD_SETUP_GUID, &size), nullptr);
    EXPECT_EQ(size, DAX_FAN_SIZE);
    EXPECT_NE(Working(DAX_FAN_CONFIG_NAME, BOARD_SETUP_GUID, &size), nullptr);
    (void)EndSetupEntry(EFI_SUCCESS);
}

TEST_F(CBoardSetupEntry, AShortFanSettingsVariableIsLeftAloneAndShowsNothing)
{
    mFirmware.Variables().Put(DAX_FAN_NAME, BOARD_SETUP_GUID, EFI_VARIABLE_NV_BS_RT, {1, 2, 3});
    ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
    CHAR16* text = nullptr;
    ASSERT_EQ(FormatBoardInfo(BoardInfoMemory, &text, nullptr), EFI_SUCCESS);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(gFanTables[0].FanId, 0u);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(mFirmware.Variables().Data(DAX_FAN_NAME, BOARD_SETUP_GUID), (std::vector<uint8_t>{1, 2, 3}));
    (void)EndSetupEntry(EFI_SUCCESS);
}

} // namespace
