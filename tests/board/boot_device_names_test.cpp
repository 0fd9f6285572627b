// Where a boot disk is connected, and its name.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "board/boot/boot_device_names.h"
#include "efi_globals.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/component_name.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/simple_file_system.h"

namespace {

constexpr UINT64 PCI_WINDOW = 0xF8000000;

struct FAKE_DISK {
    EFI_DISK_INFO_PROTOCOL Protocol;
    UINT32 Channel;
    UINT32 Device;
    std::vector<UINT8> Path;
};

EFI_STATUS EFIAPI FakeWhichIde(EFI_DISK_INFO_PROTOCOL* self, UINT32* channel, UINT32* device)
{
    auto* disk = reinterpret_cast<FAKE_DISK*>(self);
    *channel = disk->Channel;
    *device = disk->Device;
    return EFI_SUCCESS;
}

struct FAKE_PCI {
    EFI_PCI_IO_PROTOCOL Protocol;
    UINTN Device;
    UINTN Function;
    std::vector<UINT8> Path;
};

EFI_STATUS EFIAPI FakeGetLocation(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device, UINTN* function)
{
    auto* pci = reinterpret_cast<FAKE_PCI*>(self);
    *segment = 0;
    *bus = 0;
    *device = pci->Device;
    *function = pci->Function;
    return EFI_SUCCESS;
}

const CHAR16* gDiskName = u"VX SSD 256   ";
EFI_STATUS EFIAPI FakeControllerName(EFI_COMPONENT_NAME2_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*, CHAR16** name)
{
    *name = const_cast<CHAR16*>(gDiskName);
    return EFI_SUCCESS;
}
EFI_COMPONENT_NAME2_PROTOCOL gFakeNames = {nullptr, FakeControllerName, const_cast<CHAR8*>("en-US;en")};

std::vector<UINT8> Path(std::initializer_list<std::vector<UINT8>> nodes)
{
    std::vector<UINT8> path = {2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0};
    for (const auto& node : nodes) {
        path.insert(path.end(), node.begin(), node.end());
    }
    path.insert(path.end(), {0x7F, 0xFF, 4, 0});
    return path;
}
std::vector<UINT8> Pci(UINT8 device, UINT8 function)
{
    return {1, 1, 6, 0, function, device};
}
const std::vector<UINT8> SATA = {3, 0x12, 10, 0, 0, 0, 0xFF, 0xFF, 0, 0};
const std::vector<UINT8> ATAPI = {3, 0x01, 8, 0, 0, 0, 0, 0};
const std::vector<UINT8> NVME = {3, 0x17, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class CBootDeviceNames : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
    std::list<FAKE_DISK> mDisks;
    std::list<FAKE_PCI> mPci;

    EFI_HANDLE AddDisk(std::vector<UINT8> path, UINT32 channel, UINT32 device)
    {
        FAKE_DISK& disk = mDisks.emplace_back();
        disk.Protocol.WhichIde = FakeWhichIde;
        disk.Channel = channel;
        disk.Device = device;
        disk.Path = std::move(path);
        EFI_HANDLE handle = mFirmware.Protocols().Add(nullptr, EFI_DISK_INFO_PROTOCOL_GUID, &disk.Protocol);
        mFirmware.Protocols().Add(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, disk.Path.data());
        return handle;
    }

    // A SATA controller at bus 0 (device, function) with its configuration identity.
    void AddController(std::vector<UINT8> path, UINT8 device, UINT8 function, UINT32 id)
    {
        FAKE_PCI& pci = mPci.emplace_back();
        pci.Protocol.GetLocation = FakeGetLocation;
        pci.Device = device;
        pci.Function = function;
        pci.Path = std::move(path);
        EFI_HANDLE handle = mFirmware.Protocols().Add(nullptr, EFI_PCI_IO_PROTOCOL_GUID, &pci.Protocol);
        mFirmware.Protocols().Add(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, pci.Path.data());
        mFirmware.Hardware().SetMmio(PCI_WINDOW + (UINT64(device) << 15 | UINT64(function) << 12), id);
    }
};

TEST_F(CBootDeviceNames, ConnectorsByControllerAndPort)
{
    // The chipset's SATA controller, as the board sees it at device 0 function 1.
    AddController(Path({Pci(0, 1)}), 0, 1, 0x43B81022);
    // The processor's controller of the newer family at device 0 function 2.
    AddController(Path({Pci(0, 2)}), 0, 2, 0x79011022);
    const struct {
        std::vector<UINT8> DiskPath;
        UINT32 Channel;
        UINT32 Device;
        UINT32 Connector;
    } cases[] = {
        {Path({Pci(0, 1), SATA}), 0, 0, 0},
        {Path({Pci(0, 1), SATA}), 2, 0, 4}, // the M.2 slot
        {Path({Pci(0, 1), SATA}), 3, 0, 5}, // SATA6G_6
        {Path({Pci(0, 1), SATA}), 9, 0, 255},
        {Path({Pci(0, 2), SATA}), 3, 0, 4},
        {Path({Pci(0, 2), SATA}), 1, 0, 1},
        {Path({Pci(0x11, 0), SATA}), 1, 0, 4},
        {Path({Pci(1, 1), NVME}), 0, 0, 255},
        {Path({Pci(0x14, 1), ATAPI}), 1, 1, 3},
        // The second function's slave drives lie beyond the port table.
        {Path({Pci(0x14, 5), ATAPI}), 1, 1, 255},
        {Path({Pci(0x14, 5), ATAPI}), 1, 0, 5},
        {Path({Pci(0x1F, 2), SATA}), 0, 0, 255},
    };
    for (const auto& c : cases) {
        EFI_HANDLE disk = AddDisk(c.DiskPath, c.Channel, c.Device);
        EXPECT_EQ(GetDiskPortNumber(disk), c.Connector) << "channel " << c.Channel << " device " << c.Device;
    }
}

TEST_F(CBootDeviceNames, TheDisksNameFromItsDriverWithoutTrailingBlanks)
{
    EFI_HANDLE disk = AddDisk(Path({Pci(0, 1), SATA}), 0, 0);
    EFI_HANDLE driver = mFirmware.Protocols().Add(nullptr, EFI_COMPONENT_NAME2_PROTOCOL_GUID, &gFakeNames);
    void* interface = nullptr;
    ASSERT_EQ(
        gBS->OpenProtocol(disk, &EFI_DISK_INFO_PROTOCOL_GUID, &interface, driver, disk, EFI_OPEN_PROTOCOL_BY_DRIVER),
        EFI_SUCCESS);
    CHAR16 name[DISK_NAME_CHARS + 1] = {};
    EXPECT_EQ(GetDiskDeviceName(disk, name), 10u);
    EXPECT_EQ(std::u16string(name), u"VX SSD 256");

    gDiskName = u"     ";
    EXPECT_EQ(GetDiskDeviceName(disk, name), 0u);
    // A name longer than its field is cut.
    static const std::u16string longName(300, u'n');
    gDiskName = longName.c_str();
    EXPECT_EQ(GetDiskDeviceName(disk, name), DISK_NAME_CHARS);
}

std::vector<UINT8> HardDrive()
{
    std::vector<UINT8> node(42, 0);
    node[0] = 4;
    node[1] = 1;
    node[2] = 42;
    node[4] = 1;     // partition 1
    node[12] = 0x08; // from sector 2048
    node[40] = 2;    // GPT
    node[41] = 2;
    for (UINTN i = 24; i < 40; ++i) {
        node[i] = UINT8(0xA0 + i);
    }
    return node;
}

TEST_F(CBootDeviceNames, ABootOptionOnAPartitionIsLabelledWithItsDisk)
{
    AddController(Path({Pci(0, 1)}), 0, 1, 0x43B81022);
    EFI_HANDLE disk = AddDisk(Path({Pci(0, 1), SATA}), 3, 0);
    EFI_BLOCK_IO_MEDIA wholeMedia{};
    EFI_BLOCK_IO_PROTOCOL wholeBlocks{};
    wholeBlocks.Media = &wholeMedia;
    mFirmware.Protocols().Add(disk, EFI_BLOCK_IO_PROTOCOL_GUID, &wholeBlocks);
    EFI_HANDLE driver = mFirmware.Protocols().Add(nullptr, EFI_COMPONENT_NAME2_PROTOCOL_GUID, &gFakeNames);
    void* interface = nullptr;
    ASSERT_EQ(
        gBS->OpenProtocol(disk, &EFI_DISK_INFO_PROTOCOL_GUID, &interface, driver, disk, EFI_OPEN_PROTOCOL_BY_DRIVER),
        EFI_SUCCESS);
    gDiskName = u"VX SSD 256 ";

    std::vector<UINT8> partitionPath = Path({Pci(0, 1), SATA, HardDrive()});
    EFI_BLOCK_IO_MEDIA partitionMedia{};
    partitionMedia.LogicalPartition = TRUE;
    EFI_BLOCK_IO_PROTOCOL partitionBlocks{};
    partitionBlocks.Media = &partitionMedia;
    EFI_HANDLE partition = mFirmware.Protocols().Add(nullptr, EFI_BLOCK_IO_PROTOCOL_GUID, &partitionBlocks);
    mFirmware.Protocols().Add(partition, EFI_DEVICE_PATH_PROTOCOL_GUID, partitionPath.data());
    EXPECT_EQ(FindWholeDiskHandle(partition), disk);

    std::vector<UINT8> option = HardDrive();
    option.insert(option.end(), {4, 4, 8, 0, 'A', 0, 0, 0, 0x7F, 0xFF, 4, 0});
    // No file system answers on the partition yet.
    CHAR16* label = BuildBootOptionDiskName(option, u"Disk");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"Disk (Drive not present)");
    gBS->FreePool(label);

    UINT64 fileSystem = 0;
    mFirmware.Protocols().Add(partition, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &fileSystem);
    label = BuildBootOptionDiskName(option, u"Disk");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"Disk (SATA6G_6: VX SSD 256)");
    gBS->FreePool(label);

    // A path to no disk at all keeps its description.
    std::vector<UINT8> elsewhere = option;
    elsewhere[30] ^= 0xFF;
    EXPECT_EQ(BuildBootOptionDiskName(elsewhere, u"Disk"), nullptr);
}

} // namespace
