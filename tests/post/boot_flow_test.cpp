// Booting on the simulated firmware: the option list read from NVRAM, BootNext used once, and
// a dead option falling through to the next one of BootOrder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "engine/variables/upcalls.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "post/boot/driver_health.h"
#include "post/boot/launch.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/platform_errors.h"
#include "post/os_indications.h"
#include "post/post_state.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/component_name.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/driver_health.h"
#include "uefi/protocols/hii.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/protocols/simple_file_system.h"
#include "uefi/protocols/usb_io.h"

namespace {

using BYTES = std::vector<UINT8>;

void Put16(BYTES& b, UINT16 v)
{
    b.push_back(UINT8(v));
    b.push_back(UINT8(v >> 8));
}

// A media file-path node for the file, then the end node.
BYTES FilePath(const std::u16string& file)
{
    BYTES path = {0x04, 0x04};
    Put16(path, UINT16(4 + (file.size() + 1) * 2));
    for (CHAR16 c : file) {
        Put16(path, c);
    }
    Put16(path, 0);
    path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
    return path;
}

BYTES LoadOption(const std::u16string& description, const BYTES& path, const BYTES& optional)
{
    BYTES b = {0x01, 0, 0, 0};
    Put16(b, UINT16(path.size()));
    for (CHAR16 c : description) {
        Put16(b, c);
    }
    Put16(b, 0);
    b.insert(b.end(), path.begin(), path.end());
    b.insert(b.end(), optional.begin(), optional.end());
    return b;
}

void SetGlobal(const CHAR16* name, const BYTES& value)
{
    ASSERT_EQ(gRT->SetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, value.size(), value.data()),
              EFI_SUCCESS);
}

class BootFlow : public testing::Test {
protected:
    void SetUp() override
    {
        SetGlobal(u"Boot0001", LoadOption(u"Missing file", FilePath(u"\\EFI\\GONE.EFI"), {}));
        SetGlobal(u"Boot0002", LoadOption(u"Test application", FilePath(u"\\EFI\\APP.EFI"), {0xAB, 0xCD}));
        SIM_FAKE_IMAGE app;
        app.devicePath = FilePath(u"\\EFI\\APP.EFI");
        app.entry = [this](EFI_HANDLE image, EFI_SYSTEM_TABLE*) {
            UINT16 current = 0;
            UINTN size = sizeof(current);
            mBootCurrent =
                gRT->GetVariable(u"BootCurrent", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, &current) == EFI_SUCCESS
                    ? current
                    : -1;
            void* interface = nullptr;
            if (gBS->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface) == EFI_SUCCESS) {
                auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface);
                const auto* options = static_cast<const UINT8*>(loaded->LoadOptions);
                mLoadOptions.assign(options, options + loaded->LoadOptionsSize);
            }
            ++mStarts;
            return EFI_SUCCESS;
        };
        mFirmware.Images().RegisterImage(app);
    }

    bool HasGlobal(const CHAR16* name) { return mFirmware.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID) != nullptr; }

    CSimulatedFirmware mFirmware;
    std::string mShellScreen;
    SIM_TEXT_MODE mShellMode{};
    int mStickBoots = 0;
    int mBootCurrent = -1;
    BYTES mLoadOptions;
    int mStarts = 0;
};

} // namespace

