// The simulated volumes: files and directories with the rules of a FAT volume, and write faults.
#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class Files : public ::testing::Test {
protected:
    EFI_FILE_PROTOCOL* OpenRoot(CMemoryVolume& v)
    {
        EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* fs = nullptr;
        EXPECT_EQ(gBS->HandleProtocol(v.Handle(), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, reinterpret_cast<void**>(&fs)),
                  EFI_SUCCESS);
        EFI_FILE_PROTOCOL* root = nullptr;
        EXPECT_EQ(fs->OpenVolume(fs, &root), EFI_SUCCESS);
        return root;
    }

    static std::vector<std::u16string> ReadNames(EFI_FILE_PROTOCOL* dir)
    {
        std::vector<std::u16string> names;
        for (;;) {
            UINTN size = 0;
            EFI_STATUS status = dir->Read(dir, &size, nullptr);
            if (status == EFI_SUCCESS && size == 0) {
                return names;
            }
            EXPECT_EQ(status, EFI_BUFFER_TOO_SMALL);
            std::vector<uint8_t> buffer(size);
            EXPECT_EQ(dir->Read(dir, &size, buffer.data()), EFI_SUCCESS);
            names.emplace_back(reinterpret_cast<const CHAR16*>(buffer.data() + offsetof(EFI_FILE_INFO, FileName)));
        }
    }

    CSimulatedFirmware fw;
    CMemoryVolume& disk = fw.Files().AddVolume();
};

constexpr UINT64 CREATE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
constexpr UINT64 READ_WRITE = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

