// The file layer over simple file systems and the embedded font: which volume a name opens, and the
// read and seek rules.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/files/file_layer.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/loaded_image.h"

namespace {

struct FAKE_VOLUME;

struct FAKE_FILE {
    EFI_FILE_PROTOCOL Protocol{};
    FAKE_VOLUME* Volume = nullptr;
    const std::vector<uint8_t>* Data = nullptr; // NULL for the root
    uint64_t Position = 0;
};

struct FAKE_VOLUME {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Protocol{};
    std::u16string Label;
    std::map<std::u16string, std::vector<uint8_t>> Files;
    EFI_HANDLE Handle = nullptr;
    int OpenFiles = 0;
};

FAKE_FILE* FileOf(EFI_FILE_PROTOCOL* self)
{
    return reinterpret_cast<FAKE_FILE*>(self);
}

EFI_STATUS EFIAPI FakeClose(EFI_FILE_PROTOCOL* self)
{
    --FileOf(self)->Volume->OpenFiles;
    delete FileOf(self);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeRead(EFI_FILE_PROTOCOL* self, UINTN* size, void* buffer)
{
    FAKE_FILE* file = FileOf(self);
    const size_t left = file->Data->size() - file->Position;
    *size = std::min<size_t>(*size, left);
    std::memcpy(buffer, file->Data->data() + file->Position, *size);
    file->Position += *size;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeSetPosition(EFI_FILE_PROTOCOL* self, UINT64 position)
{
    FileOf(self)->Position = position;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeGetInfo(EFI_FILE_PROTOCOL* self, const EFI_GUID* type, UINTN* size, void* buffer)
{
    FAKE_FILE* file = FileOf(self);
    std::vector<uint8_t> info;
    if (std::memcmp(type, &EFI_FILE_SYSTEM_INFO_GUID, sizeof(EFI_GUID)) == 0) {
        info.resize(offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel) + (file->Volume->Label.size() + 1) * 2);
        std::memcpy(info.data() + offsetof(EFI_FILE_SYSTEM_INFO, VolumeLabel), file->Volume->Label.c_str(),
                    (file->Volume->Label.size() + 1) * 2);
    } else {
        info.resize(offsetof(EFI_FILE_INFO, FileName) + 2);
        EFI_FILE_INFO header{};
        header.FileSize = file->Data != nullptr ? file->Data->size() : 0;
        header.Attribute = file->Data != nullptr ? 0 : EFI_FILE_DIRECTORY;
        std::memcpy(info.data(), &header, offsetof(EFI_FILE_INFO, FileName));
    }
    if (*size < info.size()) {
        *size = info.size();
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, info.data(), info.size());
    *size = info.size();
    return EFI_SUCCESS;
}

FAKE_FILE* NewFile(FAKE_VOLUME* volume, const std::vector<uint8_t>* data);

EFI_STATUS EFIAPI FakeOpen(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** opened, const CHAR16* name, UINT64, UINT64)
{
    FAKE_VOLUME* volume = FileOf(self)->Volume;
    std::u16string path(reinterpret_cast<const char16_t*>(name));
    if (!path.empty() && path[0] == u'\\') {
        path.erase(0, 1);
    }
    const auto found = volume->Files.find(path);
    if (found == volume->Files.end()) {
        return EFI_NOT_FOUND;
    }
    *opened = &NewFile(volume, &found->second)->Protocol;
    return EFI_SUCCESS;
}

FAKE_FILE* NewFile(FAKE_VOLUME* volume, const std::vector<uint8_t>* data)
{
    auto* file = new FAKE_FILE;
    file->Volume = volume;
    file->Data = data;
    file->Protocol.Open = FakeOpen;
    file->Protocol.Close = FakeClose;
    file->Protocol.Read = FakeRead;
    file->Protocol.SetPosition = FakeSetPosition;
    file->Protocol.GetInfo = FakeGetInfo;
    ++volume->OpenFiles;
    return file;
}

EFI_STATUS EFIAPI FakeOpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root)
{
    *root = &NewFile(reinterpret_cast<FAKE_VOLUME*>(self), nullptr)->Protocol;
    return EFI_SUCCESS;
}

class CFileLayerTest : public ::testing::Test {
protected:
    // Volumes 0 to count - 1, each holding "where.txt" with its own number; the driver lives on own.
    void AddVolumes(size_t count, size_t own)
    {
        for (size_t i = 0; i < count; ++i) {
            auto volume = std::make_unique<FAKE_VOLUME>();
            volume->Protocol.OpenVolume = FakeOpenVolume;
            const std::string number = std::to_string(i);
            volume->Files[u"where.txt"] = std::vector<uint8_t>(number.begin(), number.end());
            ASSERT_EQ(gBS->InstallProtocolInterface(&volume->Handle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                                    EFI_NATIVE_INTERFACE, &volume->Protocol),
                      EFI_SUCCESS);
            m_volumes.push_back(std::move(volume));
        }
        void* interface = nullptr;
        ASSERT_EQ(gBS->HandleProtocol(gImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &interface), EFI_SUCCESS);
        static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(interface)->DeviceHandle = m_volumes[own]->Handle;
    }

    std::string Where(std::string_view name)
    {
        const std::vector<uint8_t> bytes = ReadWholeResourceFile(name, 100);
        return {bytes.begin(), bytes.end()};
    }

    void TearDown() override
    {
        for (const auto& volume : m_volumes) {
            EXPECT_EQ(volume->OpenFiles, 0);
        }
    }

    CSimulatedFirmware m_firmware;
    std::vector<std::unique_ptr<FAKE_VOLUME>> m_volumes;
};

} // namespace

TEST_F(CFileLayerTest, FileNamesPreferTheDriversVolumeAndObeyAnExplicitOne)
{
    AddVolumes(11, 2);
    m_volumes[4]->Label = u"fs0";
    m_volumes[5]->Label = u"BOARD FILES";
    m_volumes[10]->Files[u"only.txt"] = {'!'};
    struct CASE {
        const char* Name;
        const char* Expected;
    };
    const CASE cases[] = {
        {"file://where.txt", "2"},       // the driver's own volume first
        {"FILE://fs1:\\where.txt", "1"}, // exactly the volume named
        {"file://only.txt", "!"},        // then every other volume; the eleventh is fs10
        {"fs10:\\only.txt", ""},         // not a resource name without the scheme
        {"file://missing.txt", ""},      {"file://fs11:\\where.txt", ""}, // no such volume
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Where(c.Name), c.Expected) << c.Name;
    }
    // Index names come before labels, so a volume labelled "fs0" does not capture "fs0:".
    auto first = CFileObject::OpenPath("fs0:\\where.txt", EFI_FILE_MODE_READ, 0);
    ASSERT_NE(first, nullptr);
    char byte = 0;
    size_t one = 1;
    ASSERT_EQ(first->Read(&byte, one), EFI_SUCCESS);
    EXPECT_EQ(byte, '0');
    EXPECT_NE(CFileObject::OpenPath("BOARD_FILES:where.txt", EFI_FILE_MODE_READ, 0), nullptr);
    EXPECT_EQ(FileSystemName(10), "fs10:");
}

