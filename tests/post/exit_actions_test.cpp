// Saving, discarding and loading defaults on the simulated firmware with the engine loaded:
// what reaches NVRAM, what a refused write does, and how edited boot orders are stored.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/defaults/defaults_cache.h"
#include "engine/forms/formset_loading.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "forms/sample_forms.h"
#include "pool_buffer.h"
#include "post/boot/boot_options.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/option_deletion.h"
#include "post/exit/exit_actions.h"
#include "reference/boot/legacy_bios.h"
#include "reference/console/key_code_protocol.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/sample_driver/sample_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/engine/stored_variables.h"
#include "tests/simulator/scenario.h"
#include "textui/screen/screen_buffer.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_text_input_ex.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr size_t SETUP_SIZE = 459;
constexpr size_t EDITED_BYTE = 200;

BYTES LoadOption(UINT32 attributes)
{
    BYTES b(4);
    std::memcpy(b.data(), &attributes, sizeof(attributes));
    const BYTES path = {0x04, 0x04, 0x08, 0x00, 'X', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
    b.push_back(UINT8(path.size()));
    b.push_back(0);
    b.insert(b.end(), {'O', 0, 0, 0}); // description "O"
    b.insert(b.end(), path.begin(), path.end());
    return b;
}

BYTES Order(std::initializer_list<UINT16> numbers)
{
    BYTES b;
    for (UINT16 n : numbers) {
        b.push_back(UINT8(n));
        b.push_back(UINT8(n >> 8));
    }
    return b;
}

int gOrderChanges = 0;
void EFIAPI CountOrderChange(EFI_EVENT, void*)
{
    ++gOrderChanges;
}

class ExitActions : public CEngineTest {
protected:
    void SetUp() override
    {
        BYTES setup(SETUP_SIZE);
        for (size_t i = 0; i < setup.size(); ++i) {
            setup[i] = UINT8(i);
        }
        PutVariable(u"Setup", SETUP_GUID, setup);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        gOrderChanges = 0;
        EFI_EVENT event = nullptr;
        void* registration = nullptr;
        ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountOrderChange, nullptr, &event), EFI_SUCCESS);
        ASSERT_EQ(gBS->RegisterProtocolNotify(&BOOT_ORDER_CHANGED_GUID, event, &registration), EFI_SUCCESS);
    }

    UINT32 AttributesOf(const CHAR16* name)
    {
        const BYTES value = StoredVariable(name);
        UINT32 attributes = 0;
        if (value.size() >= sizeof(attributes)) {
            std::memcpy(&attributes, value.data(), sizeof(attributes));
        }
        return attributes;
    }

    UINT8 WorkingSetupByte(size_t offset)
    {
        return static_cast<const UINT8*>(gVariableCache[VARIABLE_SETUP].Buffer)[offset];
    }

    void Edit(UINT32 index, size_t offset, UINT8 value)
    {
        ASSERT_EQ(WriteCacheValue(index, offset, 1, &value), EFI_SUCCESS);
    }

    void HoldWorking(UINT32 index, const BYTES& bytes)
    {
        VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
        (void)FreeAndClear(&entry.Buffer);
        entry.Size = 0;
        ASSERT_EQ(WriteCacheValueSilently(index, 0, bytes.size(), bytes.data()), EFI_SUCCESS);
    }

    // Options 0001, 0002 (hidden, inactive), 0003 and 0004, all listed in this POST.
    void FourOptions()
    {
        PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LoadOption(LOAD_OPTION_ACTIVE));
        PutVariable(u"Boot0002", EFI_GLOBAL_VARIABLE_GUID, LoadOption(LOAD_OPTION_HIDDEN));
        PutVariable(u"Boot0003", EFI_GLOBAL_VARIABLE_GUID, LoadOption(LOAD_OPTION_ACTIVE));
        PutVariable(u"Boot0004", EFI_GLOBAL_VARIABLE_GUID, LoadOption(LOAD_OPTION_ACTIVE));
        PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 3, 4, 2}));
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
    }

    // Legacy group options 0001 (hard disks 3, 5, 7 at offset 0) and 0002 (one CD, 4, at
    // offset 12), with the hard disks' group current. The devices are what a rebuild from the
    // legacy BIOS's table gives them.
    void TwoLegacyGroups(const BYTES& workingOrder)
    {
        PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(0x02));
        PutVariable(u"Boot0002", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(0x03));
        PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 2}));
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
        ASSERT_EQ(gBootOptions.size(), 2u);
        gBootOptions[0].GroupOffset = 0;
        gBootOptions[0].GroupDevices = {{3, u"Disk 3"}, {5, u"Disk 5"}, {7, u"Disk 7"}};
        gBootOptions[1].GroupOffset = 12;
        gBootOptions[1].GroupDevices = {{4, u"CD 4"}};
        HoldWorking(VARIABLE_LEGACY_DEV_ORDER, workingOrder);
        SelectLegacyGroup(0);
        ASSERT_EQ(gCurrentLegacyGroup, &gBootOptions[0]);
    }

    static BYTES LegacyOption(UINT8 bbsType)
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

    BYTES WorkingLegacyOrder()
    {
        const auto* bytes = static_cast<const UINT8*>(gVariableCache[VARIABLE_LEGACY_DEV_ORDER].Buffer);
        return BYTES(bytes, bytes + gVariableCache[VARIABLE_LEGACY_DEV_ORDER].Size);
    }
};

} // namespace