TEST_F(Files, CreateWriteReadBack)
{
    EFI_FILE_PROTOCOL* root = OpenRoot(disk);
    EFI_FILE_PROTOCOL* file = nullptr;
    EXPECT_EQ(root->Open(root, &file, u"\\EFI\\VEXA\\log.txt", CREATE, 0), EFI_NOT_FOUND);
    EFI_FILE_PROTOCOL* dir = nullptr;
    ASSERT_EQ(root->Open(root, &dir, u"EFI", CREATE, EFI_FILE_DIRECTORY), EFI_SUCCESS);
    ASSERT_EQ(dir->Open(dir, &file, u"log.txt", CREATE, 0), EFI_SUCCESS);
    const char text[] = "saved";
    UINTN size = 5;
    ASSERT_EQ(file->Write(file, &size, text), EFI_SUCCESS);
    ASSERT_EQ(file->SetPosition(file, 1), EFI_SUCCESS);
    char back[8] = {};
    size = sizeof(back);
    ASSERT_EQ(file->Read(file, &size, back), EFI_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(back, "aved");

    UINTN infoSize = 0;
    EXPECT_EQ(file->GetInfo(file, &EFI_FILE_INFO_GUID, &infoSize, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> info(infoSize);
    ASSERT_EQ(file->GetInfo(file, &EFI_FILE_INFO_GUID, &infoSize, info.data()), EFI_SUCCESS);
    EFI_FILE_INFO head;
    std::memcpy(&head, info.data(), offsetof(EFI_FILE_INFO, FileName));
    EXPECT_EQ(head.FileSize, 5u);
    EXPECT_EQ(head.Size, info.size());
    EXPECT_EQ(std::u16string(reinterpret_cast<const CHAR16*>(info.data() + offsetof(EFI_FILE_INFO, FileName))),
              u"log.txt");

    // Names are found whatever their case, and the test sees what the driver wrote.
    EFI_FILE_PROTOCOL* again = nullptr;
    ASSERT_EQ(root->Open(root, &again, u"\\efi\\LOG.TXT", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
    EXPECT_EQ(disk.ReadFile(u"\\EFI\\log.txt"), (std::vector<uint8_t>{'s', 'a', 'v', 'e', 'd'}));
    for (EFI_FILE_PROTOCOL* f : {again, file, dir, root}) {
        EXPECT_EQ(f->Close(f), EFI_SUCCESS);
    }
    EXPECT_EQ(fw.Files().OpenFileCount(), 0u);
    CExpectViolation expect("not open");
    EXPECT_EQ(file->Close(file), EFI_INVALID_PARAMETER);
}

TEST_F(Files, OpenModesAndWriteRights)
{
    disk.WriteFile(u"\\a.bin", {1, 2, 3});
    EFI_FILE_PROTOCOL* root = OpenRoot(disk);
    EFI_FILE_PROTOCOL* file = nullptr;
    for (UINT64 mode : {UINT64{0}, EFI_FILE_MODE_WRITE, EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ}) {
        EXPECT_EQ(root->Open(root, &file, u"a.bin", mode, 0), EFI_INVALID_PARAMETER) << mode;
    }
    EXPECT_EQ(root->Open(root, &file, u"bad?name", CREATE, 0), EFI_INVALID_PARAMETER);
    ASSERT_EQ(root->Open(root, &file, u"a.bin", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
    UINTN size = 1;
    const uint8_t byte = 9;
    EXPECT_EQ(file->Write(file, &size, &byte), EFI_ACCESS_DENIED);
    EXPECT_EQ(file->Delete(file), EFI_WARN_DELETE_FAILURE); // closes the handle all the same
    EXPECT_TRUE(disk.Exists(u"a.bin"));
    (void)root->Close(root);

    SIM_VOLUME_CONFIG sealed;
    sealed.readOnly = true;
    CMemoryVolume& cd = fw.Files().AddVolume(sealed);
    EFI_FILE_PROTOCOL* cdRoot = OpenRoot(cd);
    EXPECT_EQ(cdRoot->Open(cdRoot, &file, u"new.txt", CREATE, 0), EFI_WRITE_PROTECTED);
    (void)cdRoot->Close(cdRoot);
}

TEST_F(Files, DirectoriesListTheirEntriesOneAtATime)
{
    disk.WriteFile(u"\\EFI\\BOOT\\BOOTX64.EFI", {0x4D, 0x5A});
    disk.WriteFile(u"\\EFI\\notes.txt", {});
    EFI_FILE_PROTOCOL* root = OpenRoot(disk);
    EXPECT_EQ(ReadNames(root), std::vector<std::u16string>{u"EFI"});
    EFI_FILE_PROTOCOL* efi = nullptr;
    ASSERT_EQ(root->Open(root, &efi, u"EFI", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
    EXPECT_EQ(ReadNames(efi), (std::vector<std::u16string>{u".", u"..", u"BOOT", u"notes.txt"}));
    ASSERT_EQ(efi->SetPosition(efi, 0), EFI_SUCCESS);
    EXPECT_EQ(ReadNames(efi).size(), 4u);
    EXPECT_EQ(efi->SetPosition(efi, 2), EFI_UNSUPPORTED);
    UINTN size = 1;
    EXPECT_EQ(efi->Write(efi, &size, "x"), EFI_UNSUPPORTED);

    EFI_FILE_PROTOCOL* up = nullptr;
    ASSERT_EQ(efi->Open(efi, &up, u"..\\EFI\\BOOT\\BOOTX64.EFI", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
    (void)up->Close(up);
    ASSERT_EQ(efi->Open(efi, &up, u"BOOT", READ_WRITE, 0), EFI_SUCCESS);
    EXPECT_EQ(up->Delete(up), EFI_WARN_DELETE_FAILURE); // not empty
    (void)efi->Close(efi);
    (void)root->Close(root);
}

TEST_F(Files, WriteFaultsAndAFullVolumeWriteNothing)
{
    fw.Faults().FailWhen(FAULT_KIND::FileWrite, [](const FAULT_SITE& site) { return site.name == u"settings.bin"; });
    EFI_FILE_PROTOCOL* root = OpenRoot(disk);
    EFI_FILE_PROTOCOL* file = nullptr;
    ASSERT_EQ(root->Open(root, &file, u"settings.bin", CREATE, 0), EFI_SUCCESS);
    const std::vector<uint8_t> data(100, 0xEE);
    UINTN size = data.size();
    EXPECT_EQ(file->Write(file, &size, data.data()), EFI_DEVICE_ERROR);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(disk.ReadFile(u"settings.bin")->size(), 0u);
    (void)file->Close(file);
    (void)root->Close(root);

    SIM_VOLUME_CONFIG tiny;
    tiny.capacity = 64 * 1024;
    CMemoryVolume& small = fw.Files().AddVolume(tiny);
    root = OpenRoot(small);
    ASSERT_EQ(root->Open(root, &file, u"big.bin", CREATE, 0), EFI_SUCCESS);
    const std::vector<uint8_t> big(tiny.capacity + 1, 1);
    size = big.size();
    EXPECT_EQ(file->Write(file, &size, big.data()), EFI_VOLUME_FULL);
    EXPECT_EQ(small.ReadFile(u"big.bin")->size(), 0u);
    (void)file->Close(file);
    (void)root->Close(root);
}

TEST_F(Files, VolumeLabelAndTheUsbStickFlavour)
{
    CMemoryVolume& stick = fw.Files().AddUsbStick(u"RESCUE");
    EFI_FILE_PROTOCOL* root = OpenRoot(stick);
    UINTN size = 0;
    ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_GUID, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> info(size);
    ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_GUID, &size, info.data()), EFI_SUCCESS);
    EXPECT_EQ(
        std::u16string(reinterpret_cast<const CHAR16*>(info.data() + offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel))),
        u"RESCUE");
    const CHAR16 label[] = u"BACKUP";
    ASSERT_EQ(root->SetInfo(root, &EFI_FILE_SYSTEM_VOLUME_LABEL_GUID, sizeof(label), label), EFI_SUCCESS);
    EXPECT_EQ(stick.Label(), u"BACKUP");
    (void)root->Close(root);

    EFI_BLOCK_IO_PROTOCOL* blockIo = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(stick.Handle(), &EFI_BLOCK_IO_PROTOCOL_GUID, reinterpret_cast<void**>(&blockIo)),
              EFI_SUCCESS);
    EXPECT_EQ(blockIo->Media->RemovableMedia, TRUE);
    std::vector<uint8_t> sector(blockIo->Media->BlockSize, 0xA5);
    ASSERT_EQ(blockIo->WriteBlocks(blockIo, blockIo->Media->MediaId, 7, sector.size(), sector.data()), EFI_SUCCESS);
    std::vector<uint8_t> back(sector.size());
    ASSERT_EQ(blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 7, back.size(), back.data()), EFI_SUCCESS);
    EXPECT_EQ(back, sector);
    EXPECT_EQ(blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId, 7, 100, back.data()), EFI_BAD_BUFFER_SIZE);
    EXPECT_EQ(blockIo->ReadBlocks(blockIo, blockIo->Media->MediaId + 1, 7, back.size(), back.data()),
              EFI_MEDIA_CHANGED);

    bool onUsb = false;
    const std::vector<uint8_t>& path = stick.DevicePath();
    for (size_t at = 0; at + 4 <= path.size(); at += path[at + 2]) {
        onUsb = onUsb || (path[at] == MESSAGING_DEVICE_PATH && path[at + 1] == MSG_USB_DP);
    }
    EXPECT_TRUE(onUsb);
}

} // namespace