TEST_F(BootFlow, ADeadOptionFallsThroughToTheNext)
{
    SetGlobal(u"BootOrder", {0x01, 0x00, 0x02, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    ASSERT_EQ(gBootOptions.size(), 2u);

    EXPECT_EQ(BootNextThenOrder(), EFI_NOT_FOUND); // the application returned: setup is next
    EXPECT_EQ(mStarts, 1);
    EXPECT_EQ(mBootCurrent, 2);
    EXPECT_EQ(mLoadOptions, (BYTES{0xAB, 0xCD}));
    EXPECT_FALSE(HasGlobal(u"BootCurrent"));
    const std::string& log = mFirmware.Hardware().DebugLog();
    EXPECT_NE(log.find("post: booting option 0000000000000001"), std::string::npos) << log;
}

TEST_F(BootFlow, BootNextIsUsedOnceAndFirst)
{
    SetGlobal(u"BootOrder", {0x01, 0x00});
    SetGlobal(u"BootNext", {0x02, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    // The normal form of BootOrder gains the active option 0002: it boots once for BootNext
    // and once more in the BootOrder run.
    (void)BootNextThenOrder();
    EXPECT_EQ(mStarts, 2);
    EXPECT_FALSE(HasGlobal(u"BootNext"));
    (void)BootNextThenOrder();
    EXPECT_EQ(mStarts, 3);
}

TEST_F(BootFlow, ABootNextOfAnotherSizeStaysUnbooted)
{
    SetGlobal(u"BootOrder", {0x01, 0x00});
    SetGlobal(u"BootNext", {0x02, 0x00, 0x00, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    (void)BootNextThenOrder();
    EXPECT_EQ(mStarts, 1); // from BootOrder only
    EXPECT_TRUE(HasGlobal(u"BootNext"));
}

TEST_F(BootFlow, TheOptionListIsReadFromNvramAndBootOrderNormalised)
{
    // An inactive option, a damaged one and a name that only looks like an option.
    BYTES inactive = LoadOption(u"Off", FilePath(u"\\OFF.EFI"), {});
    inactive[0] = 0;
    SetGlobal(u"boot0003", inactive);
    BYTES damaged = LoadOption(u"Bad", FilePath(u"\\BAD.EFI"), {});
    damaged[4] = 0xFF; // a file-path list longer than the value
    SetGlobal(u"Boot0004", damaged);
    SetGlobal(u"Boot00005", LoadOption(u"Too long", FilePath(u"\\X.EFI"), {}));
    // The same name under another vendor's GUID is not a second option 0002.
    constexpr EFI_GUID OTHER_VENDOR = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    const BYTES foreign = LoadOption(u"Foreign", FilePath(u"\\FOREIGN.EFI"), {});
    ASSERT_EQ(gRT->SetVariable(u"Boot0002", &OTHER_VENDOR, EFI_VARIABLE_NV_BS_RT, foreign.size(),
                               const_cast<UINT8*>(foreign.data())),
              EFI_SUCCESS);
    SetGlobal(u"BootOrder", {0x03, 0x00, 0x02, 0x00, 0x09, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    ASSERT_EQ(gBootOptions.size(), 3u);
    EXPECT_EQ(FindBootOption(4), nullptr);
    ASSERT_NE(FindBootOption(3), nullptr);
    EXPECT_EQ(FindBootOption(2)->Description, u"Test application");
    EXPECT_EQ(ReadGlobalVariable(u"BootOrder"), (BYTES{0x02, 0x00, 0x01, 0x00, 0x03, 0x00}));
    EXPECT_EQ(gDisabledBootMarker, 0xFFFF);

    // The working copy of BootOrder shows the inactive option as "Disabled".
    UINT16 edited[] = {2, 3, 1};
    MarkDisabledBootOrderEntries(edited, 3);
    EXPECT_EQ(edited[1], gDisabledBootMarker);
    EXPECT_EQ(edited[0], 2);
}

TEST_F(BootFlow, TheBootMenuFallsBackToTheOtherEnabledEntries)
{
    SetGlobal(u"BootOrder", {0x01, 0x00, 0x02, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    ASSERT_EQ(CountBootMenuEntries(), 2);
    EXPECT_EQ(std::u16string(GetBootMenuEntryName(1, 0, MENU_IN_OPTION_ORDER)), u"Test application");
    EXPECT_EQ(GetBootMenuEntryName(2, 0, MENU_IN_OPTION_ORDER), nullptr);
    EXPECT_EQ(LaunchBootMenuEntry(2, 0), EFI_OUT_OF_RESOURCES);

    // The dead entry is chosen: the application boots next, and nothing is tried twice.
    gBootMenuCount = 2;
    gBootMenuSelection = 0;
    gEnterSetupRequested = 0;
    EXPECT_EQ(BootSelectedMenuEntry(), EFI_SUCCESS);
    EXPECT_EQ(mStarts, 1);
    // Setup chosen in the menu boots nothing.
    gEnterSetupRequested = 1;
    EXPECT_EQ(BootSelectedMenuEntry(), EFI_SUCCESS);
    EXPECT_EQ(mStarts, 1);
    gEnterSetupRequested = 0;
}

TEST_F(BootFlow, DiskOptionsShowTheirSize)
{
    // A USB stick of 7,864,320 blocks of 512 bytes behind a PCI controller.
    const BYTES disk = {0x01, 0x01, 0x06, 0x00, 0x00, 0x14, 0x03, 0x05, 0x06, 0x00, 0x02, 0x00, 0x7F, 0xFF, 0x04, 0x00};
    static EFI_BLOCK_IO_MEDIA media{};
    media.MediaPresent = TRUE;
    media.BlockSize = 512;
    media.LastBlock = 7864320 - 1;
    static EFI_BLOCK_IO_PROTOCOL blockIo{};
    blockIo.Media = &media;
    static BYTES diskPath;
    diskPath = disk;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, diskPath.data()),
        EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_BLOCK_IO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &blockIo),
              EFI_SUCCESS);
    BYTES stickPath(disk.begin(), disk.end() - 4);
    const BYTES file = FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
    stickPath.insert(stickPath.end(), file.begin(), file.end());
    SetGlobal(u"Boot0007", LoadOption(u"USB disk ", stickPath, {}));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    ASSERT_NE(FindBootOption(7), nullptr);
    EXPECT_EQ(FindBootOption(7)->Description, u"USB disk (3840MB) ");
    EXPECT_EQ(FindBootOption(2)->Description, u"Test application"); // no disk in its path
}

namespace {

int gFastBoots = 0;
EFI_STATUS EFIAPI FastBoot()
{
    ++gFastBoots;
    return EFI_DEVICE_ERROR;
}

} // namespace

TEST_F(BootFlow, TheFastFlowHandsTheFirstOptionToThePlatform)
{
    SetGlobal(u"BootOrder", {0x02, 0x00, 0x01, 0x00});
    ASSERT_EQ(BuildBootOptionList(true), EFI_SUCCESS);
    ASSERT_EQ(gBootOptions.size(), 1u) << "only the first option is read";

    gFastBoots = 0;
    gBootFlow = BOOT_FLOW_FIRST_OPTION;
    EXPECT_EQ(BootNextThenOrder(), EFI_UNSUPPORTED) << "no fast-boot protocol";
    EXPECT_EQ(gBootFlow, BOOT_FLOW_NORMAL);

    static PLATFORM_FAST_BOOT_PROTOCOL fastBoot{FastBoot};
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&handle, &PLATFORM_FAST_BOOT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &fastBoot),
        EFI_SUCCESS);
    gBootFlow = BOOT_FLOW_FIRST_OPTION;
    EXPECT_EQ(BootNextThenOrder(), EFI_DEVICE_ERROR) << "the platform's answer";
    EXPECT_EQ(gFastBoots, 1);
    EXPECT_EQ(mStarts, 0) << "the platform boots, not the flow";
    EXPECT_EQ(gPostState, POST_STATE_BOOTING);

    // The fast flow hands the boot over before BootNext is taken: it stays for the next start.
    SetGlobal(u"BootNext", {0x02, 0x00});
    gBootFlow = BOOT_FLOW_FIRST_OPTION;
    (void)BootNextThenOrder();
    EXPECT_TRUE(HasGlobal(u"BootNext"));
    EXPECT_EQ(mStarts, 0);
}

namespace {

struct POST_ERROR_CASE {
    const char* What;
    UINT8 Mark;
    EFI_STATUS Policy;
    EFI_STATUS AskResult;
    UINT8 Answer;
    bool Asked;
    bool SetupRequested;
};

struct POST_ERROR_PLATFORM {
    PLATFORM_POST_ERROR_PROTOCOL Errors{};
    PLATFORM_POST_ERROR_POLICY_PROTOCOL Policy{};
    const POST_ERROR_CASE* Case = nullptr;
    int Asks = 0;
};
POST_ERROR_PLATFORM gPostErrors;

EFI_STATUS EFIAPI AskAboutErrors(UINT8* answer)
{
    ++gPostErrors.Asks;
    *answer = gPostErrors.Case->Answer;
    return gPostErrors.Case->AskResult;
}
EFI_STATUS EFIAPI RefreshErrorMarks()
{
    gPostErrors.Errors.ErrorMark = gPostErrors.Case->Mark;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ErrorPolicy(PLATFORM_POST_ERROR_PROTOCOL* errors)
{
    return errors == &gPostErrors.Errors ? gPostErrors.Case->Policy : EFI_INVALID_PARAMETER;
}

} // namespace

TEST_F(BootFlow, ThePlatformsErrorMarksMayLeadToSetup)
{
    constexpr EFI_GUID CMOS_FAIL_GUID = {0xC89DC9C7, 0x5105, 0x472C, {0xA7, 0x43, 0xB1, 0x62, 0x1E, 0x14, 0x2B, 0x41}};
    gPostErrors.Errors.Ask = AskAboutErrors;
    gPostErrors.Errors.Refresh = RefreshErrorMarks;
    gPostErrors.Policy.ShouldReport = ErrorPolicy;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &PLATFORM_POST_ERROR_PROTOCOL_GUID, &gPostErrors.Errors,
                                                     &PLATFORM_POST_ERROR_POLICY_PROTOCOL_GUID, &gPostErrors.Policy,
                                                     nullptr),
              EFI_SUCCESS);
    const POST_ERROR_CASE cases[] = {
        {"no mark", 0, EFI_SUCCESS, EFI_SUCCESS, 1, false, false},
        {"the policy ignores the marks", 1, EFI_UNSUPPORTED, EFI_SUCCESS, 1, false, false},
        {"the user answers setup", 1, EFI_SUCCESS, EFI_SUCCESS, 1, true, true},
        {"the user goes on", 1, EFI_SUCCESS, EFI_SUCCESS, 0, true, false},
        {"the platform answers setup", 1, EFI_SUCCESS, POST_ERROR_ENTER_SETUP, 0, true, true},
    };
    for (const POST_ERROR_CASE& c : cases) {
        SCOPED_TRACE(c.What);
        gPostErrors.Case = &c;
        gPostErrors.Asks = 0;
        gEnterSetupRequested = 0;
        const BYTES failed = {0x00, 0x01};
        ASSERT_EQ(gRT->SetVariable(u"CMOSfailflag", &CMOS_FAIL_GUID, EFI_VARIABLE_NV_BS_RT, failed.size(),
                                   const_cast<UINT8*>(failed.data())),
                  EFI_SUCCESS);
        CheckPlatformPostErrors();
        EXPECT_EQ(gPostErrors.Asks, c.Asked ? 1 : 0);
        EXPECT_EQ(gEnterSetupRequested, c.SetupRequested ? 1 : 0);
        const SIM_VARIABLE* flag = mFirmware.Variables().Find(u"CMOSfailflag", CMOS_FAIL_GUID);
        ASSERT_NE(flag, nullptr);
        EXPECT_EQ(flag->data[1], c.Asked ? 0 : 1) << "the failure mark is cleared once told";
    }
    gEnterSetupRequested = 0;
}

TEST_F(BootFlow, AShellStartedFromAnOptionGetsAClearTextScreen)
{
    mFirmware.Console().SetModes({{80, 25}, {80, 50}, {100, 31}, {128, 40}});
    static constexpr EFI_GUID SHELL_GUID = {
        0x6302D008, 0x7F9B, 0x4F30, {0x87, 0xAC, 0x60, 0xC9, 0xFE, 0xF5, 0xDA, 0x4E}};
    static int shellInterface = 0;
    SIM_FAKE_IMAGE shell;
    shell.devicePath = FilePath(u"\\EFI\\SHELL.EFI");
    shell.entry = [this](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
        (void)gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16*>(u"before the shell"));
        EFI_HANDLE handle = nullptr;
        EXPECT_EQ(gBS->InstallProtocolInterface(&handle, &SHELL_GUID, EFI_NATIVE_INTERFACE, &shellInterface),
                  EFI_SUCCESS);
        mShellScreen = mFirmware.Console().Dump();
        mShellMode = mFirmware.Console().CurrentMode();
        return EFI_SUCCESS;
    };
    mFirmware.Images().RegisterImage(shell);
    SetGlobal(u"Boot0003", LoadOption(u"Shell", FilePath(u"\\EFI\\SHELL.EFI"), {}));
    SetGlobal(u"BootOrder", {0x03, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    (void)BootNextThenOrder();
    EXPECT_EQ(mShellScreen.find("before the shell"), std::string::npos) << mShellScreen;
    EXPECT_EQ(mShellMode.columns, 128u);
    EXPECT_EQ(mShellMode.rows, 40u);
}

TEST_F(BootFlow, UsbOptionsBootTheStickTheyDescribe)
{
    struct USB_DEVICE {
        EFI_USB_IO_PROTOCOL Usb;
        const char16_t* Serial;
    };
    static USB_DEVICE devices[2];
    static UINT16 languages[] = {0x0409};
    static int diskIo = 0;
    static int fileSystem = 0;
    const auto descriptor = [](EFI_USB_IO_PROTOCOL*, EFI_USB_DEVICE_DESCRIPTOR* d) EFIAPI -> EFI_STATUS {
        *d = {};
        d->IdVendor = 0x46F4;
        d->IdProduct = 0x0001;
        d->StrSerialNumber = 3;
        return EFI_SUCCESS;
    };
    const auto supported = [](EFI_USB_IO_PROTOCOL*, UINT16** table, UINT16* size) EFIAPI -> EFI_STATUS {
        *table = languages;
        *size = sizeof(languages);
        return EFI_SUCCESS;
    };
    const auto serial = [](EFI_USB_IO_PROTOCOL* self, UINT16, UINT8, CHAR16** text) EFIAPI -> EFI_STATUS {
        const std::u16string value = reinterpret_cast<USB_DEVICE*>(self)->Serial;
        void* copy = nullptr;
        const UINTN bytes = (value.size() + 1) * sizeof(CHAR16);
        EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, bytes, &copy), EFI_SUCCESS);
        std::memcpy(copy, value.c_str(), bytes);
        *text = static_cast<CHAR16*>(copy);
        return EFI_SUCCESS;
    };
    // Two sticks of one make; only the second carries the removable-media file.
    static BYTES stickPaths[2];
    const char16_t* serials[] = {u"AAAA", u"1234"};
    for (int i = 0; i < 2; ++i) {
        devices[i].Usb.UsbGetDeviceDescriptor = descriptor;
        devices[i].Usb.UsbGetSupportedLanguages = supported;
        devices[i].Usb.UsbGetStringDescriptor = serial;
        devices[i].Serial = serials[i];
        stickPaths[i] = {0x01, 0x01, 0x06,         0x00, 0x00, 0x14, 0x03, 0x05,
                         0x06, 0x00, UINT8(i + 1), 0x00, 0x7F, 0xFF, 0x04, 0x00};
        EFI_HANDLE stick = nullptr;
        ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&stick, &EFI_USB_IO_PROTOCOL_GUID, &devices[i].Usb,
                                                         &EFI_DISK_IO_PROTOCOL_GUID, &diskIo,
                                                         &EFI_DEVICE_PATH_PROTOCOL_GUID, stickPaths[i].data(),
                                                         &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fileSystem, nullptr),
                  EFI_SUCCESS);
        void* opened = nullptr;
        ASSERT_EQ(gBS->OpenProtocol(stick, &EFI_DISK_IO_PROTOCOL_GUID, &opened, gImageHandle, stick,
                                    EFI_OPEN_PROTOCOL_BY_DRIVER),
                  EFI_SUCCESS);
    }
    SIM_FAKE_IMAGE loader;
    loader.devicePath.assign(stickPaths[1].begin(), stickPaths[1].end() - 4);
    const BYTES file = FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
    loader.devicePath.insert(loader.devicePath.end(), file.begin(), file.end());
    loader.entry = [this](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
        ++mStickBoots;
        return EFI_SUCCESS;
    };
    mFirmware.Images().RegisterImage(loader);

    // USB WWID nodes: interface 0, vendor and product, then the serial number.
    const auto wwidOption = [](const std::u16string& serialNumber) {
        BYTES path = {0x03, 0x10};
        Put16(path, UINT16(10 + serialNumber.size() * 2));
        Put16(path, 0);
        Put16(path, 0x46F4);
        Put16(path, 0x0001);
        for (CHAR16 c : serialNumber) {
            Put16(path, c);
        }
        path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
        return LoadOption(u"Stick", path, {});
    };
    SetGlobal(u"Boot0005", wwidOption(u"9999"));
    SetGlobal(u"Boot0006", wwidOption(u"1234"));
    SetGlobal(u"Boot0007", wwidOption(u"AAAA"));
    SetGlobal(u"BootOrder", {0x05, 0x00, 0x06, 0x00});
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    EXPECT_EQ(BootOptionByNumber(5), EFI_NOT_FOUND) << "no stick has that serial";
    EXPECT_EQ(BootOptionByNumber(7), EFI_NOT_FOUND) << "that stick has no loader";
    EXPECT_EQ(mStickBoots, 0);
    EXPECT_EQ(BootOptionByNumber(6), EFI_SUCCESS);
    EXPECT_EQ(mStickBoots, 1);

    // USB class nodes: vendor, product, class, subclass, protocol; all ones match any.
    const auto classOption = [](UINT16 product) {
        BYTES path = {0x03, 0x0F, 0x0B, 0x00};
        Put16(path, 0x46F4);
        Put16(path, product);
        path.insert(path.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x04, 0x00});
        return LoadOption(u"Any stick", path, {});
    };
    SetGlobal(u"Boot0008", classOption(0xFFFF));
    SetGlobal(u"Boot0009", classOption(0x0002));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    EXPECT_EQ(BootOptionByNumber(9), EFI_NOT_FOUND) << "no stick of that product";
    EXPECT_EQ(BootOptionByNumber(8), EFI_SUCCESS) << "the first stick without a loader is passed over";
    EXPECT_EQ(mStickBoots, 2);
}

