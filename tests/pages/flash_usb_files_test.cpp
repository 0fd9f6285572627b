/*
 * Puts volumes on simulated firmware and checks how USB sticks are numbered, listed, opened and
 * read, and how a volume number is parsed from a path. Volumes have to be added before
 * ListUsbFileSystems runs, because it fills the shared gUsbVolumes that the open and directory
 * calls then work from.
 */
#include "gui/pages/flash/usb_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/simulator/simulated_firmware.h"

namespace {

// Sorting by code unit makes the comparison independent of directory order and puts capitals
// first, so SUB comes before b.cmo.
std::vector<std::u16string> Names(const FILE_LIST& list)
{
    std::vector<std::u16string> names;
    for (const FILE_LIST_ENTRY& entry : list.Entries) {
        names.push_back(entry.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(UsbFiles, UsbVolumesAreNumberedAmongThemselvesButPathsCountEveryVolume)
{
    CSimulatedFirmware fw;
    fw.Files().AddVolume({.label = u"DISK1"});
    fw.Files().AddVolume({.label = u"DISK2"});
    fw.Files().AddUsbStick(u"STICK");
    ASSERT_EQ(ListUsbFileSystems(), EFI_SUCCESS);
    ASSERT_EQ(gUsbVolumes.VolumeCount, 3u);
    ASSERT_EQ(gUsbVolumes.UsbVolumeCount, 1u);
    // The stick is the third volume added, so its path index is 2 and its path name fs2, while the
    // name shown to the user counts USB volumes alone and starts at fs0.
    EXPECT_EQ(gUsbVolumes.UsbVolumeNumbers[0], 2u);
    EXPECT_EQ(gUsbVolumes.UsbNames[0], u"fs2:\\");
    EXPECT_EQ(gUsbVolumes.UsbDisplayNames[0].substr(0, 11), u"fs0:\\ [USB ");
    EXPECT_EQ(gUsbVolumes.DisplayNames[0], u"fs0:\\ [64 MB]");
    FreeUsbFileSystemList();
    EXPECT_EQ(gUsbVolumes.VolumeCount, 0u);
}

TEST(UsbFiles, WithoutAnyVolumeTheListFails)
{
    CSimulatedFirmware fw;
    EXPECT_EQ(ListUsbFileSystems(), EFI_UNSUPPORTED);
    EXPECT_EQ(OpenUsbFile(gUsbVolumes, u"fs0:\\A.CAP", USB_OPEN_READ), nullptr);
}

TEST(UsbFiles, ListingKeepsFoldersAndMatchingFilesAndReadingTakesTheWholeFile)
{
    CSimulatedFirmware fw;
    CMemoryVolume& stick = fw.Files().AddUsbStick(u"STICK");
    stick.WriteFile(u"\\UP\\A.CMO", {1, 2, 3});
    stick.WriteFile(u"\\UP\\b.cmo", {4});
    stick.WriteFile(u"\\UP\\x.CMO.bak", {5});
    stick.WriteFile(u"\\UP\\c.Cmo", {6});
    stick.MakeDirectory(u"\\UP\\SUB");
    ASSERT_EQ(ListUsbFileSystems(), EFI_SUCCESS);

    // Both spellings are compared case-sensitively, so c.Cmo is dropped, and x.CMO.bak stays
    // because the match need not be at the end of the name.
    const auto list = ListUsbDirectory(gUsbVolumes, u"fs0:\\UP\\", u".CMO", u".cmo");
    ASSERT_NE(list, nullptr);
    const std::vector<std::u16string> expected = {u"..", u"A.CMO", u"SUB", u"b.cmo", u"x.CMO.bak"};
    EXPECT_EQ(Names(*list), expected);

    USB_FILE file = OpenUsbFile(gUsbVolumes, u"fs0:\\UP\\A.CMO", USB_OPEN_READ);
    ASSERT_NE(file, nullptr);
    USB_FILE_BYTES data;
    EXPECT_EQ(ReadWholeUsbFile(file.get(), data, 1024), 3u);
    EXPECT_EQ(data.Copy(), (std::vector<UINT8>{1, 2, 3}));
    EXPECT_EQ(ReadWholeUsbFile(file.get(), data, 2), 0u) << "a file above the cap is not read";
    // The handle has to be closed here, or the open file count at the end would not be zero.
    file.reset();

    EXPECT_EQ(OpenUsbFile(gUsbVolumes, u"fs7:\\UP\\A.CMO", USB_OPEN_READ), nullptr);
    EXPECT_EQ(OpenUsbFile(gUsbVolumes, u"fs0:", USB_OPEN_READ), nullptr);
    EXPECT_EQ(ListUsbDirectory(gUsbVolumes, u"fs0:\\NONE\\", u".CAP", u".cap"), nullptr);
    EXPECT_EQ(fw.Files().OpenFileCount(), 0u);
}

TEST(UsbFiles, VolumeNumbersAreParsedFromTheNameBeforeTheColon)
{
    // 2^64 - 1 is the largest number that parses exactly; one more, or a longer run of digits,
    // stays at that maximum instead of wrapping to a small, valid-looking volume.
    const struct {
        const CHAR16* path;
        UINT64 number;
    } cases[] = {
        {u"fs12:\\X", 12},
        {u"fs:\\X", 0},
        {u"fs 3:", 3},
        {u"fs18446744073709551615:\\", 18446744073709551615ULL},
        {u"fs18446744073709551616:\\", ~UINT64(0)},
        {u"fs99999999999999999999999:\\", ~UINT64(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseVolumeNumber(c.path), c.number);
    }
    CHAR16 text[] = u"xxabcxx";
    TrimCharacter(text, u'x');
    EXPECT_EQ(std::u16string(text), u"abc");
}