TEST_F(ExitActions, ASaveWritesTheEditedByteAndNothingElse)
{
    const BYTES before = StoredVariable(u"Setup", SETUP_GUID);
    Edit(VARIABLE_SETUP, EDITED_BYTE, 0x5A);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);

    const BYTES after = StoredVariable(u"Setup", SETUP_GUID);
    ASSERT_EQ(after.size(), SETUP_SIZE);
    for (size_t i = 0; i < SETUP_SIZE; ++i) {
        EXPECT_EQ(after[i], i == EDITED_BYTE ? 0x5A : before[i]) << "byte " << i;
    }
}

TEST_F(ExitActions, ARefusedWriteIsReportedAndKeepsTheEdit)
{
    Edit(VARIABLE_SETUP, EDITED_BYTE, 0x5A);
    mFirmware.Faults().FailWhen(FAULT_KIND::VariableWrite,
                                [](const FAULT_SITE& site) { return site.name == u"Setup"; });
    EXPECT_EQ(SaveAllVariables(), EFI_DEVICE_ERROR);
    EXPECT_EQ(WorkingSetupByte(EDITED_BYTE), 0x5A);
    EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID)[EDITED_BYTE], UINT8(EDITED_BYTE));

    // Unchanged values that storage refuses are no failure.
    mFirmware.Faults().ClearAll();
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    mFirmware.Faults().FailWhen(FAULT_KIND::VariableWrite,
                                [](const FAULT_SITE& site) { return site.name == u"Setup"; });
    EXPECT_EQ(SaveAllVariables(), EFI_SUCCESS);
}

TEST_F(ExitActions, DisabledEntriesBecomeInactiveOptionsAtTheirPlace)
{
    FourOptions();
    HoldWorking(VARIABLE_BOOT_ORDER, Order({3, 1, gDisabledBootMarker, 2}));
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);

    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({3, 1, 4, 2}));
    EXPECT_EQ(AttributesOf(u"Boot0001"), LOAD_OPTION_ACTIVE);
    EXPECT_EQ(AttributesOf(u"Boot0002"), LOAD_OPTION_HIDDEN);
    EXPECT_EQ(AttributesOf(u"Boot0003"), LOAD_OPTION_ACTIVE);
    EXPECT_EQ(AttributesOf(u"Boot0004"), 0u);
    EXPECT_EQ(gOrderChanges, 1);

    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(gOrderChanges, 1) << "an unchanged order is not signalled again";
}

TEST_F(ExitActions, ADisabledFirstPriorityIsSavedInactiveAndLast)
{
    FourOptions();
    HoldWorking(VARIABLE_BOOT_ORDER, Order({1, 3, 4, 2}));
    const UINT16 disabled = gDisabledBootMarker;
    ASSERT_EQ(WriteCacheValue(VARIABLE_BOOT_ORDER, 0, sizeof(disabled), &disabled), EFI_SUCCESS);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({3, 4, 2, 1}));
    EXPECT_EQ(AttributesOf(u"Boot0001"), 0u);
    EXPECT_EQ(AttributesOf(u"Boot0003"), LOAD_OPTION_ACTIVE);
}

