#include "engine/defaults/defaults_cache.h"

#include <cstring>
#include <vector>

#include "engine/setup_data/setup_data.h"
#include "nvar_image.h"
#include "tests/engine/engine_fixture.h"
#include "vendor/legacy_bios.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID kEngineGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr UINT32 kNvAccess = 7;

class DefaultsCacheTest : public CEngineTest {
protected:
    void Store(const CHAR16* name, const EFI_GUID& guid, const std::vector<UINT8>& data)
    {
        ASSERT_EQ(gRT->SetVariable(name, &guid, kNvAccess, data.size(), data.data()), EFI_SUCCESS);
    }

    void StartWithImage(const std::vector<UINT8>& image)
    {
        std::vector<UINT8> setup(459, 0);
        setup[13] = 1;
        Store(u"Setup", kSetupGuid, setup);
        Store(u"ZULVEYSetup", kEngineGuid, std::vector<UINT8>(81, 'A'));
        if (!image.empty()) {
            Store(u"StdDefaults", DEFAULTS_IMAGE_GUID, image);
        }
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
    }

    UINT8 StdByte(UINT32 index, UINTN offset)
    {
        UINT8 byte = 0xEE;
        EXPECT_EQ(AccessVariableCache(false, gStdDefaultsCache, gStdDefaultsCacheCount, index, offset, 1, &byte),
                  EFI_SUCCESS);
        return byte;
    }
};

TEST_F(DefaultsCacheTest, ImageValuesOverlayStorageAndNeverThePasswords)
{
    CNvarImage image;
    image.Add(u"Setup", kSetupGuid, {9, 9, 9, 9}, {});
    image.Add(u"ZULVEYSetup", kEngineGuid, std::vector<UINT8>(81, 'X'), {});
    StartWithImage(image.Image());
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 0), 9);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 3), 9);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 13), 1); // beyond the image's 4 bytes: the stored value
    EXPECT_EQ(gStdDefaultsCache[VARIABLE_SETUP].Size, 459u);
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 0), 'A');
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 79), 'A');
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 80), 'X');
}

TEST_F(DefaultsCacheTest, ACorruptImageLeavesTheStoredValues)
{
    CNvarImage image;
    image.Add(u"Setup", kSetupGuid, {9, 9, 9, 9}, {});
    image.Records()[4] = 0xF0; // a size past the image
    StartWithImage(image.Records());
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 0), 0);
    EXPECT_EQ(StdByte(VARIABLE_SETUP, 13), 1);
    EXPECT_EQ(StdByte(VARIABLE_ENGINE_SETTINGS, 80), 'A');
}

} // namespace

