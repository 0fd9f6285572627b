#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "post/logo/boot_graphics_table.h"

namespace {

UINT8 ByteSum(const void* data, size_t size)
{
    UINT8 sum = 0;
    for (size_t i = 0; i < size; ++i) {
        sum = UINT8(sum + static_cast<const UINT8*>(data)[i]);
    }
    return sum;
}

} // namespace

TEST(BootGraphicsTable, HasTheAcpiLayoutAndAZeroSum)
{
    const BOOT_GRAPHICS_TABLE table = BuildBootGraphicsTable(0x12345678ABCDULL, 412, 243, BOOT_GRAPHICS_DISPLAYED);
    EXPECT_EQ(std::memcmp(table.Signature, "BGRT", 4), 0);
    EXPECT_EQ(+table.Length, 56u);
    EXPECT_EQ(+table.Version, 1);
    EXPECT_EQ(table.Status, BOOT_GRAPHICS_DISPLAYED);
    EXPECT_EQ(table.ImageType, 0);
    EXPECT_EQ(+table.ImageAddress, 0x12345678ABCDULL);
    EXPECT_EQ(+table.ImageOffsetX, 412u);
    EXPECT_EQ(+table.ImageOffsetY, 243u);
    EXPECT_EQ(ByteSum(&table, sizeof(table)), 0);

    // Clearing the displayed bit keeps the sum right once the table is sealed again.
    BOOT_GRAPHICS_TABLE cleared = table;
    cleared.Status = 0;
    SealBootGraphicsTable(cleared);
    EXPECT_EQ(ByteSum(&cleared, sizeof(cleared)), 0);
}

TEST(BootGraphicsTable, TheAcpiCompilerReadsItWithoutComplaint)
{
    if (std::system("command -v iasl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "iasl (acpica-tools) is not installed";
    }
    const BOOT_GRAPHICS_TABLE table = BuildBootGraphicsTable(0x7E000000, 100, 200, BOOT_GRAPHICS_DISPLAYED);
    const std::string folder = testing::TempDir();
    const std::string binary = folder + "/bgrt.dat";
    std::ofstream(binary, std::ios::binary).write(reinterpret_cast<const char*>(&table), sizeof(table));
    const std::string log = folder + "/bgrt.log";
    const std::string command = "cd '" + folder + "' && iasl -d bgrt.dat >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream dsl(folder + "/bgrt.dsl");
    const std::string text((std::istreambuf_iterator<char>(dsl)), {});
    EXPECT_NE(text.find("Boot Graphics Resource Table"), std::string::npos) << text;
    EXPECT_EQ(text.find("Invalid"), std::string::npos) << text;
    EXPECT_EQ(text.find("Incorrect checksum"), std::string::npos) << text;
    EXPECT_NE(text.find("Image OffsetX : 00000064"), std::string::npos) << text;
}

TEST(BootGraphicsTable, TheCaptureIsABottomUp24BitBitmap)
{
    // 3 x 2 pixels: 9 bytes of pixels and 3 of padding per row.
    EXPECT_EQ(BmpCaptureImageSize(3, 2), 24u);
    EXPECT_EQ(BmpCaptureBufferSize(3, 2), BMP_CAPTURE_MIN_BUFFER);
    EXPECT_EQ(BmpCaptureBufferSize(2048, 1024), 2048u * 3 * 1024 + 54);
    const std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels = {{1, 2, 3, 0},    {4, 5, 6, 0},    {7, 8, 9, 0},
                                                               {11, 12, 13, 0}, {14, 15, 16, 0}, {17, 18, 19, 0}};
    std::vector<UINT8> bmp(BmpCaptureBufferSize(3, 2), 0);
    WriteBmpCapture(pixels, 3, 2, bmp);
    BMP_CAPTURE_HEADER header{};
    std::memcpy(&header, bmp.data(), sizeof(header));
    EXPECT_EQ(UINT32(header.FileSize), 78u);
    EXPECT_EQ(UINT32(header.PixelOffset), 54u);
    EXPECT_EQ(UINT32(header.InfoSize), 40u);
    EXPECT_EQ(UINT16(header.BitsPerPixel), 24);
    EXPECT_EQ(UINT32(header.ImageSize), 24u);
    // The bottom screen row comes first.
    const std::vector<UINT8> rows(bmp.begin() + 54, bmp.begin() + 78);
    const std::vector<UINT8> expected = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0,
                                         1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};
    EXPECT_EQ(rows, expected);
}
