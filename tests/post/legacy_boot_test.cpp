// Legacy boot on the board's stand-in legacy BIOS: the groups that every POST rebuilds from
// its BBS table, the BBS priorities a boot hands it, and the default groups.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/library/nvram.h"
#include "engine/variables/variable_cache.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/boot/legacy_groups.h"
#include "reference/boot/legacy_bios.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/stored_variables.h"
#include "uefi/protocols/device_path.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr UINT16 BBS_PRIORITY_OF_NONE = BBS_PRIORITY_UNPRIORITIZED;
// The devices of these tests: three hard disks, a CD drive and the network ROM.
constexpr UINT16 DISK_A = 3;
constexpr UINT16 DISK_B = 5;
constexpr UINT16 DISK_C = 7;
constexpr UINT16 CD = 4;
constexpr UINT16 NETWORK = 6;
constexpr UINT16 SATA_SLAVE_DISK = 2;

BYTES Order(std::initializer_list<UINT16> numbers)
{
    BYTES b;
    for (UINT16 n : numbers) {
        b.push_back(UINT8(n));
        b.push_back(UINT8(n >> 8));
    }
    return b;
}

BYTES Groups(std::initializer_list<std::pair<UINT8, std::initializer_list<UINT16>>> groups)
{
    BYTES b;
    for (const auto& [type, entries] : groups) {
        b.insert(b.end(), {type, 0, 0, 0, UINT8(2 + 2 * entries.size()), 0});
        for (UINT16 e : entries) {
            b.push_back(UINT8(e));
            b.push_back(UINT8(e >> 8));
        }
    }
    return b;
}

// An active option whose path is the BBS node of a device type.
BYTES LegacyOption(UINT8 bbsType)
{
    BYTES b(4);
    const UINT32 attributes = LOAD_OPTION_ACTIVE;
    std::memcpy(b.data(), &attributes, sizeof(attributes));
    const BYTES path = {0x05, 0x01, 0x09, 0x00, bbsType, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
    b.push_back(UINT8(path.size()));
    b.push_back(0);
    b.insert(b.end(), {'L', 0, 0, 0});
    b.insert(b.end(), path.begin(), path.end());
    return b;
}

class LegacyBoot : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        ASSERT_EQ(InstallBoardLegacyBios(), EFI_SUCCESS);
        for (UINT16 disk : {DISK_A, DISK_B, DISK_C}) {
            AddDevice(disk, BBS_TYPE_HARD_DISK, SataPath(UINT8(disk)));
        }
        AddDevice(CD, BBS_TYPE_CDROM, SataPath(CD));
        AddDevice(NETWORK, BBS_TYPE_EMBEDDED_NETWORK, SataPath(NETWORK));
    }

    // The SATA controller at 0:1F.2, then the drive's port.
    static BYTES SataPath(UINT8 port)
    {
        return {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x03, 0x12, 0x0A, 0x00,
                port, 0,    0xFF, 0xFF, 0,    0,    0x7F, 0xFF, 0x04, 0x00};
    }

    void AddDevice(UINT16 index, UINT16 type, const BYTES& path)
    {
        mPaths[index] = path;
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                mPaths[index].data()),
                  EFI_SUCCESS);
        BBS_TABLE_ENTRY& entry = BoardLegacyBios().Entry(index);
        entry.DeviceType = type;
        entry.BootPriority = BBS_PRIORITY_OF_NONE;
        SetBbsEntryController(entry, handle);
    }

    // Options 0001 (hard disks) and 0002 (CD), in that order, over the stored groups.
    void DiskAndCdOptions(const BYTES& storedGroups)
    {
        PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_HARD_DISK));
        PutVariable(u"Boot0002", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_CDROM));
        PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 2}));
        PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, storedGroups);
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    }

    static std::vector<UINT16> DevicesOf(const BOOT_OPTION& option)
    {
        std::vector<UINT16> devices;
        for (const BBS_GROUP_DEVICE& device : option.GroupDevices) {
            devices.push_back(device.BbsIndex);
        }
        return devices;
    }

    static UINT16 Priority(UINT16 index) { return BoardLegacyBios().Entry(index).BootPriority; }

    BYTES mPaths[CBoardLegacyBios::BBS_ENTRIES];
};

} // namespace

