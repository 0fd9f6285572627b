// The overview's storage lines: which connector each drive is on, and its model and size.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "board/storage/storage_ports.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/pci_io.h"

namespace {

constexpr UINT64 PCI_WINDOW = 0xF8000000;
constexpr EFI_GUID CHIPSET_INFO_GUID = {0xDB4A79AC, 0x5BBB, 0x4625, {0xA6, 0x9E, 0xFE, 0xBF, 0x9D, 0x6D, 0x95, 0xEB}};

constexpr UINT64 ConfigAddress(UINT32 bus, UINT32 device, UINT32 function, UINT32 reg)
{
    return PCI_WINDOW + (bus << 20 | device << 15 | function << 12 | reg);
}

// One drive: its device path, its port and its IDENTIFY data.
struct FAKE_DISK {
    EFI_DISK_INFO_PROTOCOL Protocol;
    UINT32 Channel;
    UINT32 Device;
    std::vector<UINT8> Identify;
    std::vector<UINT8> Path;
};

EFI_STATUS EFIAPI FakeIdentify(EFI_DISK_INFO_PROTOCOL* self, void* data, UINT32* size)
{
    auto* disk = reinterpret_cast<FAKE_DISK*>(self);
    if (*size < disk->Identify.size()) {
        *size = UINT32(disk->Identify.size());
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(data, disk->Identify.data(), disk->Identify.size());
    *size = UINT32(disk->Identify.size());
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeWhichIde(EFI_DISK_INFO_PROTOCOL* self, UINT32* channel, UINT32* device)
{
    auto* disk = reinterpret_cast<FAKE_DISK*>(self);
    *channel = disk->Channel;
    *device = disk->Device;
    return EFI_SUCCESS;
}

struct FAKE_PCI {
    EFI_PCI_IO_PROTOCOL Protocol;
    UINTN Bus;
    UINTN Device;
    UINTN Function;
};

EFI_STATUS EFIAPI FakeGetLocation(EFI_PCI_IO_PROTOCOL* self, UINTN* segment, UINTN* bus, UINTN* device, UINTN* function)
{
    auto* pci = reinterpret_cast<FAKE_PCI*>(self);
    *segment = 0;
    *bus = pci->Bus;
    *device = pci->Device;
    *function = pci->Function;
    return EFI_SUCCESS;
}

std::vector<UINT8> PathNodes(std::initializer_list<std::vector<UINT8>> nodes)
{
    std::vector<UINT8> path;
    for (const auto& node : nodes) {
        path.insert(path.end(), node.begin(), node.end());
    }
    path.insert(path.end(), {0x7F, 0xFF, 4, 0});
    return path;
}

const std::vector<UINT8> ROOT = {2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0};
std::vector<UINT8> Pci(UINT8 device, UINT8 function)
{
    return {1, 1, 6, 0, function, device};
}
std::vector<UINT8> Sata(UINT16 port)
{
    return {3, 0x12, 10, 0, UINT8(port), UINT8(port >> 8), 0xFF, 0xFF, 0, 0};
}

// IDENTIFY data of an ATA drive of that many sectors, or of an ATAPI drive.
std::vector<UINT8> Identify(const std::string& model, UINT64 sectors, bool lba48, bool atapi = false,
                            UINT32 logicalWords = 0)
{
    std::vector<UINT8> data(512, 0);
    auto word = [&](UINTN index, UINT16 value) {
        data[2 * index] = UINT8(value);
        data[2 * index + 1] = UINT8(value >> 8);
    };
    std::string padded = model + std::string(40 - model.size(), ' ');
    for (UINTN i = 0; i < 40; i += 2) {
        data[54 + i] = UINT8(padded[i + 1]);
        data[54 + i + 1] = UINT8(padded[i]);
    }
    word(0, atapi ? 0x8580 : 0x0040);
    word(60, UINT16(sectors));
    word(61, UINT16(sectors >> 16));
    if (lba48) {
        word(83, 1u << 10);
        for (UINTN i = 0; i < 4; ++i) {
            word(100 + i, UINT16(sectors >> (16 * i)));
        }
    }
    if (logicalWords != 0) {
        word(106, 0x5000);
        word(117, UINT16(logicalWords));
        word(118, UINT16(logicalWords >> 16));
    }
    return data;
}

class CStoragePorts : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
    std::list<FAKE_DISK> mDisks;
    std::list<FAKE_PCI> mPci;
    std::vector<UINT8> mChipsetRecord = std::vector<UINT8>(32, 0);
    std::vector<UINT8> mChipsetInfo = std::vector<UINT8>(32, 0);
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL mRootBridge{};

    void SetUp() override
    {
        // Family 17h model 08h in the desktop package; its SATA bridge leads to bus 3 in AHCI mode.
        mFirmware.Hardware().SetCpuid(0x80000001, 0, {0x00800F82, 0x20000000, 0, 0});
        mFirmware.Protocols().Add(nullptr, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, &mRootBridge);
        mFirmware.Hardware().SetMmio(ConfigAddress(0, 8, 1, 0x19), 3);
        mFirmware.Hardware().SetMmio(ConfigAddress(3, 0, 2, 0x0A), 0x06);
        ResetStoragePorts();
    }

    void AddDisk(std::vector<UINT8> path, UINT32 channel, UINT32 device, std::vector<UINT8> identify)
    {
        FAKE_DISK& disk = mDisks.emplace_back();
        disk.Protocol.Identify = FakeIdentify;
        disk.Protocol.WhichIde = FakeWhichIde;
        disk.Channel = channel;
        disk.Device = device;
        disk.Identify = std::move(identify);
        disk.Path = std::move(path);
        EFI_HANDLE handle = mFirmware.Protocols().Add(nullptr, EFI_DISK_INFO_PROTOCOL_GUID, &disk.Protocol);
        mFirmware.Protocols().Add(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, disk.Path.data());
    }

    void AddProcessorDisk(UINT32 channel, std::vector<UINT8> identify)
    {
        AddDisk(PathNodes({ROOT, Pci(8, 1), Pci(0, 2), Sata(UINT16(channel))}), channel, 0, std::move(identify));
    }

    // The chipset behind root port 6 (bus 0 device 1 function 2), on bus 5, in AHCI mode.
    void FitChipset()
    {
        mChipsetRecord[29] = 6;
        const UINT8* record = mChipsetRecord.data();
        std::memcpy(mChipsetInfo.data() + 24, &record, sizeof(record));
        mFirmware.Protocols().Add(nullptr, CHIPSET_INFO_GUID, mChipsetInfo.data());
        mFirmware.Hardware().SetMmio(PCI_WINDOW + 0xA000 + 0x19, 5);
        mFirmware.Hardware().SetMmio(ConfigAddress(5, 0, 1, 0x0A), 0x06);
    }

    // A PCI function under the chipset bridge with its configuration identity.
    void AddChipsetController(UINT8 device, UINT8 function, UINT32 id, UINT16 classWord)
    {
        FAKE_PCI& pci = mPci.emplace_back();
        pci.Protocol.GetLocation = FakeGetLocation;
        pci.Bus = 5;
        pci.Device = device;
        pci.Function = function;
        auto* path = new std::vector<UINT8>(PathNodes({ROOT, Pci(1, 3), Pci(device, function)}));
        EFI_HANDLE handle = mFirmware.Protocols().Add(nullptr, EFI_PCI_IO_PROTOCOL_GUID, &pci.Protocol);
        mFirmware.Protocols().Add(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, path->data());
        mFirmware.Hardware().SetMmio(ConfigAddress(5, device, function, 0), id);
        mFirmware.Hardware().SetMmio(ConfigAddress(5, device, function, 0x0A), classWord);
        mPaths.emplace_back(path);
    }

    std::u16string Line(UINTN port)
    {
        CHAR16* text = nullptr;
        EXPECT_EQ(GetStoragePortText(port, &text), EFI_SUCCESS);
        return text != nullptr ? std::u16string(text) : u"(none)";
    }

    static std::u16string Sata6g(int n, const std::u16string& value)
    {
        return u"\x1b[;37;mSATA6G_" + std::u16string(1, char16_t(u'0' + n)) + u": \x1b[;45;m" + value;
    }
    static std::u16string M2(const std::u16string& value) { return u"\x1b[;37;mM.2: \x1b[;45;m" + value; }

    std::vector<std::unique_ptr<std::vector<UINT8>>> mPaths;
};

TEST_F(CStoragePorts, DrivesOnTheProcessorsController)
{
    AddProcessorDisk(0, Identify("VX SSD 256", 500118192, true));
    AddProcessorDisk(1, Identify("VX OPTICAL", 0, false, true));
    // Port 3 of this processor's controller is the M.2 slot.
    AddProcessorDisk(3, Identify("VX NVME 1T  ", 1953525168, true));
    ListStoragePorts();
    EXPECT_EQ(Line(0), Sata6g(1, u"VX SSD 256 (256.0GB)"));
    EXPECT_EQ(Line(1), Sata6g(2, u"VX OPTICAL ATAPI"));
    EXPECT_EQ(Line(2), Sata6g(3, u"N/A"));
    EXPECT_EQ(Line(4), M2(u"VX NVME 1T (1000.2GB)"));
    EXPECT_EQ(Line(5), u"(none)");
}

TEST_F(CStoragePorts, SectorSizes)
{
    // 4096-byte logical sectors, then a drive without 48-bit addressing at 512.
    AddProcessorDisk(0, Identify("BIG SECTORS", 62500000, true, false, 2048));
    AddProcessorDisk(1, Identify("OLD DISK", 78125000, false));
    ListStoragePorts();
    EXPECT_EQ(Line(0), Sata6g(1, u"BIG SECTORS (256.0GB)"));
    EXPECT_EQ(Line(1), Sata6g(2, u"OLD DISK (40.0GB)"));
}

TEST_F(CStoragePorts, IdeModeNumbering)
{
    mFirmware.Hardware().SetMmio(ConfigAddress(3, 0, 2, 0x0A), 0x01);
    AddDisk(PathNodes({ROOT, Pci(8, 1), Pci(0, 2), Sata(0)}), 1, 0, Identify("SECOND", 1000000, false));
    AddDisk(PathNodes({ROOT, Pci(8, 1), Pci(0, 2), Sata(1)}), 0, 1, Identify("THIRD", 1000000, false));
    ListStoragePorts();
    EXPECT_EQ(Line(1), Sata6g(2, u"SECOND (0.5GB)"));
    EXPECT_EQ(Line(2), Sata6g(3, u"THIRD (0.5GB)"));
}

TEST_F(CStoragePorts, ChipsetPortsAndAddOnControllers)
{
    FitChipset();
    AddChipsetController(0, 1, 0x43B81022, 0x0106);
    AddDisk(PathNodes({ROOT, Pci(1, 3), Pci(0, 1), Sata(2)}), 2, 0, Identify("ON CHIPSET", 1000000, false));
    AddDisk(PathNodes({ROOT, Pci(1, 3), Pci(0, 1), Sata(9)}), 9, 0, Identify("PORT NINE", 1000000, false));
    // An add-on controller behind the chipset is not one of the board's connectors.
    AddChipsetController(4, 0, 0x92301B4B, 0x0106);
    AddDisk(PathNodes({ROOT, Pci(1, 3), Pci(4, 0), Sata(0)}), 0, 0, Identify("ADD ON", 1000000, false));
    ListStoragePorts();
    EXPECT_EQ(Line(4), M2(u"ON CHIPSET (0.5GB)"));
    EXPECT_EQ(Line(0), Sata6g(1, u"N/A"));
}

TEST_F(CStoragePorts, UnknownProcessorsAndDamagedDataListNothing)
{
    // A drive whose IDENTIFY data is short keeps its line as it was.
    AddProcessorDisk(0, std::vector<UINT8>(100, 0xEE));
    ListStoragePorts();
    EXPECT_EQ(Line(0), Sata6g(1, u"N/A"));

    ResetStoragePorts();
    mFirmware.Hardware().SetCpuid(0x80000001, 0, {0x00A00F10, 0x20000000, 0, 0});
    AddProcessorDisk(1, Identify("ANY", 1000000, false));
    ListStoragePorts();
    EXPECT_EQ(Line(1), Sata6g(2, u"N/A"));
}

} // namespace