TEST_F(ExitActions, ADeletedOptionIsGoneAfterASaveAndBackAfterADiscard)
{
    FourOptions();
    HoldWorking(VARIABLE_BOOT_ORDER, Order({1, 3, 4, 2}));
    DeleteBootOption(3);
    EXPECT_EQ(FindBootOption(3), nullptr);
    ASSERT_EQ(DiscardChanges(0), EFI_SUCCESS);
    ASSERT_NE(FindBootOption(3), nullptr);
    EXPECT_EQ(gBootOptions[2].Number, 3) << "back at its place";

    DeleteBootOption(3);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_TRUE(StoredVariable(u"Boot0003").empty());
    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({1, 4, 2}));
    ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS); // the next POST
    EXPECT_EQ(FindBootOption(3), nullptr);
}

TEST_F(ExitActions, AShortOrderAndSpareMarkersStoreOnlyRealOptions)
{
    FourOptions();
    HoldWorking(VARIABLE_BOOT_ORDER, Order({4, gDisabledBootMarker, gDisabledBootMarker, gDisabledBootMarker}));
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    // 0001 and 0003 take the first two markers; there is no third inactive option.
    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({4, 1, 3}));
    EXPECT_EQ(AttributesOf(u"Boot0001"), 0u);
    EXPECT_EQ(AttributesOf(u"Boot0004"), LOAD_OPTION_ACTIVE);
}

TEST_F(ExitActions, WithoutAnOptionListTheOrdersStayAsStored)
{
    PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 2}));
    HoldWorking(VARIABLE_BOOT_ORDER, Order({2}));
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(u"BootOrder"), Order({1, 2}));
}

// A hard-disk group with these entries (0xFFFF stands for the disabled marker), then the CD
// group.
BYTES LegacyOrder(std::initializer_list<UINT16> disks)
{
    BYTES b = {0x02, 0, 0, 0, UINT8(2 + 2 * disks.size()), 0};
    for (UINT16 entry : disks) {
        const UINT16 stored = entry == 0xFFFF ? gDisabledBootMarker : entry;
        b.push_back(UINT8(stored));
        b.push_back(UINT8(stored >> 8));
    }
    b.insert(b.end(), {0x03, 0, 0, 0, 0x04, 0, 0x04, 0x00});
    return b;
}

TEST_F(ExitActions, ALegacySlotEditBecomesTheWholeNewGroupOrder)
{
    struct CASE {
        const char* What;
        size_t Slot;
        UINT16 Device; // M disables the slot
        std::initializer_list<UINT16> After;
    };
    constexpr UINT16 M = 0xFFFF;
    const CASE cases[] = {
        {"swap with the slot that held the device", 0, 5, {5, 3, M}},
        {"disabling moves the slot last", 0, M, {5, M, M}},
        {"a device not in the group takes the first marker", 2, 7, {3, 5, 7}},
        {"a device given to a disabled slot leaves its place", 2, 3, {5, 3, M}},
        {"the same device changes nothing", 1, 5, {3, 5, M}},
        {"a slot past the group's devices changes nothing", 3, 7, {3, 5, M}},
    };
    TwoLegacyGroups(LegacyOrder({3, 5, M}));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        HoldWorking(VARIABLE_LEGACY_DEV_ORDER, LegacyOrder({3, 5, M}));
        const UINT16 value = c.Device == M ? gDisabledBootMarker : c.Device;
        ASSERT_EQ(WriteCacheValue(VARIABLE_LEGACY_DEV_ORDER, 6 + 2 * c.Slot, sizeof(value), &value), EFI_SUCCESS);
        EXPECT_EQ(WorkingLegacyOrder(), LegacyOrder(c.After));
    }
}

