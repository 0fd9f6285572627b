#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/boot/load_option.h"

namespace {

using BYTES = std::vector<UINT8>;

void Put16(BYTES& b, UINT16 v)
{
    b.push_back(UINT8(v));
    b.push_back(UINT8(v >> 8));
}

BYTES FileNode(const std::u16string& path)
{
    BYTES node = {0x04, 0x04};
    Put16(node, UINT16(4 + (path.size() + 1) * 2));
    for (CHAR16 c : path) {
        Put16(node, c);
    }
    Put16(node, 0);
    return node;
}

const BYTES END_NODE = {0x7F, 0xFF, 0x04, 0x00};

BYTES MakeLoadOption(UINT32 attributes, const std::u16string& description, const BYTES& paths, const BYTES& optional,
                     int lengthAdjust = 0)
{
    BYTES b;
    for (int i = 0; i < 4; ++i) {
        b.push_back(UINT8(attributes >> (8 * i)));
    }
    Put16(b, UINT16(int(paths.size()) + lengthAdjust));
    for (CHAR16 c : description) {
        Put16(b, c);
    }
    Put16(b, 0);
    b.insert(b.end(), paths.begin(), paths.end());
    b.insert(b.end(), optional.begin(), optional.end());
    return b;
}

BYTES Concat(std::initializer_list<BYTES> parts)
{
    BYTES all;
    for (const BYTES& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

} // namespace

TEST(LoadOption, ParsesDescriptionPathsAndOptionalData)
{
    const BYTES paths = Concat({FileNode(u"\\EFI\\A.EFI"), END_NODE});
    const BYTES value = MakeLoadOption(LOAD_OPTION_ACTIVE, u"Disk", paths, {0xAA, 0xBB, 0xCC});
    const auto option = ParseLoadOption(value);
    ASSERT_TRUE(option);
    EXPECT_EQ(option->Attributes, LOAD_OPTION_ACTIVE);
    EXPECT_EQ(option->Description, u"Disk");
    EXPECT_EQ(option->FilePathList.size(), paths.size());
    EXPECT_EQ(BYTES(option->OptionalData.begin(), option->OptionalData.end()), (BYTES{0xAA, 0xBB, 0xCC}));

    // Two instances, the first closed by an end-of-instance node.
    const BYTES instanceEnd = {0x7F, 0x01, 0x04, 0x00};
    const BYTES twoInstances = Concat({FileNode(u"\\A"), instanceEnd, FileNode(u"\\B"), END_NODE});
    EXPECT_TRUE(ParseLoadOption(MakeLoadOption(0, u"", twoInstances, {})));
}

TEST(LoadOption, RefusesDamagedValues)
{
    const BYTES file = FileNode(u"\\X");
    BYTES shortNode = Concat({file, END_NODE});
    shortNode[2] = 2; // a node shorter than its header
    BYTES longNode = Concat({file, END_NODE});
    longNode[2] = 200; // a node longer than the list
    const BYTES unterminated = {0, 0, 0, 0, 0, 0, 'N', 0, 'a', 0};
    struct CASE {
        const char* What;
        BYTES Value;
    };
    const CASE cases[] = {
        {"empty", {}},
        {"header only", {1, 0, 0, 0, 4, 0}},
        {"description without terminator", unterminated},
        {"list longer than the value", MakeLoadOption(0, u"A", Concat({file, END_NODE}), {}, 10)},
        {"list cut inside a node", MakeLoadOption(0, u"A", Concat({file, END_NODE}), {}, -6)},
        {"no end node", MakeLoadOption(0, u"A", file, {})},
        {"empty list", MakeLoadOption(0, u"A", {}, {})},
        {"node shorter than a header", MakeLoadOption(0, u"A", shortNode, {})},
        {"node past the list", MakeLoadOption(0, u"A", longNode, {})},
    };
    for (const CASE& c : cases) {
        EXPECT_FALSE(ParseLoadOption(c.Value)) << c.What;
    }
}

TEST(LoadOption, RecognisesOptionNamesInAnyCase)
{
    struct CASE {
        std::u16string Name;
        bool Valid;
        LOAD_OPTION_KIND Kind;
        UINT16 Number;
    };
    const CASE cases[] = {
        {u"Boot0001", true, LOAD_OPTION_KIND::BOOT, 0x0001},
        {u"boot00aF", true, LOAD_OPTION_KIND::BOOT, 0x00AF},
        {u"Driver1234", true, LOAD_OPTION_KIND::DRIVER, 0x1234},
        {u"Key0002", true, LOAD_OPTION_KIND::KEY, 0x0002},
        {u"BootNext", false, {}, 0},
        {u"Boot00001", false, {}, 0},
        {u"Boot001", false, {}, 0},
        {u"BootOrder", false, {}, 0},
        {u"Boot00G1", false, {}, 0},
    };
    for (const CASE& c : cases) {
        const auto name = ParseLoadOptionName(c.Name);
        ASSERT_EQ(name.has_value(), c.Valid) << std::string(c.Name.begin(), c.Name.end());
        if (c.Valid) {
            EXPECT_EQ(name->Kind, c.Kind);
            EXPECT_EQ(name->Number, c.Number);
        }
    }
}

TEST(LoadOption, HotKeysFollowTheTenByteHeader)
{
    // Two keys (count in bits 30-31): F8, then 'a'.
    const BYTES value = {0x00, 0x00, 0x00, 0x80, 0x78, 0x56, 0x34, 0x12, 0x03,
                         0x00, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x61, 0x00};
    const auto option = ParseKeyOption(value);
    ASSERT_TRUE(option);
    EXPECT_EQ(option->BootOptionCrc, 0x12345678u);
    EXPECT_EQ(option->BootOption, 3);
    ASSERT_EQ(option->KeyCount, 2);
    EXPECT_EQ(option->Keys[0].ScanCode, SCAN_F8);
    EXPECT_EQ(option->Keys[1].UnicodeChar, u'a');
    // A value too short for its keys is refused.
    EXPECT_FALSE(ParseKeyOption(BYTES(value.begin(), value.end() - 1)));
    EXPECT_FALSE(ParseKeyOption(BYTES(value.begin(), value.begin() + 9)));
}
