#include "update/net/zip_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/update/one_entry_zip.h"

namespace {

using BYTES = std::vector<UINT8>;

void Put(BYTES& out, UINT32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(UINT8(value >> (8 * i)));
    }
}

struct ZIP_FIXTURE {
    std::string Name = "M900K.CAP";
    BYTES Extra = {1, 2, 3};
    UINT16 Flags = 0;
    UINT16 Method = ZIP_METHOD_DEFLATE;
    UINT32 DeclaredSize = 0; // 0: the real size
    BYTES Data;

    BYTES Build(const BYTES& content, const BYTES& compressed) const
    {
        BYTES zip;
        Put(zip, ZIP_LOCAL_HEADER_SIGNATURE, 4);
        Put(zip, 20, 2);
        Put(zip, Flags, 2);
        Put(zip, Method, 2);
        Put(zip, 0, 4);
        Put(zip, UINT32(crc32(0, content.data(), uInt(content.size()))), 4);
        Put(zip, UINT32(compressed.size()), 4);
        Put(zip, DeclaredSize != 0 ? DeclaredSize : UINT32(content.size()), 4);
        Put(zip, UINT16(Name.size()), 2);
        Put(zip, UINT16(Extra.size()), 2);
        zip.insert(zip.end(), Name.begin(), Name.end());
        zip.insert(zip.end(), Extra.begin(), Extra.end());
        zip.insert(zip.end(), compressed.begin(), compressed.end());
        return zip;
    }
};

BYTES Content(size_t size)
{
    BYTES content(size);
    for (size_t i = 0; i < size; ++i) {
        content[i] = UINT8((i * 7) ^ (i >> 9));
    }
    return content;
}

TEST(ZipArchive, InflatesTheFirstEntryToItsDeclaredSize)
{
    const BYTES content = Content(300 * 1024); // several inflate blocks
    const ZIP_FIXTURE fixture;
    const BYTES zip = fixture.Build(content, RawDeflate(content, 9));
    ZIP_ENTRY entry{};
    ASSERT_EQ(FindFirstZipEntry(zip, entry), ZIP_RESULT::Ok);
    EXPECT_EQ(entry.Name, "M900K.CAP");
    std::unique_ptr<UINT8[]> output;
    UINT64 size = 0;
    ASSERT_EQ(InflateZipEntry(entry, output, size), ZIP_RESULT::Ok);
    ASSERT_EQ(size, content.size());
    EXPECT_EQ(BYTES(output.get(), output.get() + size), content);
}

TEST(ZipArchive, SizesThatTheArchiveDoesNotHoldAreRefused)
{
    const BYTES content = Content(1000);
    const ZIP_FIXTURE fixture;
    const BYTES zip = fixture.Build(content, RawDeflate(content, 9));
    for (const size_t cut : {size_t(0), size_t(29), size_t(30 + 4), zip.size() - 1}) {
        ZIP_ENTRY entry{};
        EXPECT_EQ(FindFirstZipEntry(BYTES(zip.begin(), zip.begin() + cut), entry), ZIP_RESULT::Truncated) << cut;
    }
    BYTES notZip = zip;
    notZip[0] = 'X';
    ZIP_FIXTURE described = fixture;
    described.Flags = 0x0008;
    ZIP_ENTRY entry{};
    EXPECT_EQ(FindFirstZipEntry(notZip, entry), ZIP_RESULT::BadHeader);
    EXPECT_EQ(FindFirstZipEntry(described.Build(content, RawDeflate(content, 9)), entry), ZIP_RESULT::BadHeader);
}

TEST(ZipArchive, AStreamThatDoesNotMatchItsHeaderLeavesNoData)
{
    const BYTES content = Content(5000);
    const BYTES compressed = RawDeflate(content, 9);
    struct CASE {
        const char* What;
        ZIP_FIXTURE Fixture;
        BYTES Compressed;
        ZIP_RESULT Result;
    };
    ZIP_FIXTURE longer;
    longer.DeclaredSize = 6000;
    ZIP_FIXTURE shorter;
    shorter.DeclaredSize = 4000;
    ZIP_FIXTURE stored;
    stored.Method = 0;
    ZIP_FIXTURE huge;
    huge.DeclaredSize = UINT32(ZIP_MAX_UNPACKED_BYTES + 1);
    BYTES damaged = compressed;
    damaged[damaged.size() / 2] ^= 0x55;
    const std::vector<CASE> cases = {
        {"a declared size past the stream's end", longer, compressed, ZIP_RESULT::BadStream},
        {"a stream longer than declared", shorter, compressed, ZIP_RESULT::BadStream},
        {"a stored entry", stored, content, ZIP_RESULT::BadStream},
        {"an output above the cap", huge, compressed, ZIP_RESULT::BadSize},
        {"a cut stream", ZIP_FIXTURE{}, BYTES(compressed.begin(), compressed.end() - 10), ZIP_RESULT::BadStream},
        {"garbage", ZIP_FIXTURE{}, BYTES(200, 0xFF), ZIP_RESULT::BadStream},
        {"an empty entry", ZIP_FIXTURE{}, BYTES{}, ZIP_RESULT::BadSize},
    };
    for (const CASE& c : cases) {
        const BYTES zip = c.Fixture.Build(c.What == std::string("an empty entry") ? BYTES{} : content, c.Compressed);
        ZIP_ENTRY entry{};
        ASSERT_EQ(FindFirstZipEntry(zip, entry), ZIP_RESULT::Ok) << c.What;
        std::unique_ptr<UINT8[]> output(new UINT8[1]);
        UINT64 size = 99;
        EXPECT_EQ(InflateZipEntry(entry, output, size), c.Result) << c.What;
        EXPECT_EQ(output, nullptr) << c.What;
        EXPECT_EQ(size, 0u) << c.What;
    }
}

TEST(ZipArchive, OnlyAPlainCapsuleNameMayBeWrittenToAStick)
{
    const std::string longName = std::string(ZIP_MAX_NAME_CHARS - 4, 'a') + ".cap";
    for (const std::string& name : {std::string("M900K.CAP"), std::string("a_long_release_name_5801.Cap"), longName}) {
        EXPECT_EQ(CapsuleFileName(name), name);
    }
    for (const std::string& name :
         {std::string("startup.nsh"), std::string("\\EFI\\BOOT\\BOOTX64.EFI"), std::string("fw/M900K.CAP"),
          std::string("..\\M.CAP"), std::string(".CAP"), std::string("M900K.CAP.efi"), std::string("a\x01.CAP"),
          std::string("fs0:M.CAP"), std::string(""), longName + "x.cap"}) {
        EXPECT_TRUE(CapsuleFileName(name).empty()) << name;
    }
}

} // namespace