TEST_F(ExitActions, DiscardFindsTheLegacyGroupAgainAndWritesItsDeviceCount)
{
    TwoLegacyGroups(LegacyOrder({3, 5, 7}));
    SelectLegacyGroup(1);
    EXPECT_EQ(gCurrentLegacyGroup, &gBootOptions[1]);
    SelectLegacyGroup(2); // no third group: the selection stays
    EXPECT_EQ(gCurrentLegacyGroup, &gBootOptions[1]);
    SelectLegacyGroup(0);
    ASSERT_EQ(DiscardChanges(0), EFI_SUCCESS);
    EXPECT_EQ(gCurrentLegacyGroup, &gBootOptions[0]);
    UINT16 count = 0;
    ASSERT_EQ(ReadCacheValue(VARIABLE_LEGACY_GROUP_DEVICE_COUNT, 0, sizeof(count), &count, 0), EFI_SUCCESS);
    EXPECT_EQ(count, 3);

    gCurrentLegacyGroup = nullptr;
    ASSERT_EQ(DiscardChanges(0), EFI_SUCCESS);
    EXPECT_EQ(gCurrentLegacyGroup, nullptr);
}

// The board's legacy BIOS with a controller handle and path for each hard disk, and group
// options 0001 (hard disks 1 and 2) and 0002 (the CD drive, 3) over it.
class LegacySave : public ExitActions {
protected:
    void SetUp() override
    {
        ExitActions::SetUp();
        ASSERT_EQ(InstallBoardLegacyBios(), EFI_SUCCESS);
        for (UINT16 disk : {CBoardLegacyBios::FIRST_HARD_DISK, CBoardLegacyBios::SECOND_HARD_DISK}) {
            // The SATA controller at 0:1F.2, then the drive's port.
            mPaths[disk] = {0x01,        0x01, 0x06, 0x00, 0x02, 0x1F, 0x03, 0x12, 0x0A, 0x00,
                            UINT8(disk), 0,    0xFF, 0xFF, 0,    0,    0x7F, 0xFF, 0x04, 0x00};
            EFI_HANDLE handle = nullptr;
            ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                    mPaths[disk].data()),
                      EFI_SUCCESS);
            SetBbsEntryController(BoardLegacyBios().Entry(disk), handle);
        }
        PutVariable(u"Boot0001", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(0x02));
        PutVariable(u"Boot0002", EFI_GLOBAL_VARIABLE_GUID, LegacyOption(0x03));
        PutVariable(u"BootOrder", EFI_GLOBAL_VARIABLE_GUID, Order({1, 2}));
        ASSERT_EQ(BuildBootOptionList(false), EFI_SUCCESS);
        gBootOptions[0].GroupDevices = {{1, u"Disk 1"}, {2, u"Disk 2"}};
        gBootOptions[1].GroupDevices = {{3, u"CD"}};
    }

    // Groups in the given order of types: each a list of entries.
    static BYTES Groups(std::initializer_list<std::pair<UINT8, std::initializer_list<UINT16>>> groups)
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

    BYTES mPaths[3];
};

TEST_F(LegacySave, ADisabledDeviceIsStoredWithItsHighByteAndListedByItsPath)
{
    // The working value lists the CD group first; BootOrder puts the disks first.
    gBootOptions[0].GroupOffset = 8;
    gBootOptions[1].GroupOffset = 0;
    const BYTES working = Groups({{0x03, {3}}, {0x02, {2, gDisabledBootMarker}}});
    HoldWorking(VARIABLE_LEGACY_DEV_ORDER, working);
    PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, Groups({{0x03, {3}}, {0x02, {1, 2}}}));

    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID), Groups({{0x02, {2, 0xFF01}}, {0x03, {3}}}));
    EXPECT_EQ(StoredVariable(DISABLED_DEVICES_NAME, DISABLED_DEVICES_GUID), mPaths[1]);
    EXPECT_EQ(WorkingLegacyOrder(), Groups({{0x02, {2, gDisabledBootMarker}}, {0x03, {3}}})) << "markers kept";
    EXPECT_EQ(gBootOptions[0].GroupOffset, 0u);
    EXPECT_EQ(gBootOptions[1].GroupOffset, 10u);
    EXPECT_GE(gOrderChanges, 1);

    gOrderChanges = 0;
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(gOrderChanges, 0) << "nothing changed the second time";
}

