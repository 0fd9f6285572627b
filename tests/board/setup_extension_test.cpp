#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/extension/setup_extension.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "tests/simulator/simulated_firmware.h"

namespace {

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID FAN_GUID = {0x1E2ED096, 0x30E2, 0x4254, {0xBD, 0x89, 0x86, 0x3B, 0xBE, 0xF8, 0x23, 0x25}};

// Two engine variables, "Setup" with a working copy and "DaxFan" with none, in a variable
// offset table laid out as the engine keeps it.
class CSetupExtension : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
    std::vector<UINT8> mTable;
    std::vector<UINT8> mSetup = std::vector<UINT8>(459, 0);
    VARIABLE_CACHE_ENTRY mCache[2] = {{mSetup.data(), 459}, {nullptr, 0}};

    void SetUp() override
    {
        const UINT32 count = 2;
        const UINT32 header = sizeof(UINT32) * (count + 1);
        mTable.resize(header + count * sizeof(VARIABLE_RECORD));
        std::memcpy(mTable.data(), &count, sizeof(count));
        AddRecord(0, header, SETUP_GUID, u"Setup");
        AddRecord(1, header + sizeof(VARIABLE_RECORD), FAN_GUID, u"DaxFan");
        gSetupData.VariableTable = mTable.data();
        gVariableCache = mCache;
        gVariableCacheCount = count;
    }
    void TearDown() override
    {
        gSetupData.VariableTable = nullptr;
        gVariableCache = nullptr;
        gVariableCacheCount = 0;
    }

    void AddRecord(UINT32 index, UINT32 offset, const EFI_GUID& guid, const char16_t* name)
    {
        std::memcpy(mTable.data() + sizeof(UINT32) * (index + 1), &offset, sizeof(offset));
        VARIABLE_RECORD record{};
        record.Guid = guid;
        std::memcpy(record.Name, name, std::char_traits<char16_t>::length(name) * sizeof(CHAR16));
        std::memcpy(mTable.data() + offset, &record, sizeof(record));
    }
};

TEST_F(CSetupExtension, FindsOnlyAnExactNameAndGuidWithAWorkingCopy)
{
    void* buffer = nullptr;
    UINTN size = 0;
    ASSERT_EQ(FindWorkingVariable(u"Setup", &SETUP_GUID, &buffer, &size), EFI_SUCCESS);
    EXPECT_EQ(buffer, mSetup.data());
    EXPECT_EQ(size, 459u);

    struct CASE {
        const CHAR16* Name;
        const EFI_GUID* Guid;
    } misses[] = {{u"Setup", &FAN_GUID}, {u"Setu", &SETUP_GUID}, {u"SetupX", &SETUP_GUID}, {u"DaxFan", &FAN_GUID}};
    for (const CASE& miss : misses) {
        EXPECT_EQ(FindWorkingVariable(miss.Name, miss.Guid, &buffer, &size), EFI_NOT_FOUND);
    }
    gVariableCache = nullptr;
    EXPECT_EQ(FindWorkingVariable(u"Setup", &SETUP_GUID, &buffer, &size), EFI_NOT_FOUND);
}

TEST_F(CSetupExtension, TheFrontEndStartInstallsTheTableOnceAndWritesReachTheWorkingCopy)
{
    RunHook(HOOK_FRONT_END_STARTED, EmptyMethod);
    RunHook(HOOK_FRONT_END_STARTED, EmptyMethod);

    void* interface = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
    auto* extension = static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface);
    void* buffer = nullptr;
    UINTN size = 0;
    ASSERT_EQ(extension->FindWorkingVariable(u"Setup", &SETUP_GUID, &buffer, &size), EFI_SUCCESS);
    static_cast<UINT8*>(buffer)[42] = 7;
    EXPECT_EQ(mSetup[42], 7);

    SETUP_CACHE_TABLES tables{};
    ASSERT_EQ(extension->GetCacheTables(&tables), EFI_SUCCESS);
    EXPECT_EQ(tables.Cache, mCache);
    EXPECT_EQ(tables.VariableOffsetTable, mTable.data());
    EXPECT_EQ(extension->ReturnSuccess(), EFI_SUCCESS);
}

} // namespace
