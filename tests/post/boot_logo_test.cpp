// The logo on the simulated display: placed, captured as a bitmap, and published as the
// boot-graphics table, which says "on screen" exactly while the logo is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/post/post_hot_keys.h"
#include "efi_globals.h"
#include "platform/vendor/boot_flow_image.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_graphics_table.h"
#include "post/logo/boot_logo.h"
#include "post/logo/logo_placement.h"
#include "post/upcalls.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/acpi_table.h"

namespace {

using BYTES = std::vector<UINT8>;

// The operating system's view: the tables installed now, by key.
struct INSTALLED_TABLE {
    UINTN Key;
    BYTES Bytes;
};
std::vector<INSTALLED_TABLE> gTables;
UINTN gNextKey = 1;

EFI_STATUS EFIAPI InstallTable(EFI_ACPI_TABLE_PROTOCOL*, const void* table, UINTN size, UINTN* key)
{
    const auto* bytes = static_cast<const UINT8*>(table);
    *key = gNextKey++;
    gTables.push_back({*key, BYTES(bytes, bytes + size)});
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallTable(EFI_ACPI_TABLE_PROTOCOL*, UINTN key)
{
    for (auto it = gTables.begin(); it != gTables.end(); ++it) {
        if (it->Key == key) {
            gTables.erase(it);
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_ACPI_TABLE_PROTOCOL gAcpiTables = {InstallTable, UninstallTable};

// A 24-bit bitmap of one colour.
BYTES SolidBmp(UINT32 width, UINT32 height, UINT8 red, UINT8 green, UINT8 blue)
{
    const UINT32 rowSize = (width * 3 + 3) / 4 * 4;
    BYTES bmp(54 + size_t(rowSize) * height, 0);
    auto put32 = [&](size_t at, UINT32 v) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = UINT8(v >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, UINT32(bmp.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    for (UINT32 y = 0; y < height; ++y) {
        for (UINT32 x = 0; x < width; ++x) {
            UINT8* p = &bmp[54 + size_t(y) * rowSize + x * 3];
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    return bmp;
}

UINT8 ByteSum(const BYTES& bytes)
{
    UINT8 sum = 0;
    for (UINT8 b : bytes) {
        sum = UINT8(sum + b);
    }
    return sum;
}

class BootLogo : public testing::Test {
protected:
    void SetUp() override
    {
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&handle, &EFI_ACPI_TABLE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gAcpiTables),
            EFI_SUCCESS);
        gQuietBoot = 1;
        gScaleLogo = 0;
        LocateGraphicsOutput();
        ASSERT_NE(gGraphicsOutput, nullptr);
    }

    // The published table lives in this firmware's pool: the next test's firmware must not see it.
    void TearDown() override { RemoveBootLogoTable(); }

    CSimulatedFirmware mFirmware;
};

} // namespace

TEST_F(BootLogo, TheTableDescribesTheCapturedLogoWhileItIsOnScreen)
{
    UINT32 width = 0;
    UINT32 height = 0;
    ASSERT_EQ(GetGraphicsResolution(&width, &height), EFI_SUCCESS);
    const BYTES logo = SolidBmp(40, 20, 0x12, 0x34, 0x56);
    gLogoRegionCount = 1;
    UINTN drawnWidth = 0;
    UINTN drawnHeight = 0;
    ASSERT_EQ(DrawLogoImage(logo, PLACE_LOGO_CENTRE, 0, 0, false, &drawnWidth, &drawnHeight), EFI_SUCCESS);
    gLogoRegionCount = 0;
    EXPECT_EQ(drawnWidth, 40u);
    const UINT64 left = (width - 40) / 2;
    const UINT64 top = height * 382 / 1000 - 10;
    EXPECT_EQ(gLogoRegion.Left, left);
    EXPECT_EQ(gLogoRegion.Top, top);
    EXPECT_EQ(mFirmware.Graphics().Pixel(UINT32(left), UINT32(top)), 0x123456u);

    UINT8* bmp = CaptureScreenBmp();
    ASSERT_NE(bmp, nullptr);
    PublishBootLogoTable(bmp, gLogoRegion.Left, gLogoRegion.Top);
    ASSERT_EQ(gTables.size(), 1u);
    BOOT_GRAPHICS_TABLE table{};
    ASSERT_EQ(gTables[0].Bytes.size(), sizeof(table));
    std::memcpy(&table, gTables[0].Bytes.data(), sizeof(table));
    EXPECT_EQ(ByteSum(gTables[0].Bytes), 0);
    EXPECT_EQ(table.Status, BOOT_GRAPHICS_DISPLAYED);
    EXPECT_EQ(UINT64(table.ImageAddress), reinterpret_cast<UINT64>(bmp));
    EXPECT_EQ(UINT32(table.ImageOffsetX), left);
    // The captured bitmap holds the logo's pixels.
    BMP_CAPTURE_HEADER header{};
    std::memcpy(&header, bmp, sizeof(header));
    EXPECT_EQ(UINT32(header.Width), 40u);
    EXPECT_EQ(UINT32(header.Height), 20u);
    EXPECT_EQ(bmp[54], 0x56);
    EXPECT_EQ(bmp[56], 0x12);

    // Something drew over the logo: the table is installed again, no longer on screen.
    InvalidateBootLogoTable();
    ASSERT_EQ(gTables.size(), 1u);
    EXPECT_EQ(gTables[0].Bytes[offsetof(BOOT_GRAPHICS_TABLE, Status)], 0);
    EXPECT_EQ(ByteSum(gTables[0].Bytes), 0);
}

TEST_F(BootLogo, AScaledLogoIsBlendedBetweenItsPixels)
{
    // Two columns, black and white: scaled up, the columns between are shades of grey.
    BYTES logo = SolidBmp(2, 2, 0, 0, 0);
    for (size_t row = 0; row < 2; ++row) {
        std::memset(&logo[54 + row * 8 + 3], 0xFF, 3);
    }
    gScaleLogo = 1;
    gLogoRegionCount = 1;
    UINTN drawnWidth = 0;
    UINTN drawnHeight = 0;
    ASSERT_EQ(DrawLogoImage(logo, PLACE_TOP_CENTRE, 0, 0, false, &drawnWidth, &drawnHeight), EFI_SUCCESS);
    gLogoRegionCount = 0;
    std::vector<bool> shades(256, false);
    for (UINT64 x = gLogoRegion.Left; x < gLogoRegion.Right; ++x) {
        const UINT32 pixel = mFirmware.Graphics().Pixel(UINT32(x), UINT32(gLogoRegion.Top));
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << "a grey at " << x;
        shades[pixel & 0xFF] = true;
    }
    EXPECT_TRUE(shades[0] && shades[0xFF]);
    EXPECT_GT(std::count(shades.begin(), shades.end(), true), 100);
}

TEST_F(BootLogo, ADamagedLogoIsRefusedAndDrawsNothing)
{
    BYTES logo = SolidBmp(40, 20, 1, 2, 3);
    logo.resize(logo.size() / 2);
    UINTN width = 0;
    UINTN height = 0;
    EXPECT_EQ(DrawLogoImage(logo, PLACE_LOGO_CENTRE, 0, 0, false, &width, &height), EFI_UNSUPPORTED);
    const BYTES garbage = {0xFF, 0xD8, 0xFF, 0x00};
    EXPECT_EQ(DrawLogoImage(garbage, PLACE_LOGO_CENTRE, 0, 0, false, &width, &height), EFI_UNSUPPORTED);
    for (UINT32 pixel : mFirmware.Graphics().Framebuffer()) {
        ASSERT_EQ(pixel, 0u);
    }
}

namespace {

// A badging driver with a list of images, each with its placement.
struct BADGING_IMAGE {
    BYTES Data;
    UINT32 Placement;
};
std::vector<BADGING_IMAGE> gBadgingImages;

EFI_STATUS EFIAPI GetBadgingImage(void*, UINT32* instance, UINT32* format, UINT8** data, UINTN* size, UINT32* placement,
                                  UINTN* x, UINTN* y)
{
    if (*instance >= gBadgingImages.size()) {
        return EFI_NOT_FOUND;
    }
    const BADGING_IMAGE& image = gBadgingImages[*instance];
    void* copy = nullptr;
    EXPECT_EQ(gBS->AllocatePool(EfiBootServicesData, image.Data.size(), &copy), EFI_SUCCESS);
    std::memcpy(copy, image.Data.data(), image.Data.size());
    *data = static_cast<UINT8*>(copy);
    *size = image.Data.size();
    *format = 0;
    *placement = image.Placement;
    *x = 0;
    *y = 0;
    return EFI_SUCCESS;
}

struct BADGING_PROTOCOL {
    decltype(&GetBadgingImage) GetImage;
} gBadging = {GetBadgingImage};

constexpr EFI_GUID BADGING_GUID = {0x170E13C0, 0xBF1B, 0x4218, {0x87, 0x1D, 0x2A, 0xBD, 0xC6, 0xF8, 0x87, 0xBC}};
constexpr EFI_GUID ENGINE_SETTINGS_GUID = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr EFI_GUID BOARD_ITEM_CONTROL_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr EFI_GUID HIGH_RESOLUTION_LOGO_FILE = {
    0x88EAB212, 0xC64F, 0x4DE0, {0xB8, 0x3C, 0x0D, 0xBE, 0x61, 0x4E, 0xEA, 0xCC}};

class BoardLogo : public BootLogo {
protected:
    void SetUp() override
    {
        BootLogo::SetUp();
        gBadgingImages.clear();
        gTables.clear();
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &BADGING_GUID, EFI_NATIVE_INTERFACE, &gBadging), EFI_SUCCESS);
        BYTES settings(81, 0);
        settings[80] = 2; // the scaled logo with its boot-graphics table
        ASSERT_EQ(gRT->SetVariable(u"ZULVEYSetup", &ENGINE_SETTINGS_GUID, EFI_VARIABLE_NV_BS_RT, settings.size(),
                                   settings.data()),
                  EFI_SUCCESS);
    }

    void SetLogoLine(UINT8 shown)
    {
        BYTES control(35, 0);
        control[7] = shown;
        ASSERT_EQ(gRT->SetVariable(u"SIBoardItemControl", &BOARD_ITEM_CONTROL_GUID, EFI_VARIABLE_NV_BS_RT,
                                   control.size(), control.data()),
                  EFI_SUCCESS);
    }
};

} // namespace

TEST_F(BoardLogo, TheBadgingImagesAreDrawnAndAFailedOneWithholdsTheTable)
{
    gBadgingImages = {{SolidBmp(40, 20, 0x11, 0x22, 0x33), PLACE_TOP_CENTRE},
                      {SolidBmp(20, 10, 0x44, 0x55, 0x66), PLACE_BOTTOM_CENTRE}};
    EXPECT_EQ(ShowPostMessage(), EFI_SUCCESS);
    EXPECT_EQ(gTables.size(), 1u) << "both images drawn: the table is published";
    bool seen[2] = {false, false};
    for (UINT32 pixel : mFirmware.Graphics().Framebuffer()) {
        seen[0] = seen[0] || pixel == 0x112233u;
        seen[1] = seen[1] || pixel == 0x445566u;
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    gTables.clear();
    gBadgingImages.push_back({BYTES{'B', 'M', 0, 0}, PLACE_LOGO_CENTRE});
    EXPECT_EQ(ShowPostMessage(), EFI_NOT_FOUND);
    EXPECT_TRUE(gTables.empty()) << "a failed draw publishes no table";
}

TEST_F(BoardLogo, AnUnscaledLogoIsNeitherCapturedNorPublished)
{
    BYTES settings(81, 0);
    settings[80] = 1; // the logo, without scaling or a boot-graphics table
    ASSERT_EQ(gRT->SetVariable(u"ZULVEYSetup", &ENGINE_SETTINGS_GUID, EFI_VARIABLE_NV_BS_RT, settings.size(),
                               settings.data()),
              EFI_SUCCESS);
    gBadgingImages = {{SolidBmp(40, 20, 0x11, 0x22, 0x33), PLACE_TOP_CENTRE}};
    const size_t poolBefore = mFirmware.Memory().LiveBytes();
    EXPECT_EQ(ShowPostMessage(), EFI_SUCCESS);
    EXPECT_TRUE(gTables.empty());
    EXPECT_EQ(mFirmware.Memory().LiveBytes(), poolBefore) << "no capture is kept";
}

TEST_F(BoardLogo, APendingResetOfAnotherDriverIsDone)
{
    static UINT8 request[2] = {0, EfiResetWarm};
    EFI_HANDLE handle = nullptr;
    constexpr EFI_GUID RESET_REQUEST_GUID = {
        0x6CECD5BB, 0x28B5, 0x479A, {0x95, 0x32, 0x69, 0x9B, 0x9A, 0x09, 0x12, 0xDE}};
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &RESET_REQUEST_GUID, EFI_NATIVE_INTERFACE, request), EFI_SUCCESS);
    EXPECT_EQ(ServicePendingResetRequest(), EFI_SUCCESS) << "nothing pending";
    request[0] = 1;
    try {
        (void)ServicePendingResetRequest();
        ADD_FAILURE() << "no reset";
    } catch (const SIM_RESET& reset) {
        EXPECT_EQ(reset.type, EfiResetWarm);
    }
    EXPECT_EQ(request[0], 0) << "the request is taken";
}

TEST_F(BoardLogo, OnLargeScreensTheLogoLineOffBlanksTheLargeLogo)
{
    mFirmware.Graphics().SetModes({{3840, 2160}});
    LocateGraphicsOutput();
    SetLogoLine(0);
    EXPECT_EQ(BlankHighResPostLogo(), EFI_SUCCESS) << "no large logo in the volumes: nothing to blank";
    mFirmware.Images().AddVolume({{HIGH_RESOLUTION_LOGO_FILE,
                                   EFI_FV_FILETYPE_FREEFORM,
                                   {{EFI_SECTION_RAW, SolidBmp(30, 30, 0x77, 0x77, 0x77)}}}});
    const auto lit = [&] {
        size_t count = 0;
        for (UINT32 pixel : mFirmware.Graphics().Framebuffer()) {
            count += pixel == 0x777777u ? 1 : 0;
        }
        return count;
    };
    SetLogoLine(1);
    EXPECT_EQ(DrawHighResPostLogo(), EFI_SUCCESS);
    EXPECT_EQ(lit(), 900u);
    EXPECT_EQ(BlankHighResPostLogo(), EFI_SUCCESS);
    EXPECT_EQ(lit(), 900u) << "the logo line is on";
    SetLogoLine(0);
    EXPECT_EQ(BlankHighResPostLogo(), EFI_SUCCESS);
    EXPECT_EQ(lit(), 0u) << "covered by a black box";
}

namespace {

EFI_STATUS EFIAPI GetInstalledTable(UINTN index, EFI_ACPI_SDT_HEADER** table, UINT32* version, UINTN* key)
{
    if (index >= gTables.size()) {
        return EFI_NOT_FOUND;
    }
    *table = reinterpret_cast<EFI_ACPI_SDT_HEADER*>(gTables[index].Bytes.data());
    *version = 0;
    *key = gTables[index].Key;
    return EFI_SUCCESS;
}

EFI_ACPI_SDT_PROTOCOL gAcpiSdt = {.AcpiVersion = 0, .GetAcpiTable = GetInstalledTable};

BYTES ForeignTable(const char* signature)
{
    BYTES table(56, 0);
    std::memcpy(table.data(), signature, 4);
    table[4] = 56;
    return table;
}

} // namespace

TEST_F(BootLogo, ThePlatformsOwnBootGraphicsTableGivesWayToOurs)
{
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_ACPI_SDT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gAcpiSdt),
              EFI_SUCCESS);
    gTables.clear();
    UINTN key = 0;
    const BYTES before = ForeignTable("BGRT");
    ASSERT_EQ(InstallTable(&gAcpiTables, before.data(), before.size(), &key), EFI_SUCCESS);
    KeepBootLogoTableTheOnlyOne();
    EXPECT_EQ(gTables.size(), 1u) << "without a logo of ours the platform's table stays";

    gLogoRegionCount = 1;
    UINTN width = 0;
    UINTN height = 0;
    ASSERT_EQ(DrawLogoImage(SolidBmp(8, 8, 1, 2, 3), PLACE_LOGO_CENTRE, 0, 0, false, &width, &height), EFI_SUCCESS);
    gLogoRegionCount = 0;
    PublishBootLogoTable(CaptureScreenBmp(), gLogoRegion.Left, gLogoRegion.Top);
    const BYTES other = ForeignTable("FACP");
    const BYTES after = ForeignTable("BGRT");
    ASSERT_EQ(InstallTable(&gAcpiTables, other.data(), other.size(), &key), EFI_SUCCESS);
    ASSERT_EQ(InstallTable(&gAcpiTables, after.data(), after.size(), &key), EFI_SUCCESS);
    ASSERT_EQ(gTables.size(), 4u);

    KeepBootLogoTableTheOnlyOne();
    ASSERT_EQ(gTables.size(), 2u);
    EXPECT_EQ(gTables[0].Key, gBootLogoTableKey);
    EXPECT_EQ(std::memcmp(gTables[1].Bytes.data(), "FACP", 4), 0) << "other tables stay";
}

namespace {

// A board driver lending one picture for the boot flow that shows it.
struct CFlowImage {
    BOOT_FLOW_IMAGE_PROTOCOL Protocol{Release, Get};
    BYTES Image;
    UINT64 X = 0;
    UINT64 Y = 0;
    int Released = 0;