namespace {

struct HEALTH_DEVICE {
    EFI_DRIVER_HEALTH_PROTOCOL Health;
    std::vector<EFI_DRIVER_HEALTH_STATUS> Answers; // one per GetHealthStatus call, the last repeated
    size_t Calls = 0;
    int Repairs = 0;
};
HEALTH_DEVICE gHealthDevice;

EFI_STATUS EFIAPI GetHealth(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_STATUS* status,
                            EFI_DRIVER_HEALTH_HII_MESSAGE**, EFI_HII_HANDLE*)
{
    const size_t at = std::min(gHealthDevice.Calls++, gHealthDevice.Answers.size() - 1);
    *status = gHealthDevice.Answers[at];
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI RepairDevice(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_REPAIR_NOTIFY)
{
    ++gHealthDevice.Repairs;
    return EFI_SUCCESS;
}

} // namespace

TEST_F(BootFlow, AnUnhealthyDeviceIsRepairedBeforeItIsTriedAgain)
{
    static const BYTES devicePath = {0x01, 0x01, 0x06, 0x00, 0x00, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
    static int browser = 0;
    static int managed = 0;
    static constexpr EFI_GUID MANAGED_GUID = {
        0x1D2C3B4A, 0x5E6F, 0x4071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    gHealthDevice.Health = {GetHealth, RepairDevice};
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&device, &EFI_DEVICE_PATH_PROTOCOL_GUID, devicePath.data(),
                                                     &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &gHealthDevice.Health, nullptr),
              EFI_SUCCESS);
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_FORM_BROWSER2_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &browser),
              EFI_SUCCESS);
    EXPECT_EQ(ConnectDevicePathController(devicePath), EFI_UNSUPPORTED) << "no driver health manages it yet";

    // A driver-health driver whose protocol the device opened, as a bus driver's child does.
    static EFI_DRIVER_HEALTH_PROTOCOL driverHealth = {GetHealth, RepairDevice};
    EFI_HANDLE driver = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&driver, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &driverHealth,
                                                     &MANAGED_GUID, &managed, nullptr),
              EFI_SUCCESS);
    void* opened = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(driver, &MANAGED_GUID, &opened, device, device, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    ASSERT_TRUE(IsDeviceUnderDriverHealth(device));

    struct CASE {
        const char* What;
        std::vector<EFI_DRIVER_HEALTH_STATUS> Answers;
        EFI_STATUS Status;
        int Repairs;
    };
    const CASE cases[] = {
        {"healthy", {EFI_DRIVER_HEALTH_STATUS_HEALTHY}, EFI_SUCCESS, 0},
        {"repaired", {EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED, EFI_DRIVER_HEALTH_STATUS_HEALTHY}, EFI_SUCCESS, 1},
        {"repair does not help",
         {EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED, EFI_DRIVER_HEALTH_STATUS_FAILED},
         EFI_UNSUPPORTED,
         1},
        {"configuration is no repair", {EFI_DRIVER_HEALTH_STATUS_CONFIGURATION_REQUIRED}, EFI_UNSUPPORTED, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        gHealthDevice.Answers = c.Answers;
        gHealthDevice.Calls = 0;
        gHealthDevice.Repairs = 0;
        EXPECT_EQ(ConnectDevicePathController(devicePath), c.Status);
        EXPECT_EQ(gHealthDevice.Repairs, c.Repairs);
    }
}

TEST_F(BootFlow, BootToSetupSupportIsAddedToThePlatformsOwnOsIndications)
{
    constexpr UINT64 FILE_CAPSULE_DELIVERY = 0x4;
    UINT64 supported = FILE_CAPSULE_DELIVERY;
    ASSERT_EQ(gRT->SetVariable(u"OsIndicationsSupported", &EFI_GLOBAL_VARIABLE_GUID,
                               EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(supported),
                               &supported),
              EFI_SUCCESS);
    EXPECT_EQ(HandleEntryOsIndications(), EFI_SUCCESS);
    UINTN size = sizeof(supported);
    ASSERT_EQ(gRT->GetVariable(u"OsIndicationsSupported", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, &supported),
              EFI_SUCCESS);
    EXPECT_EQ(supported, FILE_CAPSULE_DELIVERY | 1);
}

TEST_F(BootFlow, DamagedLoadOptionsAndOrdersNeverStopTheBoot)
{
    BYTES damaged = LoadOption(u"Bad", FilePath(u"\\BAD.EFI"), {});
    damaged[damaged.size() - 3] = 0x01; // its list ends an instance but never the whole path
    SetGlobal(u"Boot0003", damaged);
    SetGlobal(u"Key0001", {0x00, 0x00, 0x00, 0xC0, 0x12, 0x34});          // three keys announced, none there
    SetGlobal(u"BootOrder", {0x03, 0x00, 0x02, 0x00, 0x01});              // a trailing odd byte
    const BYTES order = {0x02, 0x00, 0x00, 0x00, 0x7F, 0x00, 0x03, 0x00}; // a group longer than the value
    ASSERT_EQ(gRT->SetVariable(u"LegacyDevOrder", &LEGACY_DEV_ORDER_GUID, EFI_VARIABLE_NV_BS_RT, order.size(),
                               const_cast<UINT8*>(order.data())),
              EFI_SUCCESS);
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    EXPECT_EQ(BootNextThenOrder(), EFI_NOT_FOUND); // the application returned: setup is next
    EXPECT_EQ(mStarts, 1);
    EXPECT_EQ(mBootCurrent, 2);
}

TEST_F(BootFlow, OpenersThatOpenEachOtherEndTheDriverHealthSearch)
{
    static int managed = 0;
    static constexpr EFI_GUID MANAGED_GUID = {
        0x2A3B4C5D, 0x6E7F, 0x4081, {0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8, 0x09}};
    static EFI_DRIVER_HEALTH_PROTOCOL driverHealth = {GetHealth, RepairDevice};
    EFI_HANDLE driver = nullptr;
    ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&driver, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &driverHealth,
                                                     &MANAGED_GUID, &managed, nullptr),
              EFI_SUCCESS);
    // Two drivers each holding the other's protocol, and one of them the health driver's.
    EFI_HANDLE first = nullptr;
    EFI_HANDLE second = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&first, &MANAGED_GUID, EFI_NATIVE_INTERFACE, &managed), EFI_SUCCESS);
    ASSERT_EQ(gBS->InstallProtocolInterface(&second, &MANAGED_GUID, EFI_NATIVE_INTERFACE, &managed), EFI_SUCCESS);
    void* opened = nullptr;
    ASSERT_EQ(gBS->OpenProtocol(driver, &MANAGED_GUID, &opened, first, first, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->OpenProtocol(first, &MANAGED_GUID, &opened, second, second, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->OpenProtocol(second, &MANAGED_GUID, &opened, first, first, EFI_OPEN_PROTOCOL_BY_DRIVER),
              EFI_SUCCESS);

    static const BYTES devicePath = {0x01, 0x01, 0x06, 0x00, 0x00, 0x1D, 0x7F, 0xFF, 0x04, 0x00};
    EFI_HANDLE device = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&device, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                            const_cast<UINT8*>(devicePath.data())),
              EFI_SUCCESS);
    EXPECT_FALSE(IsDeviceUnderDriverHealth(device));
    EXPECT_TRUE(IsDeviceUnderDriverHealth(second)) << "reached through the first";
}
