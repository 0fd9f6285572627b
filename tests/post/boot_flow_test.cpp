// Booting on the simulated firmware: the option list read from NVRAM, BootNext used once, and
// a dead option falling through to the next one of BootOrder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "engine/variables/upcalls.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/loaded_image.h"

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
