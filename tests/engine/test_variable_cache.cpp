/*
 * Exercises the working cache, which holds a copy of each variable under its record index, and its
 * traffic with variable storage. SetUp stores a patterned Setup variable before Load(), so that
 * loading fills entry 0 from it. Edits through WriteCacheValue change only the cache until
 * SetVariableByIndex stores them, except for the language at index 1, which is stored at once.
 * gValuesModified tells user changes from internal ones, and RebuildVariableCache fills the
 * entries from storage again. Several tests arm a failing allocation to show that a refused write
 * leaves the old value whole.
 */
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "post/post_state.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/stored_variables.h"

#include <cstring>

namespace {

constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr EFI_GUID GLOBAL = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
constexpr EFI_GUID LEGACY_ORDER_GUID = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
constexpr UINT32 FREE_INDEX = 40;    // a filler record: never stored, reached through routing
constexpr UINT32 NVRAM_FILLER = 4;   // a filler in the NVRAM range, an internal index
constexpr UINT32 COUNTED_INDEX = 16; // a write here is a user's change

class VariableCacheTest : public CEngineTest {
protected:
    void SetUp() override
    {
        // Each byte holds its own offset modulo 256, so a read from offset 100 must start with
        // 100. The variable has to exist before Load(), which fills the working cache.
        std::vector<UINT8> setup(459, 0);
        for (size_t i = 0; i < setup.size(); ++i) {
            setup[i] = UINT8(i);
        }
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, EFI_VARIABLE_NV_BS_RT, setup.size(), setup.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        // Cleared after loading, so that a test sees only the changes made by its own writes.
        gValuesModified = 0;
    }

