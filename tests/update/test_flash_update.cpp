#include "update/flash/flash_update.h"

#include <gtest/gtest.h>

#include "engine/library/lookups.h"
#include "tests/update/flash_rig.h"
#include "update/flash/capsule_image.h"

namespace {

struct VIEW_LOG {
    int processing = 0;
    std::vector<std::pair<UINT32, UINT32>> progress;
};
VIEW_LOG gViewLog;

void WatchView()
{
    gViewLog = {};
    FLASH_PROGRESS_VIEW view;
    view.ShowProcessing = [] { ++gViewLog.processing; };
    view.ShowProgress = [](UINT32 done, UINT32 total) { gViewLog.progress.emplace_back(done, total); };
    SetFlashProgressView(view);
}

EFI_STATUS Load(const BYTES& buffer)
{
    return LoadFlashDriverFromCapsule(buffer.data(), buffer.size());
}

// A resident flash driver, as the running firmware would have one.
FIRMWARE_UPDATE_PROTOCOL gResident{};
EFI_HANDLE InstallResident()
{
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(
        CSimulatedFirmware::Current().Protocols().InstallInterface(&handle, &FIRMWARE_UPDATE_PROTOCOL_GUID, &gResident),
        EFI_SUCCESS);
    return handle;
}

} // namespace

TEST(FlashDriverLoad, RefusedCapsulesRunNothingAndLeaveTheResidentDriver)
{
    BYTES truncated = Capsule(CFlashRig::Rom());
    truncated.resize(truncated.size() - 100);
    BYTES garbage(5000, 0x3C);
    struct CASE {
        const char* name;
        BYTES buffer;
        bool verifier;
    } cases[] = {
        {"unsigned driver", Capsule(CFlashRig::Rom(CFlashRig::DriverImage(BAD_SIGNATURE))), true},
        {"driver with no signature at all", Capsule(CFlashRig::Rom(Ascii("MZ flash driver"))), true},
        {"truncated", truncated, true},
        {"garbage", garbage, true},
        {"no verifier", Capsule(CFlashRig::Rom()), false},
    };
    for (const CASE& c : cases) {
        CSimulatedFirmware fw;
        CFlashRig rig;
        if (c.verifier) {
            rig.InstallVerifier();
        }
        rig.RegisterDriver();
        const EFI_HANDLE resident = InstallResident();
        EXPECT_TRUE(EFI_ERROR(Load(c.buffer))) << c.name;
        EXPECT_EQ(rig.entryCalls, 0) << c.name;
        EXPECT_EQ(fw.Protocols().Get(resident, FIRMWARE_UPDATE_PROTOCOL_GUID), &gResident) << c.name;
        EXPECT_EQ(LoadedFlashDriver().Protocol, nullptr) << c.name;
    }
}

