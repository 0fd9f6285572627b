// The favourites on the reference board's forms: read from MyFav whatever its shape, edited in
// memory, and written with the save only.
#include "gui/pages/extras/favourites.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/forms/form_tables.h"
#include "engine/forms/formset_loading.h"
#include "gui/framework/front_end/front_end_start.h"
#include "reference/forms/publish_board_forms.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Runs the favourites list against a simulated variable store and the reference board's published
// forms. A test usually stores raw MyFav bytes, loads them into the global list, edits that list
// through real form controls and then compares the stored bytes with what it expects. The list and
// its changed flag are globals, so the fixture releases them after each test. Loading comes before
// editing, and storage changes only when one of the store functions runs.
constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr size_t SETUP_SIZE = 459;

// Pairs a control with the form it sits on, because a favourite record needs both. The control
// pointer is borrowed from the form tables and isn't owned here.
struct QUESTION {
    const CONTROL_RECORD* Control;
    UINT16 FormId;
};

class CFavouritesTest : public CEngineTest {
protected:
    void SetUp() override
    {
        // A zero-filled Setup variable is stored before the engine loads, and the board's forms
        // are published before the setup engine starts, so both are there when it starts.
        const std::vector<uint8_t> setup(SETUP_SIZE);
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, EFI_VARIABLE_NV_BS_RT, setup.size(), setup.data()),
                  EFI_SUCCESS);
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        ASSERT_EQ(StartSetupEngine(), EFI_SUCCESS);
    }

    void TearDown() override
    {
        // The favourites are released while the setup entry is still open; the entry's own status
        // doesn't matter at this point and is dropped.
        ReleaseFavourites();
        (void)EndSetupEntry(EFI_SUCCESS);
    }

    // The questions of the board's forms, in page order.
    static std::vector<QUESTION> Questions()
    {
        std::vector<QUESTION> found;
        CFormTables* tables = GetFormTables();
        // Page numbers start at 1. Without form tables the loop doesn't run and the result is
        // empty, which callers notice through their size check or through at(0) throwing.
        for (UINT16 number = 1; tables != nullptr && number < tables->PageCount(); ++number) {
            const PAGE_BUILD* page = tables->Page(number);
            if (page == nullptr || page->Header.HiiHandle == 0) {
                continue;
            }
            for (UINT32 offset : page->Controls) {
                const CONTROL_RECORD* control = tables->Control(offset);
                // Controls with question id 0 are passed over, since the id becomes the SecondKey
                // by which a favourite is found again.
                if (control != nullptr && control->QuestionId != 0) {
                    found.push_back({control, page->Header.FormId});
                }
            }
        }
        return found;
    }

    // Takes plain bytes rather than records so that a test can also store a damaged value. A
    // failed write is reported but ends only this helper, not the calling test.
    void StoreMyFav(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(gRT->SetVariable(FAVOURITES_NAME, &BIOS_EVENT_LOG_GUID, FRONT_END_VARIABLE_ATTRIBUTES, bytes.size(),
                                   bytes.data()),
                  EFI_SUCCESS);
    }

    // Copies the records as they lie in memory, so the expected bytes follow the same layout as
    // the stored variable.
    static std::vector<uint8_t> Records(const std::vector<FAVOURITE_RECORD>& records)
    {
        std::vector<uint8_t> bytes(records.size() * sizeof(FAVOURITE_RECORD));
        std::memcpy(bytes.data(), records.data(), bytes.size());
        return bytes;
    }

    std::optional<std::vector<uint8_t>> Stored(const CHAR16* name)
    {
        UINTN size = 0;
        // Asking with size 0 and no buffer makes an existing variable answer EFI_BUFFER_TOO_SMALL
        // and fill in its size. Any other status is taken as no variable, which keeps a missing
        // one apart from an empty value.
        if (gRT->GetVariable(name, &BIOS_EVENT_LOG_GUID, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
            return std::nullopt;
        }
        std::vector<uint8_t> value(size);
        EXPECT_EQ(gRT->GetVariable(name, &BIOS_EVENT_LOG_GUID, nullptr, &size, value.data()), EFI_SUCCESS);
        return value;
    }

    static std::vector<FAVOURITE_RECORD> Loaded() { return {gFavourites, gFavourites + gFavouriteCount}; }
};

