// A simulated firmware with the engine's HII and the driver loaded from its own volume, the
// way the DXE dispatcher loads it: setup data in a type-0x18 section of the driver's file and
// the string packages as the image's package list.
#pragma once

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/setup_data/setup_data.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/firmware_volume2.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadBuildFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> BuiltSetupData()
{
    return ReadBuildFile(VEXA_TEST_SETUP_DATA);
}
inline std::vector<uint8_t> BuiltStrings()
{
    return ReadBuildFile(VEXA_TEST_STRINGS_PACKAGE);
}

constexpr EFI_GUID TEST_DRIVER_FILE = {0x4423C8A9, 0x65AD, 0x4639, {0x91, 0xAE, 0x1F, 0x83, 0x87, 0xAD, 0x8C, 0x4A}};

inline SIM_DRIVER EngineDriver(std::vector<SIM_FV_SECTION> sections)
{
    SIM_DRIVER driver;
    driver.file.name = TEST_DRIVER_FILE;
    driver.file.type = EFI_FV_FILETYPE_DRIVER;
    driver.file.sections = std::move(sections);
    driver.hiiPackageList = BuiltStrings();
    return driver;
}

inline SIM_DRIVER EngineDriver()
{
    const std::vector<uint8_t> data = BuiltSetupData();
    return EngineDriver({FreeformSubtypeSection(SETUP_DATA_SECTION_GUID, data)});
}

class CEngineTest : public ::testing::Test {
protected:
    SIM_LOADED_DRIVER Load(const SIM_DRIVER& driver) { return mFirmware.Images().LoadDriver(driver, DriverEntry); }
    SIM_LOADED_DRIVER Load() { return Load(EngineDriver()); }

    bool Located(const EFI_GUID& guid)
    {
        void* interface = nullptr;
        return !EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface));
    }

    // The driver's own strings, or "" when the package list or the string is not there.
    std::u16string HiiText(EFI_HII_HANDLE handle, const char* language, EFI_STRING_ID id)
    {
        return mFirmware.Hii().StringOf(handle, language, id).value_or(u"");
    }
    size_t PackageListCount() { return mFirmware.Hii().Handles().size(); }

    CSimulatedFirmware mFirmware;
};