    // Makes working entry `index` hold `bytes`.
    void Hold(UINT32 index, std::vector<UINT8> bytes)
    {
        // The old buffer goes first because a write into an existing entry keeps the bytes around
        // it: a short value written over a longer one would leave the old tail in place.
        VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
        (void)FreeAndClear(&entry.Buffer);
        entry.Size = 0;
        ASSERT_EQ(WriteCacheValueSilently(index, 0, bytes.size(), bytes.data()), EFI_SUCCESS);
    }
};

TEST_F(VariableCacheTest, TheWorkingCacheHoldsStoredValues)
{
    ASSERT_EQ(gVariableCache[0].Size, 459u);
    UINT8 bytes[3] = {};
    ASSERT_EQ(ReadCacheValue(0, 100, 3, bytes, 0), EFI_SUCCESS);
    EXPECT_EQ(bytes[0], 100);
    EXPECT_EQ(bytes[2], 102);
    EXPECT_EQ(gVariableCache[7].Size, 0u) << "no BootOrder stored";
}

TEST_F(VariableCacheTest, ReadsPastAnEntryGiveZerosAndWritesGrowIt)
{
    Hold(FREE_INDEX, std::vector<UINT8>(12, 0xAB));
    UINT8 read[4] = {1, 1, 1, 1};
    // Bytes 10 and 11 come from the 12-byte entry and the other two are filled with zeros. A read
    // that starts wholly past the end, as at offset 20 below, also succeeds.
    ASSERT_EQ(ReadCacheValue(FREE_INDEX, 10, 4, read, 0), EFI_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(read, read + 4), (std::vector<UINT8>{0xAB, 0xAB, 0, 0}));
    ASSERT_EQ(ReadCacheValue(FREE_INDEX, 20, 4, read, 0), EFI_SUCCESS);
    EXPECT_EQ(std::vector<UINT8>(read, read + 4), (std::vector<UINT8>{0, 0, 0, 0}));

    const UINT8 write[4] = {1, 2, 3, 4};
    // The write ends at 10 + 4 = 14, so the entry grows from 12 to 14 bytes and keeps those before
    // offset 10.
    ASSERT_EQ(WriteCacheValue(FREE_INDEX, 10, 4, write), EFI_SUCCESS);
    const VARIABLE_CACHE_ENTRY& entry = gVariableCache[FREE_INDEX];
    ASSERT_EQ(entry.Size, 14u);
    const auto* bytes = static_cast<const UINT8*>(entry.Buffer);
    EXPECT_EQ(bytes[9], 0xAB);
    EXPECT_EQ(std::vector<UINT8>(bytes + 10, bytes + 14), (std::vector<UINT8>{1, 2, 3, 4}));
}

TEST_F(VariableCacheTest, AnEmptyEntryWithNothingStoredIsNotRead)
{
    UINT8 read[2] = {7, 7};
    // An entry without any value is refused, unlike a read past the end of a filled one, which
    // succeeds with zeros.
    EXPECT_EQ(ReadCacheValue(FREE_INDEX, 0, 2, read, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(read[0], 7) << "the caller's buffer stays as it was";
    // The count itself is the first index out of range. A size of zero is refused too, even for an
    // entry that holds a value.
    EXPECT_EQ(ReadCacheValue(GetVariableCount(), 0, 2, read, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(ReadCacheValue(0, 0, 0, read, 0), EFI_INVALID_PARAMETER);
}

TEST_F(VariableCacheTest, AccessesThatCannotBeServedAreRefusedAndChangeNothing)
{
    Hold(FREE_INDEX, std::vector<UINT8>(12, 0xAB));
    UINT8 read[4] = {7, 7, 7, 7};
    const UINT8 write[4] = {1, 2, 3, 4};

    VARIABLE_CACHE_ENTRY* defaults = gStdDefaultsCache;
    // The last argument of ReadCacheValue selects the cache, here 1 for the standard defaults. The
    // pointer is put back before anything else runs; an ASSERT between the two assignments could
    // return early and leave it null for later code.
    gStdDefaultsCache = nullptr; // before the first setup there are no defaults
    EXPECT_EQ(ReadCacheValue(0, 0, 2, read, 1), EFI_INVALID_PARAMETER);
    gStdDefaultsCache = defaults;

    // The offset is two below the end of the UINTN range, so adding 4 wraps to 2. A bare
    // comparison of that sum with the entry size of 12 would let the access through.
    EXPECT_EQ(ReadCacheValue(FREE_INDEX, ~UINTN(0) - 1, 4, read, 0), EFI_INVALID_PARAMETER) << "offset + size wraps";
    EXPECT_EQ(WriteCacheValueSilently(FREE_INDEX, ~UINTN(0) - 1, 4, write), EFI_INVALID_PARAMETER);
    EXPECT_EQ(read[0], 7);

    // The fault hits the next allocation, so it is armed directly before the write. Bytes 20 to 23
    // lie beyond the 12 held, which forces a larger buffer; the old one must survive until the new
    // one exists.
    mFirmware.Faults().FailNth(FAULT_KIND::Allocation, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(WriteCacheValueSilently(FREE_INDEX, 20, 4, write), EFI_INVALID_PARAMETER) << "no memory to grow";
    EXPECT_EQ(gVariableCache[FREE_INDEX].Size, 12u) << "the entry keeps its bytes";
    EXPECT_EQ(static_cast<const UINT8*>(gVariableCache[FREE_INDEX].Buffer)[11], 0xAB);

    VARIABLE_CACHE_ENTRY& empty = gVariableCache[COUNTED_INDEX];
    (void)FreeAndClear(&empty.Buffer);
    empty.Size = 0;
    mFirmware.Faults().FailNth(FAULT_KIND::Allocation, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(WriteCacheValueSilently(COUNTED_INDEX, 0, 4, write), EFI_INVALID_PARAMETER) << "no memory for a buffer";
    // Buffer and Size have to stay in step: a size set before the failed allocation would describe
    // bytes that are not there.
    EXPECT_EQ(empty.Buffer, nullptr);
    EXPECT_EQ(empty.Size, 0u);
}

TEST_F(VariableCacheTest, TheLanguagePositionFillsNoMoreThanTheBytesAskedFor)
{
    const char codes[] = "en-US;fr-FR";
    ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &GLOBAL, EFI_VARIABLE_NV_BS_RT, sizeof(codes), codes),
              EFI_SUCCESS);
    InitPlatformLanguages();
    const UINT16 french = 1;
    ASSERT_EQ(WriteCacheValue(1, 0, sizeof(french), &french), EFI_SUCCESS);
    UINT8 bytes[2] = {0xEE, 0xEE};
    // The position is a UINT16, but only one byte is asked for. The caller gets the low byte, 1,
    // and the guard value behind it must stay.
    ASSERT_EQ(ReadCacheValue(1, 0, 1, bytes, 0), EFI_SUCCESS);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0xEE) << "a one-byte read writes one byte";
}

TEST_F(VariableCacheTest, AnOrderSlotsEditWithoutMemoryForTheNewOrderWritesNothing)
{
    Hold(7, {1, 0, 2, 0}); // BootOrder 1, 2
    gValuesModified = 0;
    const UINT16 second = 1;
    mFirmware.Faults().FailNth(FAULT_KIND::Allocation, 1, EFI_OUT_OF_RESOURCES);
    // Slot 1 is at byte offset 2. Putting option 1 there has to move option 2 into slot 0, so the
    // whole order is built in new memory first. If that fails, the order and the change flag stay
    // as they were.
    EXPECT_EQ(WriteCacheValue(7, sizeof(UINT16), sizeof(second), &second), EFI_OUT_OF_RESOURCES);
    const auto* order = static_cast<const UINT8*>(gVariableCache[7].Buffer);
    EXPECT_EQ(std::vector<UINT8>(order, order + gVariableCache[7].Size), (std::vector<UINT8>{1, 0, 2, 0}))
        << "written as given, option 1 would stand twice";
    EXPECT_EQ(gValuesModified, 0);
    // The fault was used up by the first call, so the same write now succeeds and turns 1, 2 into
    // 2, 1.
    ASSERT_EQ(WriteCacheValue(7, sizeof(UINT16), sizeof(second), &second), EFI_SUCCESS);
    order = static_cast<const UINT8*>(gVariableCache[7].Buffer);
    EXPECT_EQ(std::vector<UINT8>(order, order + gVariableCache[7].Size), (std::vector<UINT8>{2, 0, 1, 0}))
        << "with memory the two options swap";
}

TEST_F(VariableCacheTest, InternalIndexesAreNotUserChanges)
{
    const UINT8 value = 1;
    // Both writes succeed and land in the cache, yet leave gValuesModified at 0. Only the write to
    // COUNTED_INDEX sets it.
    ASSERT_EQ(WriteCacheValue(NVRAM_FILLER, 0, 1, &value), EFI_SUCCESS);
    ASSERT_EQ(WriteCacheValue(9, 0, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(gValuesModified, 0);
    ASSERT_EQ(WriteCacheValue(COUNTED_INDEX, 0, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(gValuesModified, 1);
}

TEST_F(VariableCacheTest, EditsStayInTheCacheUntilStored)
{
    const UINT8 value = 0xEE;
    ASSERT_EQ(WriteCacheValue(0, 5, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(StoredVariable(u"Setup", SETUP_GUID)[5], 5) << "NVRAM unchanged before a save";
    UINTN size = 0;
    // The copy belongs to the caller, who frees it. It covers the whole entry, so storing it
    // writes all 459 bytes and the neighbour of the edited byte keeps its value.
    void* copy = CopyWorkingCacheEntry(0, &size);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(SetVariableByIndex(0, copy, size), EFI_SUCCESS);
    const std::vector<UINT8> stored = StoredVariable(u"Setup", SETUP_GUID);
    ASSERT_EQ(stored.size(), 459u);
    EXPECT_EQ(stored[5], 0xEE);
    EXPECT_EQ(stored[6], 6);
    (void)gBS->FreePool(copy);
}

TEST_F(VariableCacheTest, NeverStoredRecordsSkipTheStoreAndMemoryOnlyOnesComeFromTheCache)
{
    const UINT16 value = 0x1234;
    // Success does not prove that anything was stored: for this record the call returns
    // EFI_SUCCESS and storage stays empty.
    ASSERT_EQ(SetVariableByIndex(NVRAM_FILLER, &value, sizeof(value)), EFI_SUCCESS);
    EXPECT_TRUE(StoredVariable(u"VexaReserved04",
                               {0xCAB40736, 0xE989, 0x4C1F, {0xA9, 0xF1, 0xE0, 0x4A, 0xC7, 0x6F, 0x24, 0xB9}})
                    .empty());
    ASSERT_EQ(WriteCacheValue(9, 0, sizeof(value), &value), EFI_SUCCESS);
    UINTN size = 0;
    // Index 9 is served from the working cache, so the value just written comes back as a copy
    // that the caller frees.
    void* copy = GetVariableByIndex(9, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(*static_cast<UINT16*>(copy), 0x1234);
    (void)gBS->FreePool(copy);
    EXPECT_EQ(SetVariableByIndex(0, nullptr, 4), EFI_INVALID_PARAMETER);
    EXPECT_EQ(SetVariableByIndex(GetVariableCount(), &value, 2), EFI_INVALID_PARAMETER);
}

TEST_F(VariableCacheTest, TheLanguageIsStoredAtOnceAndReadAsItsPosition)
{
    const char codes[] = "en-US;fr-FR";
    ASSERT_EQ(gRT->SetVariable(u"PlatformLangCodes", &GLOBAL, EFI_VARIABLE_NV_BS_RT, sizeof(codes), codes),
              EFI_SUCCESS);
    InitPlatformLanguages();
    ASSERT_EQ(gLanguageCount, 2u);
    const UINT16 french = 1;
    ASSERT_EQ(WriteCacheValue(1, 0, sizeof(french), &french), EFI_SUCCESS);
    const std::vector<UINT8> stored = StoredVariable(u"PlatformLang", GLOBAL);
    // The length 6 takes in the literal's terminator: storage holds the code as text, while
    // readers and writers of the entry use its position in gLanguageList.
    EXPECT_EQ(std::string(stored.begin(), stored.end()), std::string("fr-FR", 6));
    UINT16 position = 0;
    ASSERT_EQ(ReadCacheValue(1, 0, sizeof(position), &position, 0), EFI_SUCCESS);
    EXPECT_EQ(position, 1);
    // With two languages the valid positions are 0 and 1, so 2 is the first one refused. The
    // refusal must come before storage, the working value or the change flag is touched.
    const UINT16 outside = 2;
    gValuesModified = 0;
    EXPECT_EQ(WriteCacheValue(1, 0, sizeof(outside), &outside), EFI_INVALID_PARAMETER)
        << "no language there: nothing to store";
    EXPECT_EQ(gValuesModified, 0) << "a refused write is no change";
    ASSERT_EQ(ReadCacheValue(1, 0, sizeof(position), &position, 0), EFI_SUCCESS);
    EXPECT_EQ(position, 1) << "the working value keeps the language it had";
    EXPECT_EQ(StoredVariable(u"PlatformLang", GLOBAL), stored);
}

TEST_F(VariableCacheTest, RebuildingReadsStorageAgainAndMarksDisabledLegacyEntries)
{
    // Two groups: {type 2, length 6: entries 0x0001, 0x0102}, {type 5, length 4: entry 0x0203}.
    const UINT8 order[] = {2, 0, 0, 0, 6, 0, 0x01, 0x00, 0x02, 0x01, 5, 0, 0, 0, 4, 0, 0x03, 0x02};
    ASSERT_EQ(gRT->SetVariable(u"LegacyDevOrder", &LEGACY_ORDER_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(order), order),
              EFI_SUCCESS);
    gPostState = POST_STATE_SETUP_RUNNING;
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    ASSERT_EQ(gVariableCache[8].Size, sizeof(order));
    const auto* value = static_cast<const UINT8*>(gVariableCache[8].Buffer);
    UINT16 entries[3] = {};
    std::memcpy(&entries[0], value + 6, 2);
    std::memcpy(&entries[1], value + 8, 2);
    std::memcpy(&entries[2], value + 16, 2);
    EXPECT_EQ(entries[0], 0x0001);
    EXPECT_EQ(entries[1], DisabledBootMarker());
    EXPECT_EQ(entries[2], DisabledBootMarker());
}

TEST_F(VariableCacheTest, ALegacyGroupThatDoesNotFitEndsTheWalk)
{
    gPostState = POST_STATE_SETUP_RUNNING;
    // In the second value the first group ends at 4 + 4 = 8. The next length field is at 12 and
    // claims 8 bytes, up to 20, but the value ends at 16. The entries 0x0102 and 0x0203 in the
    // broken groups are ones that a whole group would have marked, so a walk that went too far
    // would show up in the comparison.
    const std::vector<std::vector<UINT8>> damaged = {
        // length 1: no room for the length itself
        {2, 0, 0, 0, 1, 0, 0x02, 0x01},
        // a second group whose length runs past the value's end
        {2, 0, 0, 0, 4, 0, 0x01, 0x00, 5, 0, 0, 0, 8, 0, 0x03, 0x02},
    };
    for (const std::vector<UINT8>& order : damaged) {
        ASSERT_EQ(gRT->SetVariable(u"LegacyDevOrder", &LEGACY_ORDER_GUID, EFI_VARIABLE_NV_BS_RT, order.size(),
                                   const_cast<UINT8*>(order.data())),
                  EFI_SUCCESS);
        ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
        const VARIABLE_CACHE_ENTRY& entry = gVariableCache[8];
        ASSERT_EQ(entry.Size, order.size());
        const auto* value = static_cast<const UINT8*>(entry.Buffer);
        EXPECT_EQ(std::vector<UINT8>(value, value + entry.Size), order) << "entries outside a whole group stay";
    }
}

TEST_F(VariableCacheTest, AFallbackFillsOnlyEmptyEntries)
{
    VARIABLE_CACHE_ENTRY fallback[55] = {};
    UINT8 one = 0x11;
    UINT8 two = 0x22;
    // Entry 0 already has 459 stored bytes, so this one-byte fallback must be passed over. The
    // entry at FREE_INDEX has nothing stored and takes its byte.
    fallback[0] = {&one, 1};
    fallback[FREE_INDEX] = {&two, 1};
    ASSERT_EQ(RebuildVariableCache(fallback, 55), EFI_SUCCESS);
    EXPECT_EQ(gVariableCache[0].Size, 459u) << "a stored value is kept";
    ASSERT_EQ(gVariableCache[FREE_INDEX].Size, 1u);
    EXPECT_EQ(*static_cast<UINT8*>(gVariableCache[FREE_INDEX].Buffer), 0x22);
}

TEST_F(VariableCacheTest, TheFrontEndVariableIsFoundByItsVarstoreId)
{
    UINT32 index = 0;
    // The record is the return value and its position comes back through the pointer; both have to
    // describe the same variable.
    const VARIABLE_RECORD* record = FindVariableByFixedVarStoreId(&index);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->VarStoreId, VARSTORE_ID_FRONT_END);
    EXPECT_EQ(index, 26u);
}

} // namespace