// Two favourites are the same only if all three fields agree; a matching scope counter alone isn't
// enough.
bool operator==(const FAVOURITE_RECORD& a, const FAVOURITE_RECORD& b)
{
    return a.Key == b.Key && a.SecondKey == b.SecondKey && a.FormId == b.FormId;
}

} // namespace

TEST_F(CFavouritesTest, AFavouriteFindsTheQuestionThatWasPickedAndIsAddedOnce)
{
    const std::vector<QUESTION> questions = Questions();
    ASSERT_GE(questions.size(), 2U);
    const UINT8 deleted = 1; // no defaults in the way
    ASSERT_EQ(gRT->SetVariable(FAVOURITES_DELETED_NAME, &BIOS_EVENT_LOG_GUID, 3, 1, &deleted), EFI_SUCCESS);
    LoadFavourites();
    ASSERT_EQ(gFavouriteCount, 0U);
    for (const QUESTION& q : questions) {
        const FAVOURITE_RECORD record = FavouriteOf(*q.Control, q.FormId);
        EXPECT_EQ(record.SecondKey, q.Control->QuestionId);
        const CONTROL_RECORD* found = FindFavouriteControl(record);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->QuestionId, q.Control->QuestionId) << "not a neighbour with the same scope counter";
    }
    EXPECT_TRUE(AddFavourite(*questions[0].Control, questions[0].FormId));
    EXPECT_FALSE(AddFavourite(*questions[0].Control, questions[0].FormId)) << "already a favourite";
    EXPECT_EQ(gFavouriteCount, 1U);
    EXPECT_TRUE(gFavouritesChanged);
    // The first removal finds the record and the second has nothing left to remove, so the return
    // value tells whether the list changed.
    EXPECT_TRUE(RemoveFavourite(FavouriteOf(*questions[0].Control, questions[0].FormId)));
    EXPECT_FALSE(RemoveFavourite(FavouriteOf(*questions[0].Control, questions[0].FormId)));
    EXPECT_EQ(gFavouriteCount, 0U);
}

TEST_F(CFavouritesTest, ADamagedMyFavKeepsItsWholeRecordsAndAGoneQuestionStandsForNothing)
{
    const QUESTION q = Questions().at(0);
    const FAVOURITE_RECORD real = FavouriteOf(*q.Control, q.FormId);
    const FAVOURITE_RECORD gone = {0xFFFF, 0xFFFE, 0xFFFD};
    // The value is three records plus one byte. Loading has to drop the repeat and the tail, yet
    // keep the record whose question can't be found.
    std::vector<uint8_t> bytes = Records({real, gone, real});
    bytes.push_back(0x55); // an odd tail, as another writer may leave
    StoreMyFav(bytes);
    LoadFavourites();
    const std::vector<FAVOURITE_RECORD> loaded = Loaded();
    ASSERT_EQ(loaded.size(), 2U) << "the repeated record counts once, the tail not at all";
    EXPECT_TRUE(loaded[0] == real);
    EXPECT_TRUE(loaded[1] == gone);
    EXPECT_EQ(FindFavouriteControl(gone), nullptr);
    // The save keeps the record of the question that is gone: another board revision may have it.
    EXPECT_EQ(StoreFavourites(), EFI_SUCCESS);
    // The rewritten value holds the two distinct records in their first order, without the odd
    // byte.
    EXPECT_EQ(Stored(FAVOURITES_NAME).value(), Records({real, gone}));
}

