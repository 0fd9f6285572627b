// Boot#### options and BootOrder as the board builds and reads them.
#include <gtest/gtest.h>

#include <set>

#include "reference/boot/load_option.h"
#include "uefi/protocols/device_path.h"

namespace {

// A PCI node and the end node: the path of a disk controller.
const std::vector<UINT8> DISK_PATH = {
    HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0x00, 0x03, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0,
};

std::vector<UINT8> Concat(std::vector<UINT8> a, const std::vector<UINT8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LoadOption, RoundTripsAttributesAndPath)
{
    const std::vector<UINT8> option = BuildLoadOption(LOAD_OPTION_ACTIVE, u"Boot Disk", DISK_PATH);
    EXPECT_EQ(option.size(), 4 + 2 + sizeof(u"Boot Disk") + DISK_PATH.size());
    const auto view = ParseLoadOption(option);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Attributes, LOAD_OPTION_ACTIVE);
    EXPECT_EQ(std::vector<UINT8>(view->FilePath.begin(), view->FilePath.end()), DISK_PATH);
}

TEST(LoadOption, RejectsDamagedOptions)
{
    const std::vector<UINT8> whole = BuildLoadOption(LOAD_OPTION_ACTIVE, u"Disk", DISK_PATH);
    // Cut inside the path, inside the description, inside the fixed fields.
    for (size_t cut : {whole.size() - 1, size_t(9), size_t(3), size_t(0)}) {
        const std::vector<UINT8> cutOption(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_FALSE(ParseLoadOption(cutOption)) << cut;
    }
    // A description that never ends.
    std::vector<UINT8> unterminated = {1, 0, 0, 0, 4, 0};
    unterminated.insert(unterminated.end(), 2 * (MAX_LOAD_OPTION_DESCRIPTION + 2), u'A');
    EXPECT_FALSE(ParseLoadOption(unterminated));
}

TEST(DevicePath, MeasuresWithinItsBytes)
{
    EXPECT_EQ(MeasureDevicePath(DISK_PATH), DISK_PATH.size());
    // Bytes after the end node are not part of the path.
    EXPECT_EQ(MeasureDevicePath(Concat(DISK_PATH, {1, 2, 3})), DISK_PATH.size());

    const std::vector<std::vector<UINT8>> broken = {
        {HARDWARE_DEVICE_PATH, HW_PCI_DP, 6, 0, 0, 3},                // no end node
        {HARDWARE_DEVICE_PATH, HW_PCI_DP, 2, 0, 0x7F, 0xFF, 4, 0},    // a node shorter than its header
        {HARDWARE_DEVICE_PATH, HW_PCI_DP, 0x40, 0, 0x7F, 0xFF, 4, 0}, // a node longer than the bytes
        {},
    };
    for (const auto& path : broken) {
        EXPECT_FALSE(MeasureDevicePath(path));
    }
}

TEST(DevicePath, AppendsTheLoaderFile)
{
    const std::vector<UINT8> path = AppendFilePath(DISK_PATH, u"\\A.EFI");
    const size_t fileNode = 4 + sizeof(u"\\A.EFI");
    ASSERT_EQ(MeasureDevicePath(path), DISK_PATH.size() + fileNode);
    EXPECT_EQ(path[6], MEDIA_DEVICE_PATH);
    EXPECT_EQ(path[7], MEDIA_FILEPATH_DP);
    EXPECT_EQ(path[8], fileNode);
    EXPECT_EQ(path[10], '\\');
    EXPECT_EQ(path[12], 'A');
    EXPECT_TRUE(DevicePathHasNode(path, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP));
    EXPECT_TRUE(DevicePathHasNode(path, HARDWARE_DEVICE_PATH, HW_PCI_DP));
    EXPECT_FALSE(DevicePathHasNode(path, MESSAGING_DEVICE_PATH, MSG_USB_DP));
}

TEST(BootOptionName, FormatsAndParsesFourUpperCaseDigits)
{
    EXPECT_EQ(BootOptionName(0x0000), u"Boot0000");
    EXPECT_EQ(BootOptionName(0x1A2F), u"Boot1A2F");
    EXPECT_EQ(ParseBootOptionName(u"Boot1A2F"), 0x1A2F);
    EXPECT_EQ(ParseBootOptionName(u"BootFFFF"), 0xFFFF);
    for (const char16_t* name : {u"Boot1a2f", u"BootOrder", u"Boot123", u"Boot12345", u"Driver0001", u"boot0001"}) {
        EXPECT_FALSE(ParseBootOptionName(name));
    }
}

struct ORDER_CASE {
    const char* what;
    std::vector<UINT16> order;
    std::vector<UINT16> expected;
};

TEST(BootOrder, HoldsTheDiskOptionAndTheKeptEntries)
{
    constexpr UINT16 DISK = 3;
    const std::set<UINT16> kept = {1, 2, 5};
    const ORDER_CASE cases[] = {
        {"empty order: the disk alone", {}, {3}},
        {"missing disk goes first", {1, 2}, {3, 1, 2}},
        {"the user's place for the disk stays", {1, 3, 2}, {1, 3, 2}},
        {"dropped and repeated entries go", {4, 1, 1, 3, 6, 2}, {1, 3, 2}},
        {"a repeated disk entry is kept once", {3, 5, 3}, {3, 5}},
    };
    for (const ORDER_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArrangeBootOrder(c.order, DISK, [&](UINT16 n) { return kept.count(n) != 0; }), c.expected);
    }
}

} // namespace
