// A working variable cache with the board's setup variables, the setup extension protocol
// over it, and, when asked for, the reference board's machine and measuring protocols.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/extension/setup_extension.h"
#include "board/info/board_info.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "reference/hardware/board_hardware.h"
#include "reference/nvram/factory_settings.h"
#include "reference/sensors/board_sensors.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/board_variables.h"

struct BOARD_VARIABLE_SPEC {
    const CHAR16* Name;
    EFI_GUID Guid;
    UINTN Size;
};

class CBoardFixture : public ::testing::Test {
protected:
    enum VARIABLE : UINT32 {
        Setup,
        Fan,
        FanConfig,
        Ocmr,
        SecureBoot,
        VariableCount
    };

    CSimulatedFirmware mFirmware;
    std::vector<UINT8> mTable;
    std::vector<std::vector<UINT8>> mBuffers;
    VARIABLE_CACHE_ENTRY mCache[VariableCount] = {};

    void SetUp() override
    {
        const BOARD_VARIABLE_SPEC specs[VariableCount] = {
            {BOARD_SETUP_NAME, BOARD_SETUP_GUID, BOARD_SETUP_SIZE},
            {DAX_FAN_NAME, BOARD_SETUP_GUID, DAX_FAN_SIZE},
            {DAX_FAN_CONFIG_NAME, BOARD_SETUP_GUID, DAX_FAN_CONFIG_SIZE},
            {OCMR_SETTINGS_NAME, OCMR_SETTINGS_GUID, OCMR_SETTINGS_SIZE},
            {SECURE_BOOT_SETUP_NAME, SECURE_BOOT_SETUP_GUID, SECURE_BOOT_SETUP_SIZE},
        };
        const UINT32 header = sizeof(UINT32) * (VariableCount + 1);
        mTable.assign(header + VariableCount * sizeof(VARIABLE_RECORD), 0);
        const UINT32 count = VariableCount;
        std::memcpy(mTable.data(), &count, sizeof(count));
        mBuffers.resize(VariableCount);
        for (UINT32 i = 0; i < VariableCount; ++i) {
            const UINT32 offset = header + i * sizeof(VARIABLE_RECORD);
            std::memcpy(mTable.data() + sizeof(UINT32) * (i + 1), &offset, sizeof(offset));
            VARIABLE_RECORD record{};
            record.Guid = specs[i].Guid;
            std::memcpy(record.Name, specs[i].Name, std::char_traits<char16_t>::length(specs[i].Name) * 2);
            std::memcpy(mTable.data() + offset, &record, sizeof(record));
            mBuffers[i].assign(specs[i].Size, 0);
            mCache[i] = {mBuffers[i].data(), specs[i].Size};
        }
        // The factory values of the board's own variables.
        for (const FACTORY_VARIABLE& factory : FactoryVariables()) {
            for (UINT32 i = 0; i < VariableCount; ++i) {
                if (std::u16string(factory.Name) == specs[i].Name && *factory.Guid == specs[i].Guid) {
                    mBuffers[i].assign(factory.Value.begin(), factory.Value.end());
                }
            }
        }
        for (UINT32 i = 0; i < VariableCount; ++i) {
            mCache[i] = {mBuffers[i].data(), mBuffers[i].size()};
        }
        gSetupData.VariableTable = mTable.data();
        gVariableCache = mCache;
        gVariableCacheCount = VariableCount;
        gResetRequired = 0;
        ResetBoardInfoState();
        ASSERT_EQ(InstallSetupExtensionProtocol(), EFI_SUCCESS);
    }

    void TearDown() override
    {
        gSetupData.VariableTable = nullptr;
        gVariableCache = nullptr;
        gVariableCacheCount = 0;
        ResetBoardInfoState();
    }

    // The reference board's machine, sensors and monitor.
    void StartReferenceMachine()
    {
        ASSERT_EQ(InstallBoardHardware(), EFI_SUCCESS);
        ASSERT_EQ(InstallBoardSensors(), EFI_SUCCESS);
    }

    // A copy too short for what the board code reads.
    void Shorten(VARIABLE variable, UINTN size) { mCache[variable].Size = size; }

    UINT8* Bytes(VARIABLE variable) { return mBuffers[variable].data(); }

    static std::u16string Text(const CHAR16* text) { return text == nullptr ? u"(null)" : std::u16string(text); }
};
