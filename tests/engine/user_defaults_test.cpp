/*
 * Covers saving the working settings as one snapshot variable, restoring them from it, and the
 * reload of the engine state. SetUp stores known Setup and engine settings before Load(), so the
 * working cache starts from them. The snapshot tests save, change working bytes, then restore or
 * damage the stored snapshot and look at what comes back. Password bytes are blanked on saving and
 * left alone on restoring. The reload test at the end uses its own fixture because it needs a
 * short settings variable in place before loading.
 */
#include "engine/defaults/user_defaults.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/forms/formset_loading.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr EFI_GUID kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID kEngineGuid = {0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
constexpr UINT32 kNvAccess = 7;
constexpr UINTN kSetupSize = 459;
constexpr UINTN kEngineSize = 81;

class UserDefaultsTest : public CEngineTest {
protected:
    void SetUp() override
    {
        std::vector<UINT8> setup(kSetupSize, 0);
        setup[13] = 1;
        ASSERT_EQ(gRT->SetVariable(u"Setup", &kSetupGuid, kNvAccess, setup.size(), setup.data()), EFI_SUCCESS);
        std::vector<UINT8> engine(kEngineSize, 'A'); // both password blocks, then the logo mode
        ASSERT_EQ(gRT->SetVariable(u"ZULVEYSetup", &kEngineGuid, kNvAccess, engine.size(), engine.data()), EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    }

    UINT8 WorkingByte(UINT32 index, UINTN offset)
    {
        // The start value is one that no test expects, so a failed access cannot pass as the right
        // byte.
        UINT8 byte = 0xEE;
        // The first argument gives the direction: false reads into the buffer, true writes from
        // it.
        EXPECT_EQ(AccessVariableCache(false, gVariableCache, gVariableCacheCount, index, offset, 1, &byte),
                  EFI_SUCCESS);
        return byte;
    }

    void SetWorkingByte(UINT32 index, UINTN offset, UINT8 byte)
    {
        ASSERT_EQ(AccessVariableCache(true, gVariableCache, gVariableCacheCount, index, offset, 1, &byte), EFI_SUCCESS);
    }

    std::vector<UINT8> StoredSnapshot()
    {
        UINTN size = 0;
        // Reads the snapshot through its record and takes ownership of the returned copy, which is
        // freed once the bytes are in the vector.
        void* data = GetVariableByIndex(VARIABLE_USER_DEFAULTS, &size);
        std::vector<UINT8> bytes(static_cast<UINT8*>(data), static_cast<UINT8*>(data) + size);
        gBS->FreePool(data);
        return bytes;
    }

    // The indexes in a snapshot, with the offset of each value.
    std::vector<std::pair<UINT32, size_t>> Entries(const std::vector<UINT8>& snapshot)
    {
        std::vector<std::pair<UINT32, size_t>> entries;
        UINT32 count = 0;
        std::memcpy(&count, snapshot.data(), sizeof(count));
        size_t at = sizeof(count);
        // A snapshot is a UINT32 count followed by entries, each a header and then header.Size
        // bytes of value. The loop also stops when no whole header is left, so a count that is too
        // high ends the walk. Headers are copied out with memcpy because values of odd length,
        // such as 81 bytes, can leave the next header unaligned.
        for (UINT32 i = 0; i < count && at + sizeof(SNAPSHOT_ENTRY_HEADER) <= snapshot.size(); ++i) {
            SNAPSHOT_ENTRY_HEADER header;
            std::memcpy(&header, snapshot.data() + at, sizeof(header));
            entries.emplace_back(header.Index, at + sizeof(header));
            at += sizeof(header) + header.Size;
        }
        return entries;
    }
};

TEST_F(UserDefaultsTest, SnapshotLeavesOutItsFixedIndexesAndThePasswords)
{
    ASSERT_EQ(SaveSettingsSnapshot(), EFI_SUCCESS);
    const std::vector<UINT8> snapshot = StoredSnapshot();
    // Without this flag an empty snapshot would pass, since none of the checks in the loop would
    // run.
    bool sawSetup = false;
    for (auto [index, value] : Entries(snapshot)) {
        for (UINT32 excluded : {3u, 4u, 7u, 8u, 11u, 12u}) {
            EXPECT_NE(index, excluded);
        }
        if (index == VARIABLE_ENGINE_SETTINGS) {
            for (size_t i = 0; i < SNAPSHOT_PASSWORD_BLOCKS_END; ++i) {
                // The passwords are zeroed in place, not cut out, so the bytes behind them keep
                // their offsets within the value.
                ASSERT_EQ(snapshot[value + i], 0) << "password byte " << i;
            }
            EXPECT_EQ(snapshot[value + SNAPSHOT_PASSWORD_BLOCKS_END], 'A'); // the logo mode is kept
        }
        if (index == VARIABLE_SETUP) {
            sawSetup = true;
            EXPECT_EQ(snapshot[value + 13], 1);
        }
    }
    EXPECT_TRUE(sawSetup);
}

TEST_F(UserDefaultsTest, AFailedStoreIsReportedAndKeepsTheSnapshotThatWasThere)
{
    ASSERT_EQ(SaveSettingsSnapshot(), EFI_SUCCESS);
    const std::vector<UINT8> saved = StoredSnapshot();
    const VARIABLE_CACHE_ENTRY& entry = gVariableCache[VARIABLE_USER_DEFAULTS];
    // Copied by value, because a save may replace the entry's buffer.
    const std::vector<UINT8> working(static_cast<const UINT8*>(entry.Buffer),
                                     static_cast<const UINT8*>(entry.Buffer) + entry.Size);
    // Makes the working settings differ from the first snapshot. Otherwise a second snapshot would
    // have the same content, and the comparisons below could not tell whether it had replaced the
    // first.
    SetWorkingByte(VARIABLE_SETUP, 13, 5);
    mFirmware.Faults().FailNth(FAULT_KIND::VariableWrite, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(SaveSettingsSnapshot(), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(StoredSnapshot(), saved);
    const VARIABLE_CACHE_ENTRY& after = gVariableCache[VARIABLE_USER_DEFAULTS];
    ASSERT_NE(after.Buffer, nullptr);
    EXPECT_EQ(std::vector<UINT8>(static_cast<const UINT8*>(after.Buffer),
                                 static_cast<const UINT8*>(after.Buffer) + after.Size),
              working)
        << "a restore still finds the snapshot stored before";
}

TEST_F(UserDefaultsTest, RestoreBringsValuesBackAndKeepsTheInstalledPasswords)
{
    ASSERT_EQ(SaveSettingsSnapshot(), EFI_SUCCESS);
    SetWorkingByte(VARIABLE_SETUP, 13, 5);
    SetWorkingByte(VARIABLE_ENGINE_SETTINGS, 0, 'B'); // a password installed since
    SetWorkingByte(VARIABLE_ENGINE_SETTINGS, SNAPSHOT_PASSWORD_BLOCKS_END, 'C');
    // Cleared so that the 1 checked below can only come from the restore.
    gResetRequired = 0;
    ASSERT_EQ(RestoreSettingsSnapshot(), EFI_SUCCESS);
    EXPECT_EQ(WorkingByte(VARIABLE_SETUP, 13), 1);
    // Neither the zeros in the snapshot nor the earlier 'A' may overwrite the password set after
    // saving. The byte just behind the blocks is an ordinary setting and goes back from 'C' to
    // 'A'.
    EXPECT_EQ(WorkingByte(VARIABLE_ENGINE_SETTINGS, 0), 'B');
    EXPECT_EQ(WorkingByte(VARIABLE_ENGINE_SETTINGS, SNAPSHOT_PASSWORD_BLOCKS_END), 'A');
    EXPECT_EQ(gResetRequired, 1);
}

TEST_F(UserDefaultsTest, DamagedSnapshotRestoresOnlyWhatFits)
{
    ASSERT_EQ(SaveSettingsSnapshot(), EFI_SUCCESS);
    std::vector<UINT8> snapshot = StoredSnapshot();
    const auto entries = Entries(snapshot);
    ASSERT_GE(entries.size(), 2u);
    ASSERT_EQ(entries[0].first, VARIABLE_SETUP);
    // Claim more entries than there are and cut the second one short.
    const UINT32 count = 50;
    std::memcpy(snapshot.data(), &count, sizeof(count));
    // Leaves the header of the second entry whole but only one byte of its value. That entry is
    // skipped entirely, so its first byte keeps 0x5A although the snapshot still has that byte,
    // while the intact Setup entry goes from 9 back to 1. The restore still reports success.
    snapshot.resize(entries[1].second + 1);
    ASSERT_EQ(SetVariableByIndex(VARIABLE_USER_DEFAULTS, snapshot.data(), snapshot.size()), EFI_SUCCESS);
    SetWorkingByte(VARIABLE_SETUP, 13, 9);
    SetWorkingByte(entries[1].first, 0, 0x5A);
    EXPECT_EQ(RestoreSettingsSnapshot(), EFI_SUCCESS);
    EXPECT_EQ(WorkingByte(VARIABLE_SETUP, 13), 1);
    EXPECT_EQ(WorkingByte(entries[1].first, 0), 0x5A);
}

} // namespace

namespace {

// UserDefaultsTest would not do here: its SetUp stores the settings at full size and loads the
// engine before the test body runs.
class EngineReloadTest : public CEngineTest {};

TEST_F(EngineReloadTest, AShortEngineSettingsVariableIsPaddedToItsFullSizeKeepingItsBytes)
{
    std::vector<UINT8> engine(40, 'P'); // one password block only
    ASSERT_EQ(gRT->SetVariable(u"ZULVEYSetup", &kEngineGuid, kNvAccess, engine.size(), engine.data()), EFI_SUCCESS);
    ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
    ASSERT_EQ(ReloadEngineState(), EFI_SUCCESS);
    std::vector<UINT8> stored(128, 0);
    UINTN size = stored.size();
    ASSERT_EQ(gRT->GetVariable(u"ZULVEYSetup", &kEngineGuid, nullptr, &size, stored.data()), EFI_SUCCESS);
    // The buffer starts as zeros, so the padding check below means something only once the size is
    // known to be 81: 40 bytes of 'P' followed by 41 of zero.
    ASSERT_EQ(size, kEngineSize);
    EXPECT_TRUE(std::all_of(stored.begin(), stored.begin() + 40, [](UINT8 b) { return b == 'P'; }));
    EXPECT_TRUE(std::all_of(stored.begin() + 40, stored.begin() + kEngineSize, [](UINT8 b) { return b == 0; }));
    EXPECT_NE(GetFormTables(), nullptr); // the forms were parsed again
    EXPECT_EQ(gAsReadVariableCache, nullptr);
}

} // namespace