namespace {

constexpr EFI_GUID kLegacyOrderGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
constexpr UINT32 kFloppy = 1;
constexpr UINT32 kHardDisk = 2;
constexpr UINT32 kCdRom = 3;

// A legacy BIOS stand-in: BBS entry 0 is a SATA disk, entry 1 a USB stick (both hard disks),
// entry 2 a CD drive.
BBS_TABLE_ENTRY gBbs[3] = {};
EFI_STATUS EFIAPI GetBbsInfo(LEGACY_BIOS_PROTOCOL*, UINT16* hddCount, HDD_INFO** hddInfo, UINT16* bbsCount,
                             BBS_TABLE_ENTRY** bbsTable)
{
    *hddCount = 0;
    *hddInfo = nullptr;
    *bbsCount = 3;
    *bbsTable = gBbs;
    return EFI_SUCCESS;
}
LEGACY_BIOS_PROTOCOL gLegacyBios = {};

#pragma pack(push, 1)
struct ONE_NODE_PATH {
    EFI_DEVICE_PATH_PROTOCOL Node;
    UINT8 Data[2];
    EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
// Each handle needs a path of its own: the firmware refuses a second handle with one path.
ONE_NODE_PATH gPaths[3] = {
    {{1, 1, {6, 0}}, {0, 0x1F}, {0x7F, 0xFF, {4, 0}}}, // hardware PCI: the SATA disk
    {{3, 5, {6, 0}}, {0, 0}, {0x7F, 0xFF, {4, 0}}},    // messaging USB: the stick
    {{1, 1, {6, 0}}, {1, 0x1F}, {0x7F, 0xFF, {4, 0}}}, // hardware PCI: the CD drive
};

std::vector<UINT8> Group(UINT32 type, std::vector<UINT16> entries)
{
    std::vector<UINT8> bytes(6 + 2 * entries.size());
    const UINT16 length = UINT16(2 * entries.size());
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &length, 2);
    std::memcpy(bytes.data() + 6, entries.data(), length);
    return bytes;
}
std::vector<UINT8> Order(std::initializer_list<std::vector<UINT8>> groups)
{
    std::vector<UINT8> bytes;
    for (const std::vector<UINT8>& group : groups) {
        bytes.insert(bytes.end(), group.begin(), group.end());
    }
    return bytes;
}

class LegacyOrderMergeTest : public DefaultsCacheTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        gLegacyBios.GetBbsInfo = GetBbsInfo;
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&handle, &LEGACY_BIOS_PROTOCOL_GUID, &gLegacyBios, nullptr),
                  EFI_SUCCESS);
        for (size_t i = 0; i < 3; ++i) {
            EFI_HANDLE device = nullptr;
            ASSERT_EQ(
                gBS->InstallMultipleProtocolInterfaces(&device, &EFI_DEVICE_PATH_PROTOCOL_GUID, &gPaths[i], nullptr),
                EFI_SUCCESS);
            SetBbsEntryController(gBbs[i], device);
        }
    }

    std::vector<UINT8> Merge(const std::vector<UINT8>& current, std::vector<UINT8> defaults, bool* none)
    {
        Store(u"LegacyDevOrder", kLegacyOrderGuid, current);
        void* merged = MergeDefaultLegacyDevOrder(defaults.data(), defaults.size());
        *none = merged == nullptr;
        std::vector<UINT8> bytes;
        if (merged != nullptr) {
            bytes.assign(static_cast<UINT8*>(merged), static_cast<UINT8*>(merged) + defaults.size());
            gBS->FreePool(merged);
        }
        return bytes;
    }
};

TEST_F(LegacyOrderMergeTest, DefaultGroupsFollowTheCurrentGroupOrderWithinTheirBounds)
{
    const std::vector<UINT8> current = Order({Group(kHardDisk, {0, 1}), Group(kCdRom, {2})});
    const std::vector<UINT8> reordered = Order({Group(kCdRom, {2}), Group(kHardDisk, {0, 1})});
    bool none = false;
    EXPECT_EQ(Merge(current, reordered, &none), Order({Group(kHardDisk, {0, 1}), Group(kCdRom, {2})}));
    EXPECT_FALSE(none);

    struct CASE {
        const char* What;
        std::vector<UINT8> Current;
        std::vector<UINT8> Defaults;
        bool None;        // no merge at all
        bool KeepCurrent; // the current order stands
    } const cases[] = {
        {"a group longer than the value", current,
         [&] {
             std::vector<UINT8> bad = reordered;
             bad[4] = 0x40;
             return bad;
         }(),
         true, false},
        {"another size than the current order", current, Order({Group(kHardDisk, {0, 1})}), true, false},
        {"two current groups of one type and one default group",
         Order({Group(kCdRom, {2}), Group(kCdRom, {2}), Group(kFloppy, {0})}),
         Order({Group(kCdRom, {2}), Group(kFloppy, {0}), Group(kFloppy, {0})}), false, true},
        {"a USB disk group does not take a SATA disk's default", Order({Group(kHardDisk, {1})}),
         Order({Group(kHardDisk, {0})}), false, true},
        {"a BBS index outside the table matches nothing", Order({Group(kHardDisk, {7})}),
         Order({Group(kHardDisk, {9})}), false, true},
    };
    for (const CASE& c : cases) {
        const std::vector<UINT8> merged = Merge(c.Current, c.Defaults, &none);
        EXPECT_EQ(none, c.None) << c.What;
        if (c.KeepCurrent) {
            EXPECT_EQ(merged, c.Current) << c.What;
        }
    }
}

} // namespace
