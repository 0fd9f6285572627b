#include "update/net/archive_unpack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/simulator/memory_file_system.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/one_entry_zip.h"

namespace {

using BYTES = std::vector<UINT8>;

BYTES Capsule(size_t size)
{
    BYTES content(size);
    for (size_t i = 0; i < size; ++i) {
        content[i] = UINT8(i % 251);
    }
    return content;
}

class ArchiveUnpackTest : public ::testing::Test {
protected:
    CSimulatedFirmware mFirmware;
};

TEST_F(ArchiveUnpackTest, TheFirstEntryIsUnpackedAndChecked)
{
    const BYTES content = Capsule(70000);
    UNPACKED_CAPSULE capsule;
    ASSERT_EQ(UnzipCapsule(OneEntryZip("M900K5801.CAP", content), capsule), EFI_SUCCESS);
    ASSERT_EQ(capsule.Size, content.size());
    EXPECT_EQ(BYTES(capsule.Data.get(), capsule.Data.get() + capsule.Size), content);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(capsule.EntryName)), u"M900K5801.CAP");
}

TEST_F(ArchiveUnpackTest, ADamagedArchiveLeavesNoCapsule)
{
    const BYTES content = Capsule(5000);
    const BYTES whole = OneEntryZip("A.CAP", content);
    const BYTES cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    struct CASE {
        const char* What;
        BYTES Archive;
        EFI_STATUS Status;
    };
    const CASE cases[] = {
        {"a checksum that does not match", OneEntryZip("A.CAP", content, 1), EFI_CRC_ERROR},
        {"a cut archive", cut, EFI_COMPROMISED_DATA},
        {"not an archive", BYTES(100, 0x41), EFI_COMPROMISED_DATA},
    };
    for (const CASE& c : cases) {
        UNPACKED_CAPSULE capsule;
        EXPECT_EQ(UnzipCapsule(c.Archive, capsule), c.Status) << c.What;
        EXPECT_EQ(capsule.Data, nullptr) << c.What;
        EXPECT_EQ(capsule.Size, 0u) << c.What;
    }
}

TEST_F(ArchiveUnpackTest, EveryUsbStickGetsAWholeCopyUnderTheEntrysName)
{
    CMemoryVolume& disk = mFirmware.Files().AddVolume();
    CMemoryVolume& first = mFirmware.Files().AddUsbStick(u"ONE");
    CMemoryVolume& second = mFirmware.Files().AddUsbStick(u"TWO");
    second.WriteFile(u"\\M900K5801.CAP", BYTES(9000, 0xEE)); // an older, longer copy
    const BYTES capsule = Capsule(4000);
    EXPECT_EQ(CopyFileToUsb(capsule, reinterpret_cast<const CHAR16*>(u"M900K5801.CAP")), EFI_SUCCESS);
    EXPECT_EQ(first.ReadFile(u"\\M900K5801.CAP"), capsule);
    EXPECT_EQ(second.ReadFile(u"\\M900K5801.CAP"), capsule);
    EXPECT_FALSE(disk.Exists(u"\\M900K5801.CAP"));
    EXPECT_EQ(mFirmware.Files().OpenFileCount(), 0u);
}

TEST_F(ArchiveUnpackTest, ANameTheArchiveChoseBadlyWritesNothing)
{
    CMemoryVolume& stick = mFirmware.Files().AddUsbStick();
    const BYTES capsule = Capsule(100);
    for (const char16_t* name : {u"startup.nsh", u"\\EFI\\BOOT\\BOOTX64.EFI", u"..\\x.CAP", u"a/b.cap", u""}) {
        EXPECT_EQ(CopyFileToUsb(capsule, reinterpret_cast<const CHAR16*>(name)), EFI_INVALID_PARAMETER);
    }
    EXPECT_TRUE(stick.List(u"\\").empty());
}

} // namespace