    static CFlowImage& Of(BOOT_FLOW_IMAGE_PROTOCOL* self) { return *reinterpret_cast<CFlowImage*>(self); }
    static EFI_STATUS EFIAPI Release(BOOT_FLOW_IMAGE_PROTOCOL* self)
    {
        ++Of(self).Released;
        return EFI_SUCCESS;
    }
    static EFI_STATUS EFIAPI Get(BOOT_FLOW_IMAGE_PROTOCOL* self, UINT64* x, UINT64* y, const UINT8** image)
    {
        *x = Of(self).X;
        *y = Of(self).Y;
        *image = Of(self).Image.data();
        return EFI_SUCCESS;
    }
};

void SetBootFlow(UINT32 flow)
{
    static constexpr EFI_GUID BOOT_FLOW_GUID = {
        0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"BootFlow"), &BOOT_FLOW_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                               sizeof(flow), &flow),
              EFI_SUCCESS);
}

} // namespace

TEST_F(BootLogo, TheBootFlowPictureIsDrawnWhereItsDriverSaysAndHandedBack)
{
    constexpr UINT32 SHOW_PICTURE_FLOW = 0xB;
    SetBootFlow(SHOW_PICTURE_FLOW);
    EXPECT_EQ(RunBootFlowAction(), EFI_NOT_FOUND) << "no driver lends a picture";

    CFlowImage flow;
    flow.X = 30;
    flow.Y = 12;
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&handle, &BOOT_FLOW_IMAGE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &flow.Protocol),
        EFI_SUCCESS);
    // Not a bitmap: nothing is drawn, and the picture still goes back.
    flow.Image = BYTES(64, 0xFF);
    EXPECT_EQ(RunBootFlowAction(), EFI_SUCCESS);
    EXPECT_EQ(flow.Released, 1);
    EXPECT_NE(mFirmware.Graphics().Pixel(30, 12), 0x0A0B0Cu);

    flow.Image = SolidBmp(6, 4, 0x0A, 0x0B, 0x0C);
    EXPECT_EQ(RunBootFlowAction(), EFI_SUCCESS);
    EXPECT_EQ(flow.Released, 2);
    EXPECT_EQ(mFirmware.Graphics().Pixel(30, 12), 0x0A0B0Cu);
    EXPECT_EQ(mFirmware.Graphics().Pixel(35, 15), 0x0A0B0Cu);
    EXPECT_NE(mFirmware.Graphics().Pixel(36, 12), 0x0A0B0Cu);
}