TEST_F(LegacyBoot, TheRebuildEnablesAgainWhatTheUserDidNotDisable)
{
    struct CASE {
        const char* What;
        UINT8 Type;
        std::vector<UINT16> DisabledByUser;
        BYTES Expected;
    };
    const std::vector<CASE> cases = {
        {"not in the disabled list", BBS_TYPE_HARD_DISK, {}, Groups({{0x02, {DISK_A, DISK_B, DISK_C}}})},
        {"disabled by the user: last",
         BBS_TYPE_HARD_DISK,
         {DISK_B},
         Groups({{0x02, {DISK_A, DISK_C, 0xFF00 | DISK_B}}})},
        {"the network group enables every device", BBS_TYPE_EMBEDDED_NETWORK, {NETWORK}, Groups({{0x06, {NETWORK}}})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        BYTES disabled;
        for (UINT16 index : c.DisabledByUser) {
            disabled.insert(disabled.end(), mPaths[index].begin(), mPaths[index].end());
        }
        if (disabled.empty()) {
            (void)gRT->SetVariable(DISABLED_DEVICES_NAME, &DISABLED_DEVICES_GUID, 0, 0, nullptr); // may not exist
        } else {
            PutVariable(DISABLED_DEVICES_NAME, DISABLED_DEVICES_GUID, disabled);
        }
        const BYTES stored = c.Type == BBS_TYPE_HARD_DISK ? Groups({{0x02, {DISK_A, 0xFF00 | DISK_B, DISK_C}}})
                                                          : Groups({{0x06, {0xFF00 | NETWORK}}});
        PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(c.Type));
        PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1}));
        PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, stored);
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

        EXPECT_EQ(StoredVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID), c.Expected);
        ASSERT_EQ(gBootOptions.size(), 1u);
        EXPECT_EQ(gBootOptions[0].GroupOffset, 0u);
        EXPECT_EQ(DevicesOf(gBootOptions[0]).size(), (c.Expected.size() - 6) / 2);
        EXPECT_EQ(StoredVariable(u"LegacyDev", LEGACY_DEV_ORDER_GUID), Order({1}));
    }
}

TEST_F(LegacyBoot, EachOptionTakesItsOwnGroupAndAnOptionWithoutOneLeavesBootOrder)
{
    // Two hard-disk options share the type: the first takes the first group, the second the
    // next; the CD option finds no group and is dropped.
    PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_HARD_DISK));
    PutVariable(u"Boot0002", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_HARD_DISK));
    PutVariable(u"Boot0003", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_CDROM));
    PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 3, 2}));
    PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, Groups({{0x02, {DISK_A, DISK_B}}, {0x02, {DISK_C}}}));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({1, 2}));
    EXPECT_EQ(StoredVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID),
              Groups({{0x02, {DISK_A, DISK_B}}, {0x02, {DISK_C}}}));
    EXPECT_EQ(DevicesOf(*FindBootOption(1)), (std::vector<UINT16>{DISK_A, DISK_B}));
    EXPECT_EQ(DevicesOf(*FindBootOption(2)), (std::vector<UINT16>{DISK_C}));
    EXPECT_EQ(FindBootOption(2)->GroupOffset, 10u);
    EXPECT_TRUE(FindBootOption(3)->GroupDevices.empty());
    EXPECT_EQ(CountBootMenuEntries(), 3u);
}

TEST_F(LegacyBoot, ADamagedGroupStopsTheRebuildAndWritesNothing)
{
    const BYTES damaged = {0x02, 0, 0, 0, 0x0A, 0, DISK_A, 0}; // length past the end
    DiskAndCdOptions(damaged);
    EXPECT_EQ(StoredVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID), damaged);
    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({1, 2}));
    EXPECT_TRUE(FindBootOption(1)->GroupDevices.empty());
}

TEST_F(LegacyBoot, DevicesAreNamedByTheirPlaceAndType)
{
    // A SATA drive as the slave of the secondary channel, whose IDENTIFY data tells a SATA
    // link: its channel index is 3.
    const BYTES atapi = {0x03, 0x01, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
    AddDevice(SATA_SLAVE_DISK, BBS_TYPE_HARD_DISK, atapi);
    PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_HARD_DISK));
    PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1}));
    PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, Groups({{0x02, {SATA_SLAVE_DISK, DISK_A}}}));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    ASSERT_EQ(gBootOptions[0].GroupDevices.size(), 2u);
    EXPECT_EQ(gBootOptions[0].GroupDevices[0].Name, u"SATA 3 HDD");
    EXPECT_EQ(gBootOptions[0].GroupDevices[1].Name, u"USB SATA Device 3 HDD") << "the SATA node of its path";
    EXPECT_EQ(std::u16string(GetBootMenuEntryName(0, 0, 0)), u"SATA 3 HDD");
}

