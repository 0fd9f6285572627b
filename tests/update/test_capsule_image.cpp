#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/update/capsule_builder.h"
#include "uefi/protocols/section_extraction.h"
#include "update/flash/capsule_image.h"

namespace {

constexpr EFI_GUID OTHER_FILE = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID FOREIGN_EXTRACTOR = {0xDEADBEEF, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

// Expands "compressed" sections by copying what follows their headers.
class CCopyExpander : public CSectionExpander {
public:
    EFI_STATUS Decompress(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out) override
    {
        ++decompressCalls;
        return Copy(data, limit, out);
    }
    EFI_STATUS DecompressLzma(std::span<const UINT8> data, size_t outputSize, EXPANDED_BYTES& out) override
    {
        ++lzmaCalls;
        return Copy(data.subspan(13), outputSize, out);
    }
    EFI_STATUS Extract(const EFI_GUID&, std::span<const UINT8> section, size_t limit, EXPANDED_BYTES& out) override
    {
        ++extractCalls;
        return Copy(section.subspan(section[20]), limit, out);
    }
    size_t inflate = 0; // extra bytes an expansion claims, to test the cap
    int decompressCalls = 0;
    int lzmaCalls = 0;
    int extractCalls = 0;

private:
    EFI_STATUS Copy(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out)
    {
        const size_t size = data.size() + inflate;
        if (size > limit) {
            return EFI_BAD_BUFFER_SIZE;
        }
        out.Bytes.reset(new UINT8[size]());
        std::memcpy(out.Bytes.get(), data.data(), data.size());
        out.Size = size;
        return EFI_SUCCESS;
    }
};

const BYTES DRIVER = Ascii("MZ driver image bytes");

BYTES Pe32()
{
    return Section(0x10, DRIVER);
}

std::string FoundText(std::span<const UINT8> section)
{
    const size_t header = SectionHeaderLength(section);
    return std::string(section.begin() + header, section.end());
}

} // namespace

TEST(CapsuleHeader, SortsBuffersByTheirHeader)
{
    const BYTES good = Capsule(Volume({}));
    BYTES shortSize = good;
    PutU32(shortSize, 24, uint32_t(good.size() - 1));
    BYTES longSize = good;
    PutU32(longSize, 24, uint32_t(good.size() + 1));
    BYTES offsetOutside = good;
    offsetOutside[28] = 0xFF;
    offsetOutside[29] = 0xFF;
    BYTES exactly28(good.begin(), good.begin() + 28);
    PutU32(exactly28, 24, 28);
    BYTES twentyNine(good.begin(), good.begin() + 29);
    PutU32(twentyNine, 24, 29);
    BYTES otherGuid = good;
    otherGuid[0] ^= 1;

    struct CASE {
        const char* name;
        const BYTES& buffer;
        CAPSULE_KIND kind;
        size_t romOffset;
    } cases[] = {
        {"capsule", good, CAPSULE_KIND::CAPSULE, 32},
        {"size smaller than the file", shortSize, CAPSULE_KIND::BARE_ROM, 0},
        {"truncated: size beyond the file", longSize, CAPSULE_KIND::DAMAGED, 0},
        {"ROM offset outside", offsetOutside, CAPSULE_KIND::DAMAGED, 0},
        {"28 bytes", exactly28, CAPSULE_KIND::BARE_ROM, 0},
        {"no room for the ROM offset", twentyNine, CAPSULE_KIND::DAMAGED, 0},
        {"another GUID", otherGuid, CAPSULE_KIND::BARE_ROM, 0},
    };
    for (const CASE& c : cases) {
        size_t offset = 99;
        EXPECT_EQ(ClassifyCapsule(c.buffer, offset), c.kind) << c.name;
        EXPECT_EQ(offset, c.romOffset) << c.name;
    }
}

TEST(CapsuleSearch, FindsTheDriverWhereverTheVolumesPutIt)
{
    const BYTES plain = Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Pe32())});
    const BYTES nested =
        Volume({FfsFile(OTHER_FILE, 0x07, Section(0x19, Ascii("raw"))),
                FfsFile(OTHER_FILE, 0x0B, Section(0x17, Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Pe32())})))});
    const BYTES stored = Volume(
        {FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Concat({Section(0x15, Ascii("ui")), CompressionSection(0, Pe32())}))});
    const BYTES lzma = Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, CompressionSection(2, Pe32()))});
    const BYTES guided =
        Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, GuidedSection(LZMA_CUSTOM_DECOMPRESS_GUID, Pe32()))});
    const BYTES longHeader = Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Section(0x10, DRIVER, true))});
    const BYTES secondVolume = Concat({Volume({FfsFile(OTHER_FILE, 0x07, Pe32())}), plain});

    const BYTES* images[] = {&plain, &nested, &stored, &lzma, &guided, &longHeader, &secondVolume};
    for (const BYTES* image : images) {
        CCopyExpander expander;
        CImageSearch search(expander);
        std::span<const UINT8> section;
        ASSERT_EQ(search.FindSectionInImage(*image, &FLASH_DRIVER_FILE_GUID, 0x10, section), EFI_SUCCESS)
            << (image - *images);
        EXPECT_EQ(FoundText(section), "MZ driver image bytes");
    }
}