TEST_F(LegacySave, ADamagedGroupLeavesTheStoredValuesAlone)
{
    const BYTES stored = Groups({{0x02, {1, 2}}, {0x03, {3}}});
    PutVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID, stored);
    gBootOptions[0].GroupOffset = 0;
    gBootOptions[1].GroupOffset = 10;
    BYTES damaged = stored;
    damaged[14] = 0x40; // the CD group's length runs past the value
    HoldWorking(VARIABLE_LEGACY_DEV_ORDER, damaged);
    EXPECT_TRUE(EFI_ERROR(SaveAllVariables()));
    EXPECT_EQ(StoredVariable(LEGACY_DEV_ORDER_NAME, LEGACY_DEV_ORDER_GUID), stored);
    EXPECT_TRUE(StoredVariable(DISABLED_DEVICES_NAME, DISABLED_DEVICES_GUID).empty());
}

TEST_F(ExitActions, TheBoardsLegacyBiosListsAFloppyLessPcsDevicesAndRefusesToBoot)
{
    ASSERT_EQ(InstallBoardLegacyBios(), EFI_SUCCESS);
    void* interface = nullptr;
    ASSERT_EQ(gBS->LocateProtocol(&LEGACY_BIOS_PROTOCOL_GUID, nullptr, &interface), EFI_SUCCESS);
    auto* bios = static_cast<LEGACY_BIOS_PROTOCOL*>(interface);
    UINT16 hddCount = 0;
    HDD_INFO* hdd = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* bbs = nullptr;
    ASSERT_EQ(bios->GetBbsInfo(bios, &hddCount, &hdd, &bbsCount, &bbs), EFI_SUCCESS);
    std::vector<UINT16> types;
    for (UINT16 i = 0; i < bbsCount; ++i) {
        if (bbs[i].BootPriority != BBS_PRIORITY_IGNORE) {
            types.push_back(UINT16(bbs[i].DeviceType));
        }
    }
    EXPECT_EQ(types, (std::vector<UINT16>{BBS_TYPE_HARD_DISK, BBS_TYPE_HARD_DISK, BBS_TYPE_CDROM, BBS_TYPE_USB,
                                          BBS_TYPE_EMBEDDED_NETWORK}));
    EXPECT_EQ(hddCount, CBoardLegacyBios::IDE_CHANNELS);
    EXPECT_EQ(bios->LegacyBoot(bios, nullptr, 0, nullptr), EFI_UNSUPPORTED);
}

TEST_F(ExitActions, DiscardPutsBackTheStoredValuesAndKeepsASavedReset)
{
    Edit(VARIABLE_SETUP, EDITED_BYTE, 0x5A);
    gResetRequired = 1;
    gSavedDuringSetup = 0;
    ASSERT_EQ(DiscardChanges(0), EFI_SUCCESS);
    EXPECT_EQ(WorkingSetupByte(EDITED_BYTE), UINT8(EDITED_BYTE));
    EXPECT_EQ(gResetRequired, 0);

    gResetRequired = 1;
    gSavedDuringSetup = 1;
    ASSERT_EQ(DiscardChanges(0), EFI_SUCCESS);
    EXPECT_EQ(gResetRequired, 1);
    gSavedDuringSetup = 0;
}

namespace {

// The discard asked for from the keyboard: the "Load Previous Values?" box on the console.
class AskedDiscard : public ExitActions {
protected:
    void SetUp() override
    {
        ExitActions::SetUp();
        gScreenColumns = 80;
        gScreenRows = 25;
        gDirtyFirstRow = gDirtyLastRow = DIRTY_NONE;
        ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    }

