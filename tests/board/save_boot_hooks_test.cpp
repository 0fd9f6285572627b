// The board's handlers around saving, defaults and booting.
#include <vector>

#include "board/boot/save_boot_hooks.h"
#include "board/extension/reset_hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/signal.h"
#include "post/boot/boot_options.h"
#include "post/exit/exit_actions.h"
#include "tests/board/board_fixture.h"
#include "vendor/boot_hooks.h"
#include "vendor/legacy_bios.h"

namespace {

constexpr EFI_GUID DEFAULT_BOOT_ORDER_GUID = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr EFI_GUID DEFAULT_LEGACY_ORDER_GUID = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
constexpr EFI_GUID SAVE_COUNT_GUID = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
constexpr EFI_GUID PCR_BITMAP_GUID = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr EFI_GUID EXIT_FLAG_GUID = {0x01FA319E, 0xC36C, 0x4F19, {0x9D, 0x9D, 0xD0, 0x29, 0x0D, 0xBE, 0xE9, 0x28}};
constexpr EFI_GUID ACPI_20_GUID = {0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
constexpr EFI_GUID SMBIOS_GUID = {0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// What the legacy-region driver was asked to copy, and where the first copy went.
struct COPY_LOG {
    std::vector<UINTN> Lengths;
    std::vector<UINT8> Region = std::vector<UINT8>(64, 0xAA);
};
COPY_LOG gCopies;

EFI_STATUS EFIAPI FakeCopy(const void*, UINTN, UINTN length, LEGACY_REGION_PLACEMENT* placement)
{
    gCopies.Lengths.push_back(length);
    if (placement != nullptr) {
        placement->Address = reinterpret_cast<UINTN>(gCopies.Region.data());
        placement->Size = length;
    }
    return EFI_SUCCESS;
}
LEGACY_REGION_COPY_PROTOCOL gFakeRegion = {nullptr, FakeCopy};

UINTN gLegacyBoots = 0;
EFI_STATUS EFIAPI FakeLegacyBoot(LEGACY_BIOS_PROTOCOL*, void*, UINT32, void*)
{
    ++gLegacyBoots;
    return EFI_DEVICE_ERROR;
}
EFI_STATUS EFIAPI FakeGetBbsInfo(LEGACY_BIOS_PROTOCOL*, UINT16* hddCount, HDD_INFO** hdd, UINT16* bbsCount,
                                 BBS_TABLE_ENTRY** table)
{
    *hddCount = 0;
    *hdd = nullptr;
    *bbsCount = 0;
    *table = nullptr;
    return EFI_SUCCESS;
}

class CSaveBootHooks : public CBoardFixture {
protected:
    std::vector<uint8_t> StoredSetup(UINT8 csmState)
    {
        std::vector<uint8_t> setup(BOARD_SETUP_SIZE, 0);
        setup[SetupCsmState] = csmState;
        return setup;
    }

    void Put(const CHAR16* name, const EFI_GUID& guid, std::vector<uint8_t> value)
    {
        mFirmware.Variables().Put(name, guid, EFI_VARIABLE_NV_BS_RT, std::move(value));
    }
    bool Exists(const CHAR16* name, const EFI_GUID& guid) { return mFirmware.Variables().Find(name, guid) != nullptr; }

    void Save() { ASSERT_EQ(SignalGuidEvent(&SAVE_STARTED_GUID), EFI_SUCCESS); }
};

TEST_F(CSaveBootHooks, CsmFollowsSecureBootAtEverySave)
{
    Put(BOARD_SETUP_NAME, BOARD_SETUP_GUID, StoredSetup(1));
    Put(u"VgaNotFoundFlag", BOARD_SETUP_GUID, {1});
    ASSERT_EQ(PrepareCsmSettingsWatch(), EFI_SUCCESS);
    EXPECT_FALSE(Exists(u"VgaNotFoundFlag", BOARD_SETUP_GUID));

    Bytes(Setup)[SetupCsmSelection] = 0;
    Bytes(SecureBoot)[0] = 1;
    Save();
    EXPECT_EQ(Bytes(Setup)[SetupCsmState], 2);
    EXPECT_EQ(std::vector<UINT8>(Bytes(Setup) + 447, Bytes(Setup) + 452), (std::vector<UINT8>{0, 5, 5, 2, 5}));

    // A second save of the same visit is kept consistent too.
    Bytes(Setup)[SetupCsmSelection] = 2;
    Save();
    EXPECT_EQ(Bytes(Setup)[SetupCsmState], 2);
    Bytes(Setup)[SetupCsmSelection] = 1;
    Save();
    EXPECT_EQ(Bytes(Setup)[SetupCsmState], 1);
}

TEST_F(CSaveBootHooks, ForcedCsmAndStaleDefaultOrders)
{
    Put(BOARD_SETUP_NAME, BOARD_SETUP_GUID, StoredSetup(2));
    Put(u"ForceCsmEnable", BOARD_SETUP_GUID, {1, 2, 3});
    Put(u"DefaultBootOrder", DEFAULT_BOOT_ORDER_GUID, {1, 0});
    Put(u"DefaultLegacyDevOrder", DEFAULT_LEGACY_ORDER_GUID, {1, 0});
    ASSERT_EQ(PrepareCsmSettingsWatch(), EFI_SUCCESS);
    Bytes(Setup)[SetupCsmSelection] = 0;
    Bytes(SecureBoot)[0] = 1;
    Save();
    // Forced on, whatever Secure Boot says; and on after off makes the default orders stale.
    EXPECT_EQ(Bytes(Setup)[SetupCsmState], 1);
    EXPECT_FALSE(Exists(u"DefaultBootOrder", DEFAULT_BOOT_ORDER_GUID));
    EXPECT_FALSE(Exists(u"DefaultLegacyDevOrder", DEFAULT_LEGACY_ORDER_GUID));
}

TEST_F(CSaveBootHooks, WithoutTheSecureBootChoiceTheCsmBytesStay)
{
    ASSERT_EQ(PrepareCsmSettingsWatch(), EFI_SUCCESS);
    Shorten(SecureBoot, 0);
    Bytes(Setup)[SetupCsmSelection] = 2;
    Bytes(Setup)[SetupCsmState] = 7;
    Save();
    EXPECT_EQ(Bytes(Setup)[SetupCsmState], 7);
}

TEST_F(CSaveBootHooks, SavesAreCounted)
{
    const struct {
        std::optional<std::vector<uint8_t>> Stored;
        std::vector<uint8_t> After;
    } cases[] = {
        {std::nullopt, {1, 0, 0, 0}},
        {std::vector<uint8_t>{7, 0, 0, 0}, {8, 0, 0, 0}},
        {std::vector<uint8_t>{0xFF, 0xFF, 0, 0}, {0, 0, 1, 0}},
        // A counter of the wrong size starts again.
        {std::vector<uint8_t>{9, 9}, {1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        mFirmware.Variables().Erase(u"SetUpdateCountVar", SAVE_COUNT_GUID);
        if (c.Stored) {
            Put(u"SetUpdateCountVar", SAVE_COUNT_GUID, *c.Stored);
        }
        ASSERT_EQ(CountSaves(), EFI_SUCCESS);
        EXPECT_EQ(mFirmware.Variables().Data(u"SetUpdateCountVar", SAVE_COUNT_GUID), c.After);
    }
}

TEST_F(CSaveBootHooks, TpmSettingsComeBackAfterDefaults)
{
    StartReferenceMachine();
    std::vector<UINT8> record(TCG_SETUP_DEFAULTS_SIZE, 0);
    for (UINTN i = 0; i < record.size(); ++i) {
        record[i] = UINT8(0x40 + i);
    }
    mFirmware.Protocols().Add(nullptr, TCG_SETUP_DEFAULTS_PROTOCOL_GUID, record.data());
    Put(u"PCRBitmap", PCR_BITMAP_GUID, std::vector<uint8_t>(20, 0x1F));
    Bytes(Setup)[SetupTpmDevice] = 1;
    ASSERT_EQ(RestoreTpmSettingsAfterDefaults(), EFI_SUCCESS);
    const UINT8* setup = Bytes(Setup);
    EXPECT_EQ(setup[0x14], 0x40 + 0x13);
    EXPECT_EQ(setup[0x11], 0x40 + 3);
    EXPECT_EQ(setup[0x0F], 0x40 + 13);
    EXPECT_EQ(setup[0x19], 0x40 + 0x17);
    // The board has no TPM fitted, so the switch is reported absent.
    EXPECT_EQ(setup[0x12], 1);
    EXPECT_EQ(std::vector<UINT8>(setup + 0x1C, setup + 0x21), (std::vector<UINT8>{1, 2, 4, 8, 0x10}));
}

TEST_F(CSaveBootHooks, LegacyRegionCopiesBeforeAnEfiBootAndWipedBeforeALegacyOne)
{
    std::vector<UINT8> rsdp(36, 0);
    std::memcpy(rsdp.data(), "RSD PTR ", 8);
    rsdp[15] = 0; // ACPI 1.0: only 20 bytes are its own
    std::vector<UINT8> smbios(31, 0x5F);
    EXPECT_EQ(PublishLegacyTableCopies(), EFI_NOT_FOUND);
    ASSERT_EQ(mFirmware.InstallConfigurationTable(&ACPI_20_GUID, rsdp.data()), EFI_SUCCESS);
    ASSERT_EQ(mFirmware.InstallConfigurationTable(&SMBIOS_GUID, smbios.data()), EFI_SUCCESS);
    mFirmware.Protocols().Add(nullptr, LEGACY_REGION_COPY_PROTOCOL_GUID, &gFakeRegion);

    Put(u"Exitflag", EXIT_FLAG_GUID, {1, 2});
    gCopies = {};
    EXPECT_EQ(PublishLegacyTableCopies(), EFI_SUCCESS);
    EXPECT_TRUE(gCopies.Lengths.empty());

    mFirmware.Variables().Erase(u"Exitflag", EXIT_FLAG_GUID);
    EXPECT_EQ(PublishLegacyTableCopies(), EFI_SUCCESS);
    EXPECT_EQ(gCopies.Lengths, (std::vector<UINTN>{20, 5, 31}));

    // Before a legacy boot with the CSM on, the pointer's copy is wiped, with the region opened
    // and its memory types put back afterwards.
    mFirmware.Hardware().SetMsr(0xC0010010, 0x1234);
    mFirmware.Hardware().SetMsr(0x26C, 0x0505050505050505);
    Put(BOARD_SETUP_NAME, BOARD_SETUP_GUID, StoredSetup(1));
    ASSERT_EQ(ClearLegacyTableCopies(), EFI_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(gCopies.Region.begin(), gCopies.Region.begin() + 20), std::vector<UINT8>(20, 0));
    EXPECT_EQ(gCopies.Region[20], 0xAA);
    EXPECT_EQ(mFirmware.Hardware().Msr(0xC0010010), 0x1234u);
    EXPECT_EQ(mFirmware.Hardware().Msr(0x26C), 0x0505050505050505u);
}

struct FAKE_HINT {
    OS_LOADER_HINT_RECORD Record{};
    int SetupNotices = 0;
};
FAKE_HINT gHint;
EFI_STATUS EFIAPI HintSetupEntered()
{
    ++gHint.SetupNotices;
    return EFI_SUCCESS;
}
BOOLEAN EFIAPI HintWanted()
{
    return TRUE;
}
EFI_STATUS EFIAPI HintRecord(OS_LOADER_HINT_RECORD* record)
{
    *record = gHint.Record;
    return EFI_SUCCESS;
}
OS_LOADER_HINT_PROTOCOL gFakeHint = {nullptr, HintSetupEntered, HintWanted, HintRecord};

std::vector<uint8_t> FilePath(const std::vector<uint8_t>& volume, std::u16string_view file)
{
    std::vector<uint8_t> path(volume.begin(), volume.end() - 4);
    const UINT16 length = UINT16(4 + (file.size() + 1) * 2);
    path.insert(path.end(), {4, 4, UINT8(length), UINT8(length >> 8)});
    for (char16_t c : file) {
        path.push_back(UINT8(c));
        path.push_back(UINT8(c >> 8));
    }
    path.insert(path.end(), {0, 0, 0x7F, 0xFF, 4, 0});
    return path;
}

TEST_F(CSaveBootHooks, AVendorLoaderOnAFixedDiskStartsFirst)
{
    constexpr std::u16string_view LOADER = u"EFI\\Vendor\\Boot\\bootmgfw.efi";
    gHint = {};
    gHint.Record.Enabled = 1;
    std::memcpy(gHint.Record.Directory, u"Vendor", sizeof(u"Vendor"));
    mFirmware.Protocols().Add(nullptr, OS_LOADER_HINT_PROTOCOL_GUID, &gFakeHint);
    ASSERT_EQ(NotifyOsLoaderHintOnSetup(), EFI_SUCCESS);
    EXPECT_EQ(gHint.SetupNotices, 1);

    CMemoryVolume& disk = mFirmware.Files().AddVolume();
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick();
    int started = 0;
    for (CMemoryVolume* volume : {&disk, &stick}) {
        volume->WriteFile(u"\\EFI\\Vendor\\Boot\\bootmgfw.efi", {1, 2, 3});
        SIM_FAKE_IMAGE image;
        image.devicePath = FilePath(volume->DevicePath(), LOADER);
        image.entry = [&started](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
            ++started;
            return EFI_SUCCESS;
        };
        mFirmware.Images().RegisterImage(std::move(image));
    }
    EXPECT_EQ(LaunchVendorOsLoader(), EFI_SUCCESS);
    // The removable stick's copy is not started.
    EXPECT_EQ(started, 1);

    // A name that would leave its directory starts nothing.
    std::memcpy(gHint.Record.Directory, u"..\\x", sizeof(u"..\\x"));
    EXPECT_EQ(LaunchVendorOsLoader(), EFI_INVALID_PARAMETER);
    EXPECT_EQ(started, 1);
}

TEST(VendorLoader, OnlyADirectoryNameOfItsOwn)
{
    CHAR16 path[160] = {};
    ASSERT_TRUE(BuildVendorLoaderPath(u"Vendor", path, std::size(path)));
    EXPECT_EQ(std::u16string(path), u"EFI\\Vendor\\Boot\\bootmgfw.efi");
    for (const CHAR16* name : {u"", u"..", u"a\\b", u"a/b", u"x..y", u"fs0:"}) {
        EXPECT_FALSE(BuildVendorLoaderPath(name, path, std::size(path))) << std::u16string(name).size();
    }
}

TEST_F(CSaveBootHooks, ALegacyGroupTriesItsOtherDevices)
{
    LEGACY_BIOS_PROTOCOL bios{};
    bios.LegacyBoot = FakeLegacyBoot;
    bios.GetBbsInfo = FakeGetBbsInfo;
    mFirmware.Protocols().Add(nullptr, LEGACY_BIOS_PROTOCOL_GUID, &bios);
    Put(u"BootCurrent", EFI_GLOBAL_VARIABLE_GUID, {3, 0});
    BOOT_OPTION group;
    group.Number = 3;
    group.FilePaths = {BBS_DEVICE_PATH, 1, 12, 0, 2, 0, 0, 0, 'H', 'D', 0, 0, 0x7F, 0xFF, 4, 0};
    group.GroupDevices = {{1, u"first"}, {2, u"second"}, {3, u"third"}};
    gBootOptions = {group};

    ASSERT_EQ(RetryLegacyBootGroup(), EFI_SUCCESS);
    EXPECT_EQ(gLegacyBoots, 2u);

    gLegacyBoots = 0;
    gBootOptions[0].GroupDevices.resize(1);
    ASSERT_EQ(RetryLegacyBootGroup(), EFI_SUCCESS);
    EXPECT_EQ(gLegacyBoots, 0u);
    gBootOptions.clear();
}

} // namespace