TEST_F(LegacyBoot, ANetworkDeviceIsNamedByItsAddressInHexadecimal)
{
    BYTES path = {0x01, 0x01, 0x06, 0x00, 0x00, 0x19, 0x03, 0x0B, 0x25, 0x00, 0x00, 0x1B, 0x21, 0xAB, 0xCD, 0xEF};
    path.resize(path.size() + 32 - 6 + 1, 0); // the rest of the 32 address bytes and the interface type
    path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
    AddDevice(NETWORK, BBS_TYPE_EMBEDDED_NETWORK, path);
    PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(BBS_TYPE_EMBEDDED_NETWORK));
    PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1}));
    PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, Groups({{BBS_TYPE_EMBEDDED_NETWORK, {NETWORK}}}));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);

    ASSERT_EQ(gBootOptions[0].GroupDevices.size(), 1u);
    EXPECT_EQ(gBootOptions[0].GroupDevices[0].Name, u"Mac: 001B21ABCDEF Embedded Network");
}

TEST_F(LegacyBoot, ABootGivesTheGroupsConsecutivePrioritiesInBootOrder)
{
    PutVariable(DISABLED_DEVICES_NAME, DISABLED_DEVICES_GUID, mPaths[DISK_B]);
    DiskAndCdOptions(Groups({{0x02, {DISK_A, 0xFF00 | DISK_B, DISK_C}}, {0x03, {CD}}}));
    BoardLegacyBios().Entry(1).BootPriority = BBS_PRIORITY_IGNORE;

    const UINT32 attempts = BoardLegacyBios().BootAttempts();
    const std::vector<UINT16> order = {1, 2};
    EXPECT_EQ(BootOptionByNumber(1, order), EFI_UNSUPPORTED) << "the stand-in cannot boot";
    // The launch boots once; when that comes back the board tries each other device of the group.
    EXPECT_EQ(BoardLegacyBios().BootAttempts(), attempts + FindBootOption(1)->GroupDevices.size());
    EXPECT_EQ(Priority(DISK_A), 0);
    EXPECT_EQ(Priority(DISK_C), 1);
    EXPECT_EQ(Priority(CD), 2);
    EXPECT_EQ(Priority(DISK_B), BBS_PRIORITY_DO_NOT_BOOT) << "disabled";
    EXPECT_EQ(Priority(1), BBS_PRIORITY_IGNORE) << "kept";

    // From the CD option on, only its group is ordered.
    EXPECT_EQ(BootOptionByNumber(2, std::span(order).subspan(1)), EFI_UNSUPPORTED);
    EXPECT_EQ(Priority(CD), 0);
    EXPECT_EQ(Priority(DISK_A), BBS_PRIORITY_OF_NONE);
}

TEST_F(LegacyBoot, ABootMenuEntryBootsItsDeviceFirst)
{
    DiskAndCdOptions(Groups({{0x02, {DISK_A, DISK_B, DISK_C}}, {0x03, {CD}}}));
    const UINT32 attempts = BoardLegacyBios().BootAttempts();
    // Entries in option order: the three disks, then the CD.
    EXPECT_EQ(LaunchBootMenuEntry(2, 0), EFI_UNSUPPORTED);
    EXPECT_EQ(BoardLegacyBios().BootAttempts(), attempts + FindBootOption(1)->GroupDevices.size());
    EXPECT_EQ(Priority(DISK_C), 0);
    EXPECT_EQ(Priority(DISK_A), 1);
    EXPECT_EQ(Priority(DISK_B), 2);
    EXPECT_EQ(Priority(CD), 3);
}

TEST_F(LegacyBoot, DefaultsGiveEachOptionTheDefaultGroupOfItsFirstDevice)
{
    DiskAndCdOptions(Groups({{0x03, {CD}}, {0x02, {DISK_C, DISK_A}}}));
    ASSERT_EQ(StoredVariable(u"BootOrder"), Order({1, 2}));
    const BYTES defaults = Groups({{0x03, {CD}}, {0x02, {DISK_A, 0xFF00 | DISK_C}}, {0x02, {DISK_C, DISK_A}}});
    const auto working = BuildDefaultLegacyDevOrder(defaults);
    ASSERT_TRUE(working);
    // The disk option's first device is C, and the first default disk group that holds it is
    // the one where it is disabled. In the working value a disabled device is the marker.
    EXPECT_EQ(*working, Groups({{0x02, {DISK_A, gDisabledBootMarker}}, {0x03, {CD}}}));
    EXPECT_EQ(FindBootOption(1)->GroupOffset, 0u);
    EXPECT_EQ(FindBootOption(2)->GroupOffset, 10u);

    const BYTES damaged = {0x02, 0, 0, 0, 0x00, 0};
    EXPECT_FALSE(BuildDefaultLegacyDevOrder(damaged));
}