TEST(FlashDriverLoad, ASignedDriverReplacesTheResidentOneAndFlashesWithProgress)
{
    CSimulatedFirmware fw;
    CFlashRig rig;
    rig.InstallVerifier();
    rig.RegisterDriver();
    const EFI_HANDLE resident = InstallResident();
    WatchView();
    const BYTES capsule = Capsule(CFlashRig::Rom());

    ASSERT_EQ(Load(capsule), EFI_SUCCESS);
    EXPECT_EQ(rig.entryCalls, 1);
    EXPECT_EQ(fw.Protocols().Get(resident, FIRMWARE_UPDATE_PROTOCOL_GUID), nullptr);
    ASSERT_EQ(LoadedFlashDriver().Protocol, rig.Protocol());

    ASSERT_EQ(ValidateCapsuleImage(capsule.data(), LoadedFlashDriver().Protocol), EFI_SUCCESS);
    EXPECT_EQ(rig.optionsSeen, FIRMWARE_UPDATE_OPTIONS);
    EXPECT_TRUE(gViewLog.progress.empty()) << "Validate gets a callback that does nothing";

    CHAR16 message[256] = {};
    ASSERT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_SUCCESS);
    EXPECT_EQ(rig.flashed, capsule);
    EXPECT_EQ(gViewLog.processing, 1);
    const std::vector<std::pair<UINT32, UINT32>> expected = {{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(gViewLog.progress, expected);
}

TEST(FlashDriverLoad, FailuresAreReportedAsFailures)
{
    CSimulatedFirmware fw;
    CFlashRig rig;
    rig.InstallVerifier();
    rig.RegisterDriver();
    WatchView();
    const BYTES capsule = Capsule(CFlashRig::Rom());
    ASSERT_EQ(Load(capsule), EFI_SUCCESS);

    rig.validateAccepts = false;
    EXPECT_EQ(ValidateCapsuleImage(capsule.data(), LoadedFlashDriver().Protocol), EFI_UNSUPPORTED);

    rig.flashFails = true;
    CHAR16 message[256] = {};
    EXPECT_EQ(FlashCapsuleImage(capsule.data(), message, 256), EFI_UNSUPPORTED);
    EXPECT_EQ(std::u16string(message), u"Erase of block 2 failed");
    EXPECT_TRUE(rig.flashed.empty());

    // The driver gone before the write: nothing else may write the capsule.
    ASSERT_EQ(
        fw.Protocols().UninstallInterface(LoadedFlashDriver().Image, &FIRMWARE_UPDATE_PROTOCOL_GUID, rig.Protocol()),
        EFI_SUCCESS);
    InstallResident();
    EXPECT_TRUE(EFI_ERROR(FlashCapsuleImage(capsule.data(), message, 256)));
    EXPECT_EQ(std::u16string(message), u"Updating failed!");
}

TEST(FlashDriverLoad, ADriverThatFailsToStartIsUnloaded)
{
    CSimulatedFirmware fw;
    CFlashRig rig;
    rig.InstallVerifier();
    rig.RegisterDriver(EFI_DEVICE_ERROR);
    const size_t images = fw.Images().LoadedImageCount();
    EXPECT_EQ(Load(Capsule(CFlashRig::Rom())), EFI_DEVICE_ERROR);
    EXPECT_EQ(fw.Images().LoadedImageCount(), images);
    EXPECT_EQ(LoadedFlashDriver().Protocol, nullptr);
}

namespace {

BYTES OuterCapsule(const BYTES& inner, const EFI_GUID& guid)
{
    BYTES out;
    AppendGuid(out, guid);
    out.resize(28);
    PutU32(out, 16, 28);
    out.insert(out.end(), inner.begin(), inner.end());
    PutU32(out, 24, uint32_t(out.size()));
    return out;
}

constexpr EFI_GUID DEFAULT_OUTER = {0x2188E6E0, 0x79F6, 0x501A, {0xB6, 0x10, 0x05, 0x09, 0xF4, 0xE3, 0x10, 0x9F}};

} // namespace

TEST(FlashFromHobs, TakesTheFirstCapsuleThatFitsAndHandsOnItsOwnSize)
{
    CSimulatedFirmware fw;
    const BYTES capsule = Capsule(CFlashRig::Rom());
    BYTES padded = OuterCapsule(capsule, DEFAULT_OUTER);
    padded.resize(padded.size() + 4096, 0);
    const BYTES shortOne = capsule;

    HOB_LIST list;
    list.Handoff(BOOT_MODE_FLASH_UPDATE);
    list.CapsuleHob(shortOne, shortOne.size() - 1); // shorter than its own capsule size: skipped
    list.CapsuleHob(padded, padded.size());
    list.End();
    ASSERT_EQ(fw.InstallConfigurationTable(&HOB_LIST_GUID, list.bytes.data()), EFI_SUCCESS);

    EXPECT_EQ(ReadPlatformBootMode(), BOOT_MODE_FLASH_UPDATE);
    const void* found = nullptr;
    UINTN length = 0;
    ASSERT_EQ(FindCapsuleInHobList(&found, &length), EFI_SUCCESS);
    EXPECT_EQ(found, padded.data() + 28);
    EXPECT_EQ(length, capsule.size());
}

TEST(FlashFromHobs, AnOuterHeaderLargerThanItsCapsuleIsSkipped)
{
    CSimulatedFirmware fw;
    BYTES outer = OuterCapsule(Capsule(CFlashRig::Rom()), DEFAULT_OUTER);
    PutU32(outer, 16, 0xFFFFFFF0);
    HOB_LIST list;
    list.Handoff(BOOT_MODE_RECOVERY);
    list.CapsuleHob(outer, outer.size());
    list.End();
    ASSERT_EQ(fw.InstallConfigurationTable(&HOB_LIST_GUID, list.bytes.data()), EFI_SUCCESS);
    EXPECT_EQ(ReadPlatformBootMode(), BOOT_MODE_RECOVERY);
    const void* found = nullptr;
    UINTN length = 0;
    EXPECT_EQ(FindCapsuleInHobList(&found, &length), EFI_NOT_FOUND);
}