    // Edits the working Setup byte, asks, and answers with the keys once the box is up.
    EFI_STATUS AnswerDiscard(const std::vector<SIM_KEY>& keys)
    {
        Edit(VARIABLE_SETUP, EDITED_BYTE, 0x5A);
        EFI_STATUS status = EFI_NOT_STARTED;
        CScenario s(mFirmware);
        s.Start([&] { status = DiscardChanges(1); });
        s.ExpectText(u"Load Previous Values?");
        s.ExpectText(u" Load Previous Values ");
        for (const SIM_KEY& key : keys) {
            EXPECT_FALSE(s.Finished()) << "the box closed before its answer";
            s.Press(key);
            s.RunFor(TICKS_PER_SECOND / 100);
        }
        EXPECT_TRUE(s.Finished()) << s.ScreenDump();
        return status;
    }
};

struct DISCARD_ANSWER {
    const char* What;
    std::vector<SIM_KEY> Keys;
    EFI_STATUS Status;
    UINT8 WorkingByte;
};

const DISCARD_ANSWER DISCARD_ANSWERS[] = {
    {"Yes reloads the stored values", {CharKey(u'\r')}, EFI_SUCCESS, UINT8(EDITED_BYTE)},
    {"No keeps the edit", {ScanKey(SCAN_RIGHT), CharKey(u'\r')}, EFI_ABORTED, 0x5A},
    {"back to Yes", {ScanKey(SCAN_RIGHT), ScanKey(SCAN_LEFT), CharKey(u'\r')}, EFI_SUCCESS, UINT8(EDITED_BYTE)},
    {"Esc answers No", {ScanKey(SCAN_ESC)}, EFI_ABORTED, 0x5A},
};

} // namespace

TEST_F(AskedDiscard, TheAnswerDecidesWhetherTheStoredValuesComeBack)
{
    ASSERT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
    for (const DISCARD_ANSWER& answer : DISCARD_ANSWERS) {
        SCOPED_TRACE(answer.What);
        EXPECT_EQ(AnswerDiscard(answer.Keys), answer.Status);
        EXPECT_EQ(WorkingSetupByte(EDITED_BYTE), answer.WorkingByte);
        EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID)[EDITED_BYTE], UINT8(EDITED_BYTE)) << "a discard never writes";
    }
}

TEST_F(AskedDiscard, WithoutTheKeyCodeProtocolTheBoxReadsTheConsolesOwnInput)
{
    for (const DISCARD_ANSWER& answer : DISCARD_ANSWERS) {
        SCOPED_TRACE(answer.What);
        EXPECT_EQ(AnswerDiscard(answer.Keys), answer.Status);
        EXPECT_EQ(WorkingSetupByte(EDITED_BYTE), answer.WorkingByte);
    }
}

TEST_F(AskedDiscard, WithNoKeyInputAtAllTheQuestionFailsInsteadOfWaitingForEver)
{
    void* inputEx = nullptr;
    ASSERT_EQ(gBS->HandleProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &inputEx),
              EFI_SUCCESS);
    ASSERT_EQ(gBS->UninstallProtocolInterface(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, inputEx),
              EFI_SUCCESS);
    Edit(VARIABLE_SETUP, EDITED_BYTE, 0x5A);
    EFI_STATUS status = EFI_NOT_STARTED;
    CScenario s(mFirmware);
    s.Start([&] { status = DiscardChanges(1); });
    s.RunFor(TICKS_PER_SECOND);
    ASSERT_TRUE(s.Finished()) << "the box waits for a key that cannot come";
    // The box's result keeps only the error bit of its status beside the selection byte.
    EXPECT_TRUE(EFI_ERROR(status)) << status;
    EXPECT_NE(status, EFI_ABORTED) << "no one answered No";
    EXPECT_EQ(WorkingSetupByte(EDITED_BYTE), 0x5A) << "an unanswered question discards nothing";
}

TEST_F(ExitActions, TheConfirmationsHaveTheirTexts)
{
    struct CASE {
        EXIT_ACTION_TEXT Which;
        std::u16string Title;
        std::u16string Question;
    };
    const CASE cases[] = {
        {EXIT_TEXT_LOAD_PREVIOUS, u"Load Previous Values", u"Load Previous Values?"},
        {EXIT_TEXT_SAVE_AND_EXIT, u"Save & Exit Setup", u"Save configuration and exit?"},
        {EXIT_TEXT_EXIT_WITHOUT_SAVING, u"Exit Without Saving", u"Quit without saving?"},
        {EXIT_TEXT_RESET_WITHOUT_SAVING, u"Reset Without Saving", u"Reset without saving?"},
        {EXIT_TEXT_SAVE_VALUES, u"Save Setup Values", u"Save configuration?"},
        {EXIT_TEXT_LOAD_DEFAULTS, u"Load Optimized Defaults", u"Load Optimized Defaults?"},
        {EXIT_TEXT_SAVE_USER_DEFAULTS, u"Save Values as User Defaults", u"Save configuration?"},
        {EXIT_TEXT_RESTORE_USER_DEFAULTS, u"Restore User Defaults", u"Restore User Defaults?"},
    };
    for (const CASE& c : cases) {
        const MESSAGE_RECORD& record = gExitActionTexts[c.Which];
        CPoolBuffer<CHAR16> title(GetHiiString(ENGINE_PACKAGE_LIST, record.TitleId, nullptr));
        CPoolBuffer<CHAR16> question(GetHiiString(ENGINE_PACKAGE_LIST, record.TextId, nullptr));
        ASSERT_TRUE(title && question) << int(c.Which);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(title.Get())), c.Title);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(question.Get())), c.Question);
    }
}