TEST_F(LegacyBoot, AGroupOptionIsShownByTheDeviceItBootsFirst)
{
    DiskAndCdOptions(Groups({{0x02, {DISK_A, DISK_B}}, {0x03, {CD}}}));
    RefreshCacheEntry(VARIABLE_LEGACY_DEV_ORDER);
    SelectLegacyGroup(0);
    const BOOT_OPTION& disks = *FindBootOption(1);
    ASSERT_EQ(DevicesOf(disks), (std::vector<UINT16>{DISK_A, DISK_B}));
    const UINTN firstSlot = UINTN(disks.GroupOffset) + sizeof(LEGACY_GROUP_HEADER);
    EXPECT_EQ(std::u16string(GetBootOptionName(disks)), disks.GroupDevices[0].Name);

    // The working value decides: the second disk moved first, then both disabled.
    ASSERT_EQ(WriteCacheValue(VARIABLE_LEGACY_DEV_ORDER, firstSlot, sizeof(DISK_B), &DISK_B), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(GetBootOptionName(disks)), disks.GroupDevices[1].Name);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(
            WriteCacheValue(VARIABLE_LEGACY_DEV_ORDER, firstSlot, sizeof(gDisabledBootMarker), &gDisabledBootMarker),
            EFI_SUCCESS);
    }
    EXPECT_EQ(std::u16string(GetBootOptionName(disks)), u"Disabled in BBS Order");

    BOOT_OPTION lost = disks;
    lost.GroupOffset = 0x1000;
    EXPECT_EQ(GetBootOptionName(lost), nullptr) << "no group there";
    BOOT_OPTION empty = *FindBootOption(2);
    empty.GroupDevices.clear();
    EXPECT_EQ(std::u16string(GetBootOptionName(empty)), u"L") << "no devices: the description";
    BOOT_OPTION application{};
    application.Description = u"Shell";
    application.FilePaths = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    EXPECT_EQ(std::u16string(GetBootOptionName(application)), u"Shell");
}

TEST_F(LegacyBoot, ADeviceSlotKnowsTheEntriesBesideIt)
{
    DiskAndCdOptions(Groups({{0x02, {DISK_A, DISK_B, DISK_C}}, {0x03, {CD}}}));
    RefreshCacheEntry(VARIABLE_LEGACY_DEV_ORDER);
    gCurrentLegacyGroup = nullptr;
    UINT16 entry = 0;
    EXPECT_EQ(GetNeighbourOrderEntry(0, true, &entry), EFI_NOT_READY) << "no group page open";
    SelectLegacyGroup(0);
    const UINTN first = UINTN(FindBootOption(1)->GroupOffset) + sizeof(LEGACY_GROUP_HEADER);

    struct CASE {
        UINTN Slot;
        bool Previous;
        UINT16 Expected;
    };
    auto check = [&](std::initializer_list<CASE> cases) {
        for (const CASE& c : cases) {
            UINT16 found = 0;
            ASSERT_EQ(GetNeighbourOrderEntry(first + 2 * c.Slot, c.Previous, &found), EFI_SUCCESS) << c.Slot;
            EXPECT_EQ(found, c.Expected) << "slot " << c.Slot << (c.Previous ? " previous" : " next");
        }
    };
    check({{0, true, DISK_A},
           {0, false, DISK_B},
           {1, true, DISK_A},
           {1, false, DISK_C},
           {2, true, DISK_B},
           {2, false, DISK_C}});
    // The last disk disabled: the slot before it has no next, the disabled slot is the marker.
    ASSERT_EQ(WriteCacheValue(VARIABLE_LEGACY_DEV_ORDER, first + 4, sizeof(gDisabledBootMarker), &gDisabledBootMarker),
              EFI_SUCCESS);
    check({{1, false, DISK_B}, {2, true, gDisabledBootMarker}, {2, false, gDisabledBootMarker}});

    EXPECT_EQ(GetNeighbourOrderEntry(first - 2, false, &entry), EFI_INVALID_PARAMETER) << "the group's header";
    EXPECT_EQ(GetNeighbourOrderEntry(first + 6, false, &entry), EFI_INVALID_PARAMETER) << "past the group";
}
