#include <gtest/gtest.h>

#include <vector>

#include "post/boot/device_path_text.h"

using BYTES = std::vector<UINT8>;

namespace {

const BYTES ACPI_ROOT = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00};
const BYTES PCI_1F_2 = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F};
const BYTES ATAPI_SECONDARY_SLAVE = {0x03, 0x01, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00};
const BYTES END = {0x7F, 0xFF, 0x04, 0x00};

BYTES Path(std::initializer_list<BYTES> nodes)
{
    BYTES path;
    for (const BYTES& node : nodes) {
        path.insert(path.end(), node.begin(), node.end());
    }
    return path;
}

BYTES GptPartition(UINT32 number)
{
    BYTES node(42, 0);
    node[0] = 0x04;
    node[1] = 0x01;
    node[2] = 42;
    node[4] = UINT8(number);
    for (int i = 0; i < 16; ++i) {
        node[24 + i] = UINT8(0x10 + i);
    }
    node[40] = 2;
    node[41] = 2;
    return node;
}

} // namespace

TEST(DevicePathText, NamesEachNodeInShortForm)
{
    EXPECT_EQ(DevicePathShortText(Path({ACPI_ROOT, PCI_1F_2, ATAPI_SECONDARY_SLAVE, END})),
              u"PCI(1F|2)\\ATA(Sec,Sl)\\");
    EXPECT_EQ(DevicePathShortText(Path({GptPartition(1), END})), u"HD(Part1,Sig13121110-1514-1716-1819-1A1B1C1D1E1F)");
    const BYTES unknown = {0x01, 0x7E, 0x04, 0x00};
    EXPECT_EQ(DevicePathShortText(Path({unknown, END})), u"DevicePath(Type 1, SubType 7e)");
}

TEST(DevicePathText, NeverReadsPastANodeOrTheLimit)
{
    // A PCI node cut to its header gets the generic fragment.
    const BYTES shortPci = {0x01, 0x01, 0x04, 0x00};
    EXPECT_EQ(DevicePathShortText(Path({shortPci, END})), u"DevicePath(Type 1, SubType 1)");
    // A damaged length ends the walk.
    const BYTES damaged = {0x01, 0x01, 0x40, 0x00, 0x02};
    EXPECT_EQ(DevicePathShortText(Path({PCI_1F_2, damaged})), u"PCI(1F|2)\\");
    // Hundreds of nodes stop at the text limit.
    BYTES many;
    for (int i = 0; i < 200; ++i) {
        many.insert(many.end(), PCI_1F_2.begin(), PCI_1F_2.end());
    }
    many.insert(many.end(), END.begin(), END.end());
    EXPECT_EQ(DevicePathShortText(many).size(), DEVICE_PATH_TEXT_MAX_CHARS);
}