TEST_F(CFavouritesTest, TheListGrowsPastItsFirstRoom)
{
    std::vector<FAVOURITE_RECORD> many;
    for (UINT16 i = 0; i < FAVOURITES_CAPACITY + 20; ++i) {
        // Each record differs from the others, as loading would drop repeats and the count below
        // would fall short. The second batch uses another form id for the same reason.
        many.push_back({i, UINT16(i + 1), 20000});
    }
    StoreMyFav(Records(many));
    LoadFavourites();
    ASSERT_EQ(gFavouriteCount, FAVOURITES_CAPACITY + 20);
    const QUESTION q = Questions().at(0);
    for (int i = 0; i < 120; ++i) {
        many.push_back({UINT16(1000 + i), 7, 20001});
    }
    // The index starts at the first record that wasn't in the loaded value. The vector thus serves
    // both as the source of the additions and as the full list expected in storage.
    for (size_t i = FAVOURITES_CAPACITY + 20; i < many.size(); ++i) {
        // Records added through the store as a question would be.
        CONTROL_RECORD control{};
        control.ScopeCounter = many[i].Key;
        control.QuestionId = many[i].SecondKey;
        ASSERT_TRUE(AddFavourite(control, many[i].FormId));
    }
    many.push_back(FavouriteOf(*q.Control, q.FormId));
    ASSERT_TRUE(AddFavourite(*q.Control, q.FormId));
    EXPECT_EQ(StoreFavourites(), EFI_SUCCESS);
    // Comparing the whole value shows that growing the list neither lost nor reordered the earlier
    // records.
    EXPECT_EQ(Stored(FAVOURITES_NAME).value(), Records(many));
}

TEST_F(CFavouritesTest, DeleteAllAndAnAdditionReachStorageOnlyWithTheSave)
{
    const QUESTION q = Questions().at(0);
    StoreMyFav(Records({FavouriteOf(*q.Control, q.FormId)}));
    LoadFavourites();
    DeleteAllFavourites();
    EXPECT_EQ(gFavouriteCount, 0U);
    EXPECT_FALSE(Stored(FAVOURITES_DELETED_NAME).has_value()) << "nothing before the save";
    // MyFav still has its one record although the list in memory is already empty.
    EXPECT_EQ(Stored(FAVOURITES_NAME).value().size(), sizeof(FAVOURITE_RECORD));

    // Left without saving: the next visit has the favourite back.
    ReleaseFavourites();
    LoadFavourites();
    EXPECT_EQ(gFavouriteCount, 1U);

    // Saved: MyFav is gone and the deletion mark keeps the defaults away on the next visits.
    DeleteAllFavourites();
    // Uses the front end's general save, so this also proves that the favourites are stored as
    // part of it.
    ASSERT_EQ(StoreFrontEndVariables(), EFI_SUCCESS);
    EXPECT_FALSE(Stored(FAVOURITES_NAME).has_value());
    EXPECT_EQ(Stored(FAVOURITES_DELETED_NAME).value(), std::vector<uint8_t>{1});
    ReleaseFavourites();
    LoadFavourites();
    EXPECT_EQ(gFavouriteCount, 0U);

    // An addition clears the mark with its save.
    ASSERT_TRUE(AddFavourite(*q.Control, q.FormId));
    ASSERT_EQ(StoreFrontEndVariables(), EFI_SUCCESS);
    // The mark is written as 0 rather than removed, so the variable still exists after an
    // addition.
    EXPECT_EQ(Stored(FAVOURITES_DELETED_NAME).value(), std::vector<uint8_t>{0});
    EXPECT_EQ(Stored(FAVOURITES_NAME).value(), Records({FavouriteOf(*q.Control, q.FormId)}));
}

TEST_F(CFavouritesTest, AVisitThatNeverReadTheFavouritesStoresNone)
{
    const std::vector<uint8_t> kept = Records({{1, 2, 3}});
    StoreMyFav(kept);
    // Nothing was loaded, so the list in memory is empty. If the save wrote it anyway, the stored
    // record would be lost.
    ASSERT_EQ(StoreFrontEndVariables(), EFI_SUCCESS);
    EXPECT_EQ(Stored(FAVOURITES_NAME).value(), kept);
}