TEST_F(CFileLayerTest, HostileNamesOpenNothing)
{
    AddVolumes(1, 0);
    const std::string tooLong = "file://" + std::string(RESOURCE_NAME_MAX, 'a');
    for (const std::string& name : {tooLong, std::string("file://where\x01.txt"), std::string("where.txt"),
                                    std::string("a0:1000"), std::string("b0:0:10"), std::string("fv99:name")}) {
        EXPECT_EQ(CResourceFile::OpenForRead(name), nullptr) << name;
        EXPECT_EQ(CFileObject::OpenPath(name, EFI_FILE_MODE_READ, 0), nullptr) << name;
    }
    // Directories are not files, and a file larger than the caller's bound gives nothing.
    EXPECT_EQ(CFileObject::OpenPath("fs0:", EFI_FILE_MODE_READ, 0), nullptr);
    m_volumes[0]->Files[u"big.bin"] = std::vector<uint8_t>(101);
    EXPECT_TRUE(ReadWholeResourceFile("file://big.bin", 100).empty());
}

TEST_F(CFileLayerTest, ReadsAndSeeksStayInsideTheFile)
{
    AddVolumes(1, 0);
    m_volumes[0]->Files[u"ten.bin"] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto file = CFileObject::OpenPath("fs0:\\ten.bin", EFI_FILE_MODE_READ, 0);
    ASSERT_NE(file, nullptr);
    uint8_t buffer[16] = {};
    size_t count = 8;
    ASSERT_EQ(file->Read(buffer, count), EFI_SUCCESS);
    count = 4;
    EXPECT_EQ(file->Read(buffer, count), EFI_END_OF_FILE);
    EXPECT_EQ(file->Position(), 8U);
    EXPECT_EQ(file->Seek(-9, SEEK_FROM_CURRENT), EFI_NOT_FOUND);
    EXPECT_EQ(file->Seek(11, SEEK_FROM_START), EFI_NOT_FOUND);
    EXPECT_EQ(file->Seek(5, SEEK_FROM_END), EFI_UNSUPPORTED);
    ASSERT_EQ(file->Seek(-2, SEEK_FROM_CURRENT), EFI_SUCCESS);
    count = 2;
    ASSERT_EQ(file->Read(buffer, count), EFI_SUCCESS);
    EXPECT_EQ(buffer[0], 6);
}

TEST_F(CFileLayerTest, EmbeddedFontOpensByItsExactName)
{
    auto font = CResourceFile::OpenForRead(EMBEDDED_FONT_NAME);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Size(), gEmbeddedFontSize);
    EXPECT_GT(gEmbeddedFontSize, 1000U);
    EXPECT_EQ(CResourceFile::OpenForRead("droidsans.ttf"), nullptr);

    uint8_t buffer[10] = {};
    EXPECT_EQ(font->Read(buffer, 10), 10U);
    ASSERT_EQ(font->Seek(20, SEEK_FROM_CURRENT), EFI_SUCCESS);
    EXPECT_EQ(font->Position(), 30U);
    ASSERT_EQ(font->Seek(static_cast<int64_t>(gEmbeddedFontSize) - 4, SEEK_FROM_START), EFI_SUCCESS);
    EXPECT_EQ(font->Read(buffer, 10), 0U);
    EXPECT_EQ(font->Position(), gEmbeddedFontSize - 4);
    EXPECT_EQ(font->Seek(1, SEEK_FROM_CURRENT + 5), EFI_INVALID_PARAMETER);
}
