// The logo on the simulated display: placed, captured as a bitmap, and published as the
// boot-graphics table, which says "on screen" exactly while the logo is.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_graphics_table.h"
#include "post/logo/boot_logo.h"
#include "post/logo/logo_placement.h"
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