TEST_F(ExitActions, LoadingDefaultsAsksForAReset)
{
    ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
    gResetRequired = 0;
    const BYTES language(static_cast<const UINT8*>(gVariableCache[VARIABLE_LANGUAGE].Buffer),
                         static_cast<const UINT8*>(gVariableCache[VARIABLE_LANGUAGE].Buffer) +
                             gVariableCache[VARIABLE_LANGUAGE].Size);
    ASSERT_EQ(LoadDefaultValues(gStdDefaultsCache, nullptr), EFI_SUCCESS);
    EXPECT_EQ(gResetRequired, 1);
    const BYTES after(static_cast<const UINT8*>(gVariableCache[VARIABLE_LANGUAGE].Buffer),
                      static_cast<const UINT8*>(gVariableCache[VARIABLE_LANGUAGE].Buffer) +
                          gVariableCache[VARIABLE_LANGUAGE].Size);
    EXPECT_EQ(after, language);
}

namespace {

// The sample driver's and the board's forms parsed, so that saving meets their checks and
// loading defaults walks their questions.
class ExitActionsWithForms : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        mForms = std::make_unique<CFormsHii>();
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(StartSampleDriver(&mSample), EFI_SUCCESS);
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
        ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
        const CONTROL_RECORD* mode =
            GetFormTables()->FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
        ASSERT_NE(mode, nullptr);
        mSampleIndex = mode->VariableIndex;
    }
    void TearDown() override { StopSampleDriver(); }

    SAMPLE_SAMPLE_VARIABLE Working()
    {
        SAMPLE_SAMPLE_VARIABLE value{};
        EXPECT_EQ(ReadCacheValue(mSampleIndex, 0, sizeof(value), &value, 0), EFI_SUCCESS);
        return value;
    }
    template <typename T>
    void Edit(size_t offset, T value)
    {
        ASSERT_EQ(WriteCacheValue(mSampleIndex, offset, sizeof(value), &value), EFI_SUCCESS);
    }
    SAMPLE_SAMPLE_VARIABLE StoredVariable() { return *reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(SampleStoreBytes()); }

    std::unique_ptr<CFormsHii> mForms;
    EFI_HII_HANDLE mSample = nullptr;
    UINT32 mSampleIndex = 0;
};

} // namespace

TEST_F(ExitActionsWithForms, AHoldingNoSubmitCheckRefusesTheSave)
{
    Edit<UINT16>(offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), 3);
    Edit<UINT32>(offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 0);
    EXPECT_EQ(SaveAllVariables(), EFI_ABORTED);
    EXPECT_NE(StoredVariable().Mode, 3);
    EXPECT_EQ(Working().Mode, 3);

    Edit<UINT32>(offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 100);
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable().Mode, 3);
    EXPECT_EQ(StoredVariable().Speed, 100u);
}

TEST_F(ExitActionsWithForms, LoadingDefaultsPutsTheQuestionsDefaultsIntoTheWorkingValues)
{
    Edit<UINT16>(offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), 3);
    Edit<UINT32>(offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 100); // passes the no-submit check
    ASSERT_EQ(SaveAllVariables(), EFI_SUCCESS);
    Edit<UINT8>(offsetof(SAMPLE_SAMPLE_VARIABLE, Level), 9);
    ASSERT_EQ(LoadDefaultValues(gStdDefaultsCache, nullptr), EFI_SUCCESS);
    EXPECT_EQ(Working().Mode, 1);
    EXPECT_EQ(Working().Level, 5);
    EXPECT_EQ(StoredVariable().Mode, 3) << "defaults reach storage only with a save";
}