TEST(CapsuleSearch, DeadEndsEndInNotFound)
{
    BYTES zeroSection = Section(0x19, {});
    PutU32(zeroSection, 0, 0x19000000); // size 0, type raw
    BYTES hugeSection = Pe32();
    PutU32(hugeSection, 0, 0x10FFFFF0);
    BYTES zeroFile = FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Pe32());
    zeroFile[20] = zeroFile[21] = zeroFile[22] = 0;
    BYTES shortVolume = Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Pe32())});
    shortVolume.resize(shortVolume.size() - 8);

    BYTES deep = Pe32();
    for (size_t i = 0; i <= MAX_SECTION_DEPTH + 1; ++i) {
        deep = CompressionSection(0, deep);
    }

    struct CASE {
        const char* name;
        BYTES image;
    } cases[] = {
        {"pad file", Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0xF0, Pe32())})},
        {"raw file", Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x01, Pe32())})},
        {"foreign extractor",
         Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, GuidedSection(FOREIGN_EXTRACTOR, Pe32()))})},
        {"wanted section in the second guided section",
         Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07,
                         Concat({GuidedSection(CRC32_GUIDED_SECTION_GUID, Section(0x19, Ascii("x"))),
                                 GuidedSection(CRC32_GUIDED_SECTION_GUID, Pe32())}))})},
        {"no volume", BYTES(3 * 4096, 0x5A)},
        {"zero-size section", Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Concat({zeroSection, Pe32()}))})},
        {"section larger than its file", Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, hugeSection)})},
        {"zero-size file", Volume({zeroFile})},
        {"volume longer than the buffer", shortVolume},
        {"nesting too deep", Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, deep)})},
        {"LZMA data shorter than its header",
         Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, Section(0x01, BYTES{4, 0, 0, 0, 2, 1, 2, 3}))})},
    };
    for (const CASE& c : cases) {
        CCopyExpander expander;
        CImageSearch search(expander);
        std::span<const UINT8> section;
        EXPECT_TRUE(EFI_ERROR(search.FindSectionInImage(c.image, &FLASH_DRIVER_FILE_GUID, 0x10, section))) << c.name;
    }
}

TEST(CapsuleSearch, ExpansionsAreCappedInTotal)
{
    const BYTES image = Volume(
        {FfsFile(FLASH_DRIVER_FILE_GUID, 0x07,
                 Concat({CompressionSection(1, Section(0x19, Ascii("first"))), CompressionSection(1, Pe32())}))});
    CCopyExpander expander;
    expander.inflate = MAX_EXPANDED_BYTES / 2 + 1;
    CImageSearch search(expander);
    std::span<const UINT8> section;
    EXPECT_EQ(search.FindSectionInImage(image, &FLASH_DRIVER_FILE_GUID, 0x10, section), EFI_NOT_FOUND);
    EXPECT_EQ(expander.decompressCalls, 2);
    EXPECT_GT(search.ExpandedBytes(), MAX_EXPANDED_BYTES / 2);
    EXPECT_LE(search.ExpandedBytes(), MAX_EXPANDED_BYTES);
}

TEST(CapsuleSearch, BoardExtractorsJoinTheAcceptedList)
{
    EXPECT_FALSE(IsAcceptedExtractor(FOREIGN_EXTRACTOR));
    SetBoardSectionExtractors(std::span<const EFI_GUID>(&FOREIGN_EXTRACTOR, 1));
    const BYTES image = Volume({FfsFile(FLASH_DRIVER_FILE_GUID, 0x07, GuidedSection(FOREIGN_EXTRACTOR, Pe32()))});
    CCopyExpander expander;
    CImageSearch search(expander);
    std::span<const UINT8> section;
    EXPECT_EQ(search.FindSectionInImage(image, &FLASH_DRIVER_FILE_GUID, 0x10, section), EFI_SUCCESS);
    SetBoardSectionExtractors({});
}
