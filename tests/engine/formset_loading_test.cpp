// The loader on the simulated firmware: the sample driver and the board publish their forms,
// one damaged package list is published beside them, and the engine parses what it can and
// reaches the sample driver's store through config routing.
#include "engine/forms/formset_loading.h"

#include "engine/core/upcalls.h"
#include "engine/defaults/defaults_cache.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/package_notifications.h"
#include "engine/forms/page_checks.h"
#include "engine/forms/page_walks.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/upcalls.h"
#include "engine/library/pool.h"
#include "engine/values/control_values.h"
#include "engine/variables/variable_cache.h"
#include "uefi/protocols/device_path_to_text.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/upcalls.h"
#include "forms/board_forms.h"
#include "forms/sample_forms.h"
#include "pool_buffer.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/sample_driver/sample_driver.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/engine/ifr_test_support.h"
#include "textui/password/password_prompt.h"

namespace {

// Copies an entry's bytes so that a test can compare them after the cache has changed. A null
// buffer gives an empty vector, whatever Size says.
std::vector<UINT8> BytesOf(const VARIABLE_CACHE_ENTRY& entry)
{
    const auto* bytes = static_cast<const UINT8*>(entry.Buffer);
    return bytes == nullptr ? std::vector<UINT8>{} : std::vector<UINT8>(bytes, bytes + entry.Size);
}

// The sample's package list with its one-of's help text id changed: the same length, one other
// byte, a genuine change of its forms.
std::vector<UINT8> SampleListWithOneOfHelp(EFI_STRING_ID help)
{
    std::vector<UINT8> list(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    const std::vector<UINT8> forms(std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE));
    // The forms package is searched for by its bytes, so no offset inside the list is assumed.
    // FindOpcodeOffset counts from the start of that package, and a result of 0 is taken as not
    // found.
    const auto found = std::search(list.begin(), list.end(), forms.begin(), forms.end());
    const size_t oneOf = FindOpcodeOffset(forms, IFR_ONE_OF);
    EXPECT_TRUE(found != list.end() && oneOf != 0);
    // The condition is tested again because EXPECT_TRUE only records a failure, and ASSERT_TRUE
    // cannot be used in a function that returns a value. Without the test, memcpy could write past
    // the list.
    if (found != list.end() && oneOf != 0) {
        // Three offsets add up: the package within the list, the one-of within the package, and
        // the help field within the opcode. The id is copied bytewise because an opcode may start
        // at an odd address.
        const size_t at = size_t(found - list.begin()) + oneOf + offsetof(IFR_QUESTION_OP, Question.Statement.Help);
        std::memcpy(&list[at], &help, sizeof(help));
    }
    return list;
}

// Every test starts with the engine loaded and two formsets published, the sample driver's and the
// board's, but nothing parsed. The test calls ParseAllFormsets itself, so it can first publish
// more lists or stop the driver. The order in SetUp matters: the recording HII has to be in place
// before either publisher runs, or their lists would be unknown to it.
class FormsetLoadingTest : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        mForms = std::make_unique<CFormsHii>();
        ASSERT_EQ(StartSampleDriver(&mSample), EFI_SUCCESS);
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
    }
    // TearDown runs before the fixture's members are destroyed, so the HII records still exist
    // while the driver stops and withdraws what it published.
    void TearDown() override { StopSampleDriver(); }

    // The engine variable of the sample's buffer store.
    UINT32 SampleIndex()
    {
        for (UINT32 i = 0; i < GetVariableCount(); ++i) {
            if (std::u16string(GetVariableRecord(i)->Name) == u"Sample") {
                return i;
            }
        }
        // 0xFFFFFFFF stands for "no such variable". When two lists hold the same forms the search
        // above returns the first match; PlaceOf tells them apart by handle.
        return UINT32(-1);
    }

    // Finds the engine's entry for the sample by its package list handle. On a miss the failure is
    // recorded and an empty static entry is returned, so that a caller can still read through the
    // pointer.
    const FORMSET_ENTRY* SampleEntry()
    {
        for (const FORMSET_ENTRY& entry : *GetFormsetEntries()) {
            if (entry.HiiHandle == mSample) {
                return &entry;
            }
        }
        ADD_FAILURE() << "the sample's formset is not loaded";
        static const FORMSET_ENTRY none;
        return &none;
    }

    // Built in SetUp and not together with the fixture, because its constructor already locates
    // the HII protocols.
    std::unique_ptr<CFormsHii> mForms;
    // The handle of the sample's current package list. It changes when the driver is started
    // again, so a test that restarts the driver passes this member once more.
    EFI_HII_HANDLE mSample = nullptr;
};

TEST_F(FormsetLoadingTest, PublishedFormsetsAreParsedBehindTheSetupDataVariables)
{
    // Counted before the parse, so that the checks below can tell the setup data's own variables
    // from those the formsets add.
    const UINT32 prebuilt = GetVariableCount();
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_NE(GetFormsetEntries(), nullptr);
    EXPECT_EQ(GetFormsetEntries()->size(), 2u);
    EXPECT_GT(GetVariableCount(), prebuilt);
    EXPECT_EQ(gDynamicPageCount, 1u); // the sample; the board's pages come from the setup data
    // The board's "Setup" store binds the prebuilt record 0 and keeps it in NVRAM.
    EXPECT_NE(GetVariableRecord(VARIABLE_SETUP)->Flags & VARIABLE_FLAG_EFI_VARSTORE, 0u);
    EXPECT_NE(SampleIndex(), UINT32(-1));
    // New variables are appended behind the prebuilt ones, which keeps fixed indices such as
    // VARIABLE_SETUP valid after a parse.
    EXPECT_GE(SampleIndex(), prebuilt);
    // The engine's slots now lead to the parsed tables, and back to the prebuilt ones after.
    EXPECT_EQ(gSetupData.ControlPool, GetFormTables()->ControlPoolData());
    EXPECT_EQ(OffsetTableCount(gSetupData.PageTable), GetFormTables()->PageCount());
    // Freeing has to put the prebuilt tables back into the slots as well, or gSetupData would go
    // on pointing at freed memory.
    ASSERT_EQ(FreeParsedTables(), EFI_SUCCESS);
    EXPECT_EQ(gSetupData.ControlPool, gSetupData.PrebuiltControls);
    EXPECT_EQ(gSetupData.PageTable, gSetupData.PrebuiltPageTable);
}

TEST_F(FormsetLoadingTest, ADamagedPackageIsSkippedAndTheOthersLoad)
{
    std::vector<UINT8> list(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    // Byte 25 of the list: 16 bytes of GUID and 4 of length make the list header, 4 more the
    // package header, and the length is the opcode's second byte. A walk that steps by opcode
    // length would stand still on a zero.
    list[20 + 4 + 1] = 0; // the FORM_SET's length byte: a zero-length opcode
    mForms->Publish(list);
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    // Still the sample and the board: the damaged list adds no entry, and the parse as a whole
    // reports success.
    EXPECT_EQ(GetFormsetEntries()->size(), 2u);
}

TEST_F(FormsetLoadingTest, RoutedValuesComeFromTheOwningDriverAndGoBackToIt)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const UINT32 index = SampleIndex();
    // The size goes in as the room wanted and comes back as the bytes read, which is why it is
    // checked again after the call.
    UINTN size = sizeof(SAMPLE_SAMPLE_VARIABLE);
    void* value = ReadRoutedVariable(index, 0, &size);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(size, sizeof(SAMPLE_SAMPLE_VARIABLE));
    EXPECT_EQ(static_cast<SAMPLE_SAMPLE_VARIABLE*>(value)->Mode, 1);
    EXPECT_EQ(static_cast<SAMPLE_SAMPLE_VARIABLE*>(value)->Level, 5);

    static_cast<SAMPLE_SAMPLE_VARIABLE*>(value)->Mode = 2;
    // The whole structure goes back, not just the changed field, so Level and the other fields
    // travel with the new Mode.
    ASSERT_EQ(WriteRoutedVariable(index, 0, size, value), EFI_SUCCESS);
    // Read from the driver's own store and not through the engine, so the check does not depend on
    // a cache.
    EXPECT_EQ(reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(SampleStoreBytes())->Mode, 2);
    ASSERT_FALSE(mForms->Routed.empty());
    // Numbers in a configuration string are hexadecimal: WIDTH=23 is 35 bytes, the whole
    // structure, written from offset 0.
    EXPECT_NE(mForms->Routed.back().find(u"&OFFSET=0&WIDTH=23&VALUE="), std::u16string::npos);
    // The buffer that ReadRoutedVariable returned is pool memory, and the caller has to free it.
    gBS->FreePool(value);
}

TEST_F(FormsetLoadingTest, AnEditGoesToTheDriverAsChangingThenChanged)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* mode = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_NE(mode, nullptr);
    const UINTN offset = offsetof(SAMPLE_SAMPLE_VARIABLE, Mode);
    UINT16 before = 0;
    ASSERT_EQ(ReadCacheValue(mode->VariableIndex, offset, sizeof(before), &before, 0), EFI_SUCCESS);
    EXPECT_EQ(before, 1);

    // The snapshot is taken before the edit, because it holds the value to fall back to; taken
    // after it, the old value would already be lost.
    SnapshotControlValue(tables, mode);
    const UINT16 edited = 2;
    ASSERT_EQ(WriteCacheValue(mode->VariableIndex, offset, sizeof(edited), &edited), EFI_SUCCESS);
    ASSERT_EQ(CallDriverCallback(tables, *mode, CALLBACK_SELECTOR_CHANGE), EFI_SUCCESS);
    // One edit makes two calls: CHANGING asks the driver first, and CHANGED follows once the value
    // has been accepted.
    EXPECT_EQ(SampleDriverLog().Callbacks, 2u);
    EXPECT_EQ(SampleDriverLog().LastAction, EFI_BROWSER_ACTION_CHANGED);
    // The logged value is wider than the question, so it is cut to the 16 bits that the mode
    // takes.
    EXPECT_EQ(UINT16(SampleDriverLog().LastValue), 2);
    UINT16 after = 0;
    ASSERT_EQ(ReadCacheValue(mode->VariableIndex, offset, sizeof(after), &after, 0), EFI_SUCCESS);
    EXPECT_EQ(after, 2);
}

// A driver whose CHANGING answer a test sets: its status, its request and a value of its own.
struct SCRIPTED_CHANGING {
    EFI_STATUS Status = EFI_SUCCESS;
    EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
    UINT16 DriverValue = 0; // 0: the driver leaves the value as given
    // Each action the callback got, in order. An empty list shows that the engine did not reach
    // the driver at all.
    std::vector<EFI_BROWSER_ACTION> Seen;
    EFI_STATUS Other = EFI_UNSUPPORTED; // the answer to the actions other than CHANGING and CHANGED
};
// A protocol callback gets no context pointer from the test, so the script is a global. Tests
// reset it before the call they look at, which also empties Seen.
SCRIPTED_CHANGING gScript;

// The config access of the driver that published a package list.
EFI_HII_CONFIG_ACCESS_PROTOCOL* ConfigAccessOf(EFI_HII_HANDLE list)
{
    void* database = nullptr;
    EXPECT_EQ(gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database), EFI_SUCCESS);
    auto* hii = static_cast<EFI_HII_DATABASE_PROTOCOL*>(database);
    EFI_HANDLE driver = nullptr;
    void* interface = nullptr;
    // The conditions build on each other from left to right: the driver handle is filled by the
    // lookup before HandleProtocol uses it. A list published without a driver ends here and gives
    // null.
    if (hii == nullptr || EFI_ERROR(hii->GetPackageListHandle(hii, list, &driver)) ||
        EFI_ERROR(gBS->HandleProtocol(driver, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    // This is the installed interface itself and not a copy, so a test that replaces its Callback
    // member redirects the engine's calls.
    return static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(interface);
}

// Stands in for the sample's callback and answers from gScript. Every action is recorded before it
// is answered, so refused calls show up in Seen too.
EFI_STATUS EFIAPI ScriptedCallback(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, EFI_BROWSER_ACTION action, EFI_QUESTION_ID,
                                   UINT8, EFI_IFR_TYPE_VALUE* value, EFI_BROWSER_ACTION_REQUEST* request)
{
    gScript.Seen.push_back(action);
    // Value, request and status are scripted for CHANGING alone. CHANGED always succeeds, and the
    // remaining actions get the script's Other.
    if (action != EFI_BROWSER_ACTION_CHANGING) {
        return action == EFI_BROWSER_ACTION_CHANGED ? EFI_SUCCESS : gScript.Other;
    }
    if (gScript.DriverValue != 0) {
        // Two bytes are copied into the value union, the width of the mode question that the
        // script is written for.
        std::memcpy(value, &gScript.DriverValue, sizeof(gScript.DriverValue));
    }
    *request = gScript.Request;
    return gScript.Status;
}

TEST_F(FormsetLoadingTest, TheDriversAnswerToAChangeDecidesWhichValueStays)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* mode = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_NE(mode, nullptr);
    EFI_HII_CONFIG_ACCESS_PROTOCOL* access = ConfigAccessOf(mSample);
    ASSERT_NE(access, nullptr);
    // The interface belongs to the sample driver, so its own callback is kept and put back at the
    // end of the test.
    const auto sampleCallback = access->Callback;
    access->Callback = ScriptedCallback;

    // One answer of the driver and what has to follow: the status the engine returns, the value
    // left in the cache, and whether CHANGED was sent.
    struct CASE {
        const char* What;
        EFI_STATUS Answer;
        EFI_BROWSER_ACTION_REQUEST Request;
        UINT16 DriverValue;
        EFI_STATUS Result;
        UINT16 Stays;
        bool ChangedSent;
    };
    // The three numbers tell where a value came from: 1 is the old one, 2 the user's edit and 3
    // the driver's. In the submit case 3 stays, so the driver wins; in the discard case 1 stays,
    // although the driver supplied 3.
    const CASE cases[] = {
        {"no CHANGING handler: the user's value", EFI_UNSUPPORTED, EFI_BROWSER_ACTION_REQUEST_NONE, 0, EFI_SUCCESS, 2,
         true},
        {"refused: the old value", EFI_ACCESS_DENIED, EFI_BROWSER_ACTION_REQUEST_NONE, 0, EFI_ACCESS_DENIED, 1, false},
        {"a submit keeps the driver's value", EFI_SUCCESS, EFI_BROWSER_ACTION_REQUEST_SUBMIT, 3, EFI_SUCCESS, 3, true},
        {"an apply keeps the driver's value", EFI_SUCCESS, EFI_BROWSER_ACTION_REQUEST_FORM_APPLY, 3, EFI_SUCCESS, 3,
         true},
        {"a discard writes nothing back", EFI_SUCCESS, EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD, 3, EFI_SUCCESS, 1,
         true},
    };
    const UINT16 offset = GetQuestionOffset(tables, *mode);
    for (const CASE& c : cases) {
        // Seen starts empty for each case, and Other keeps its default because the list ends
        // before it.
        gScript = SCRIPTED_CHANGING{c.Answer, c.Request, c.DriverValue, {}};
        const UINT16 old = 1;
        const UINT16 edited = 2;
        // Every case starts from 1 again, whatever the case before it left in the cache.
        ASSERT_EQ(WriteCacheValueSilently(mode->VariableIndex, offset, sizeof(old), &old), EFI_SUCCESS);
        // The snapshot belongs between the two writes. Earlier it would hold the last case's
        // result, and later it would hold 2, so a refusal could not bring back 1.
        SnapshotControlValue(tables, mode);
        ASSERT_EQ(WriteCacheValue(mode->VariableIndex, offset, sizeof(edited), &edited), EFI_SUCCESS);
        EXPECT_EQ(CallDriverCallback(tables, *mode, CALLBACK_SELECTOR_CHANGE), c.Result) << c.What;
        UINT16 value = 0;
        ASSERT_EQ(ReadCacheValue(mode->VariableIndex, offset, sizeof(value), &value, 0), EFI_SUCCESS);
        EXPECT_EQ(value, c.Stays) << c.What;
        const bool changed =
            std::find(gScript.Seen.begin(), gScript.Seen.end(), EFI_BROWSER_ACTION_CHANGED) != gScript.Seen.end();
        // A refusal ends after CHANGING, so Seen then holds one action. EFI_UNSUPPORTED is no
        // refusal: it only means that the driver has no CHANGING handler, and CHANGED still
        // follows.
        EXPECT_EQ(changed, c.ChangedSent) << c.What;
        // The driver's request outlasts the call in this global, where a later step can act on it.
        EXPECT_EQ(gLastActionRequest, c.Request) << c.What;
    }

    // Ten driver calls open already: an eleventh is refused before it reaches the driver.
    for (size_t i = 0; i < CALLBACK_CONTEXT_DEPTH; ++i) {
        // The contexts are pushed by hand to fill the stack, which spares the test a driver that
        // calls back into the engine ten levels deep.
        ASSERT_EQ(PushCallbackContext(mSample, mode->VariableIndex), EFI_SUCCESS);
    }
    gScript = SCRIPTED_CHANGING{};
    EXPECT_EQ(CallDriverCallback(tables, *mode, CALLBACK_SELECTOR_CHANGE), EFI_OUT_OF_RESOURCES);
    // The status alone would not show where the call was stopped; the empty list shows that it was
    // before the driver.
    EXPECT_TRUE(gScript.Seen.empty());
    // One pop for each push. A context left behind would take room from later driver calls.
    for (size_t i = 0; i < CALLBACK_CONTEXT_DEPTH; ++i) {
        PopCallbackContext();
    }
    access->Callback = sampleCallback;
}

TEST_F(FormsetLoadingTest, AnEngineOwnedPasswordIsEncodedOnlyWhenTyped)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    EFI_HII_CONFIG_ACCESS_PROTOCOL* access = ConfigAccessOf(mSample);
    ASSERT_NE(access, nullptr);
    const auto sampleCallback = access->Callback;
    access->Callback = ScriptedCallback;
    gScript = SCRIPTED_CHANGING{};
    gScript.Other = EFI_SUCCESS; // the driver takes every call and changes nothing

    // A password question of the engine's own settings, 8 characters at offset 0.
    constexpr UINT16 kChars = 8;
    // 8 characters of 2 bytes each make 16 bytes, the width of every buffer compared below.
    constexpr size_t kWidth = kChars * sizeof(CHAR16);
    // The question is built by hand and is not part of the parsed tables. The control record
    // therefore carries all that the callback path reads, including the address of the opcode
    // bytes.
    IFR_PASSWORD_OP op{};
    op.Header.OpCode = IFR_PASSWORD;
    // The low seven bits of this byte are the opcode's length and the top bit opens a scope, so
    // storing the plain size leaves the scope closed.
    op.Header.LengthAndScope = sizeof(op);
    op.Question.QuestionId = 0x7A01;
    op.Question.VarStoreId = 1;
    op.MaxSize = kChars;
    // The control's Opcode will hold the address of this buffer, so the vector must outlive the
    // driver calls and must not be resized.
    std::vector<UINT8> opcode(sizeof(op));
    std::memcpy(opcode.data(), &op, sizeof(op));
    CONTROL_RECORD control{};
    // The sample's handle makes the engine call the scripted callback, although the value lives in
    // a variable of the engine.
    control.HiiHandle = reinterpret_cast<UINT64>(mSample);
    control.VariableIndex = VARIABLE_ENGINE_SETTINGS;
    control.ControlType = CONTROL_TYPE_PASSWORD;
    control.Flags = CONTROL_FLAG_INTERACTIVE;
    control.QuestionId = op.Question.QuestionId;
    control.Opcode = reinterpret_cast<UINT64>(opcode.data());

    // Gives the stored form of a text. The text is padded with zeros to the full width before it
    // is encoded: "old" is 6 bytes of text and 10 zeros, and all 16 go through the handler, which
    // works in place.
    auto encoded = [&](const std::u16string& text) {
        std::vector<UINT8> bytes(kWidth, 0);
        std::memcpy(bytes.data(), text.data(), text.size() * sizeof(CHAR16));
        EXPECT_EQ(EncodePasswordHandler(reinterpret_cast<UINTN>(bytes.data()), bytes.size()), EFI_SUCCESS);
        return bytes;
    };
    // Reads the full width back from the cache, so that the padding is compared along with the
    // text.
    auto held = [&]() {
        std::vector<UINT8> bytes(kWidth, 0);
        EXPECT_EQ(ReadCacheValue(VARIABLE_ENGINE_SETTINGS, 0, kWidth, bytes.data(), 0), EFI_SUCCESS);
        return bytes;
    };
    const std::vector<UINT8> stored = encoded(u"old");
    ASSERT_EQ(WriteCacheValueSilently(VARIABLE_ENGINE_SETTINGS, 0, kWidth, stored.data()), EFI_SUCCESS);
    // If different texts encoded alike, the comparisons below would hold for a wrong password too.
    ASSERT_NE(stored, encoded(u"")) << "the encoding changes the bytes";

    // A retrieve passes the cached value through the driver and back. That value is already
    // encoded, and encoding it a second time would make the stored password useless.
    EXPECT_EQ(CallDriverCallback(tables, control, CALLBACK_SELECTOR_RETRIEVE), EFI_SUCCESS);
    EXPECT_EQ(held(), stored) << "a value read from the cache is not encoded again";

    // The typed text is handed over by the password snapshot and is not written to the cache by
    // the test, so what is found there afterwards was stored by the driver call.
    SnapshotPasswordValue(&control, u"new");
    SnapshotControlValue(tables, &control);
    EXPECT_EQ(CallDriverCallback(tables, control, CALLBACK_SELECTOR_CHANGE), EFI_SUCCESS);
    // Equal to one pass of the encoding: neither the plain text nor a text encoded twice would
    // match.
    EXPECT_EQ(held(), encoded(u"new"));
    access->Callback = sampleCallback;
}

TEST_F(FormsetLoadingTest, FormOpenCarriesNoValueAndChangesNothing)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* mode = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_NE(mode, nullptr);
    CallbackAllInteractiveControls(EFI_BROWSER_ACTION_FORM_OPEN);
    // A lower bound, so that another interactive question in the sample's forms does not break the
    // check.
    EXPECT_GE(SampleDriverLog().Callbacks, 3u); // enable, mode and the action
    EXPECT_EQ(SampleDriverLog().LastAction, EFI_BROWSER_ACTION_FORM_OPEN);
    EXPECT_EQ(SampleDriverLog().LastValue, 0u);
    UINT16 mode16 = 0;
    ASSERT_EQ(ReadCacheValue(mode->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), 2, &mode16, 0), EFI_SUCCESS);
    // The callbacks got a value of 0. Had that been written back, the mode would now be 0 and not
    // its stored 1.
    EXPECT_EQ(mode16, 1);
    EXPECT_EQ(gValuesModified, 0);
}

TEST_F(FormsetLoadingTest, FormSubmitStoresTheTreesVariablesOnceEach)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* mode = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    const CONTROL_RECORD* foo = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_FOO_FOO, 0);
    ASSERT_TRUE(mode && foo);
    const UINT16 turbo = 3;
    const UINT16 fooValue = 0x1234;
    // Two kinds of storage are edited: a field inside the sample's buffer store, and below it a
    // name/value question with a record of its own.
    ASSERT_EQ(WriteCacheValue(mode->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), 2, &turbo), EFI_SUCCESS);
    ASSERT_EQ(WriteCacheValue(foo->VariableIndex, 0, 2, &fooValue), EFI_SUCCESS);
    // Emptied here so that the count below covers the submit alone.
    mForms->Routed.clear();
    CVisitedPages visited;
    // The visited set keeps the walk from entering a page twice and lets the test ask afterwards
    // which pages were reached.
    ASSERT_EQ(SubmitPageTree(tables, visited, mode->PageNumber), EFI_SUCCESS);
    EXPECT_EQ(reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(SampleStoreBytes())->Mode, 3);
    EXPECT_EQ(SampleFooValue(), 0x1234);
    size_t sampleWrites = 0;
    for (const std::u16string& text : mForms->Routed) {
        // The comparison adds 1 for a text that writes the whole 35-byte store and 0 for others,
        // such as the one for the name/value question.
        sampleWrites += text.find(u"&OFFSET=0&WIDTH=23&VALUE=") != std::u16string::npos;
    }
    // Several questions of the tree share this store. A write per question would give a higher
    // count, and one write per variable gives exactly 1.
    EXPECT_EQ(sampleWrites, 1u);
    EXPECT_TRUE(visited.IsVisited(mode->PageNumber + 1)); // the details page, through the REF
}

TEST_F(FormsetLoadingTest, ANameValueQuestionLivesAtTheStartOfItsOwnRecordForEveryReader)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* foo = tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_FOO_FOO, 0);
    const CONTROL_RECORD* speed =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_SPEED, 0);
    ASSERT_TRUE(foo && speed);
    // The question's varstore field holds its name's string id, never an offset.
    const UINT16 nameId =
        IfrReadU16(reinterpret_cast<const UINT8*>(foo->Opcode), offsetof(IFR_QUESTION_OP, Question.VarStoreInfo));
    // With an id of 0 the next check would prove nothing, since a reader that mistook the id for
    // an offset would also arrive at 0.
    ASSERT_NE(nameId, 0);
    EXPECT_EQ(GetQuestionOffset(tables, *foo), 0);
    // For contrast, a question in the buffer store does take its offset from the opcode.
    EXPECT_EQ(GetQuestionOffset(tables, *speed), offsetof(SAMPLE_SAMPLE_VARIABLE, Speed));

    const UINT16 fooValue = 0x4321;
    ASSERT_EQ(WriteCacheValue(foo->VariableIndex, GetQuestionOffset(tables, *foo), 2, &fooValue), EFI_SUCCESS);
    // The record is as large as its one value. With the id used as an offset, the value would lie
    // behind the first two bytes and could not fit this size.
    EXPECT_EQ(gVariableCache[foo->VariableIndex].Size, 2u) << "nothing written at the name's id";
    // The expression evaluator is the second reader: it has to find the value at the same place as
    // the cache write above. The submit below is the third.
    CEngineValueSource source;
    EXPRESSION_OPERAND read;
    ASSERT_EQ(ReadQuestionValue(tables, source, *foo, read), EFI_SUCCESS);
    EXPECT_EQ(ExpressionNumber(read.Value), 0x4321u);
    CVisitedPages visited;
    ASSERT_EQ(SubmitPageTree(tables, visited, foo->PageNumber), EFI_SUCCESS);
    EXPECT_EQ(SampleFooValue(), 0x4321);
}

TEST_F(FormsetLoadingTest, FormsThatArriveLaterAreParsedByTheMainLoop)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    // The listeners registered during the parse, counted here for comparison with the count after
    // the change was processed.
    EXPECT_EQ(mForms->NotifyCount(), 3u);
    EXPECT_FALSE(PackageChangePending());
    std::vector<UINT8> list(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    list[0] ^= 0xFF; // another package list with the same forms
    mForms->Publish(list);
    // The notification sets a mark and does no more; the tables change when
    // ProcessPackageListChanges runs.
    EXPECT_TRUE(PackageChangePending());
    EXPECT_EQ(GetFormsetEntries()->size(), 2u); // nothing changes inside the notification
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    EXPECT_FALSE(PackageChangePending());
    // The sample, the board and the new list. The same forms under another handle count as a
    // formset of their own.
    EXPECT_EQ(GetFormsetEntries()->size(), 3u);
    // Parsing again neither loses the registrations nor adds a second set, which would deliver
    // each notification twice.
    EXPECT_EQ(mForms->NotifyCount(), 3u);
}

TEST_F(FormsetLoadingTest, AFormsetThatArrivesWhileSetupRunsBringsItsStoredValuesIntoEveryCache)
{
    // Setup runs without the sample; then its driver starts.
    StopSampleDriver();
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
    // The standard defaults are passed in as the source for the working cache, so the defaults
    // caches have to be loaded first.
    ASSERT_EQ(RebuildVariableCache(gStdDefaultsCache, gStdDefaultsCacheCount), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount), EFI_SUCCESS); // the values at the start
    const UINT32 before = GetVariableCount();
    // Starting the driver publishes its list and raises the notification; the next call then
    // brings the new formset into the tables.
    ASSERT_EQ(StartSampleDriver(&mSample), EFI_SUCCESS);
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    const UINT32 after = GetVariableCount();
    ASSERT_GT(after, before);
    // Every cache is indexed by the engine's variable number. A cache that kept its old length
    // would be read past its end at the new variable's index.
    EXPECT_EQ(gVariableCacheCount, after);
    EXPECT_EQ(gStdDefaultsCacheCount, after);
    EXPECT_EQ(gMfgDefaultsCacheCount, after);
    EXPECT_EQ(gSetupEntryCacheCount, after) << "the review reads every variable's entry";

    // The first edit of one question keeps the driver's other values.
    const UINT32 sample = SampleIndex();
    ASSERT_LT(sample, after);
    const UINT16 turbo = 3;
    ASSERT_EQ(WriteCacheValue(sample, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(turbo), &turbo), EFI_SUCCESS);
    UINT8 level = 0;
    ASSERT_EQ(ReadCacheValue(sample, offsetof(SAMPLE_SAMPLE_VARIABLE, Level), 1, &level, 0), EFI_SUCCESS);
    // The 5 comes from the driver's store. An entry that was first made by the write above would
    // hold zeros around the new mode, and the level would read 0.
    EXPECT_EQ(level, 5);
    // The two defaults caches and the entry cache have to hold the driver's full structure as
    // well, not just an empty slot for it.
    for (VARIABLE_CACHE_ENTRY* cache : {gStdDefaultsCache, gMfgDefaultsCache, gSetupEntryCache}) {
        ASSERT_EQ(cache[sample].Size, sizeof(SAMPLE_SAMPLE_VARIABLE));
        EXPECT_EQ(static_cast<const UINT8*>(cache[sample].Buffer)[offsetof(SAMPLE_SAMPLE_VARIABLE, Level)], 5);
    }
    CVisitedPages visited;
    const CONTROL_RECORD* mode =
        GetFormTables()->FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_NE(mode, nullptr);
    // A submit routes the whole structure, so a field that the cache had wrong would overwrite the
    // driver's value here.
    ASSERT_EQ(SubmitPageTree(*GetFormTables(), visited, mode->PageNumber), EFI_SUCCESS);
    const auto* stored = reinterpret_cast<const SAMPLE_SAMPLE_VARIABLE*>(SampleStoreBytes());
    EXPECT_EQ(stored->Mode, 3);
    EXPECT_EQ(stored->Level, 5) << "an unedited value reaches its driver as it was";
    // The entry cache is a global that this test loaded, so the test frees it as well.
    FreeVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount);
}

TEST(ResizeCache, AFailedGrowthKeepsTheOldArrayAndCount)
{
    CSimulatedFirmware firmware;
    UINT32 count = 2;
    auto* cache = static_cast<VARIABLE_CACHE_ENTRY*>(AllocZeroedPool(count * sizeof(VARIABLE_CACHE_ENTRY)));
    ASSERT_NE(cache, nullptr);
    // Entry 1 owns a buffer of 4 bytes. The resize has to carry this pointer over, not copy or
    // free what it points to.
    cache[1] = {AllocZeroedPool(4), 4};
    VARIABLE_CACHE_ENTRY* const old = cache;
    // The fault is set after the test's own two allocations, so it strikes the next one, which is
    // made inside ResizeCache.
    firmware.Faults().FailNth(FAULT_KIND::Allocation, 1, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(ResizeCache(&cache, &count, 5), EFI_OUT_OF_RESOURCES);
    // Array and count stay a matching pair after the failure, so the caller can go on using the
    // cache as it was.
    EXPECT_EQ(cache, old);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(cache[1].Size, 4u);
    // The same call goes through now, because the fault was set for a single allocation.
    ASSERT_EQ(ResizeCache(&cache, &count, 5), EFI_SUCCESS);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(cache[1].Size, 4u);
    // Entries beyond the old count start without a buffer, which later code reads as "nothing
    // held".
    EXPECT_EQ(cache[4].Buffer, nullptr);
    // Frees the entries' buffers together with the array, including the one moved over by the
    // resize.
    FreeVariableCache(&cache, &count);
}

TEST_F(FormsetLoadingTest, ANoSubmitCheckThatHoldsStopsTheSave)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* speed =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_SPEED, 0);
    ASSERT_NE(speed, nullptr);
    const UINT32 zero = 0;
    const UINT32 fast = 100;
    ASSERT_EQ(WriteCacheValue(speed->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 4, &zero), EFI_SUCCESS);
    // True means that the save has to stop. A speed of 0 makes the sample's condition hold, and
    // 100 releases it.
    EXPECT_TRUE(CheckNoSubmitIf(tables));
    ASSERT_EQ(WriteCacheValue(speed->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 4, &fast), EFI_SUCCESS);
    EXPECT_FALSE(CheckNoSubmitIf(tables));
}

TEST_F(FormsetLoadingTest, AnInconsistentCheckStopsLeavingAnEditedPageAndTheSave)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const UINT64 sample = reinterpret_cast<UINT64>(mSample);
    const CONTROL_RECORD* level = tables.FindQuestion(sample, SAMPLE_QUESTION_SAMPLE_LEVEL, 0);
    const CONTROL_RECORD* mode = tables.FindQuestion(sample, SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_TRUE(level && mode);
    // Level, mode and speed are fields of one store, so a single variable index serves all the
    // writes below.
    const UINT32 index = level->VariableIndex;
    const UINT8 seven = 7;
    const UINT32 speed = 100;
    // An assertion that fails inside the lambda leaves only the lambda, while the test itself goes
    // on.
    auto setMode = [&](UINT16 value) {
        ASSERT_EQ(WriteCacheValue(index, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(value), &value), EFI_SUCCESS);
    };
    // Level 7 without Turbo is inconsistent, but so it was when setup started: nobody edited it.
    ASSERT_EQ(WriteCacheValue(index, offsetof(SAMPLE_SAMPLE_VARIABLE, Level), 1, &seven), EFI_SUCCESS);
    // A speed of 100 keeps the sample's no-submit condition from holding, so the inconsistent
    // check alone decides about the save.
    ASSERT_EQ(WriteCacheValue(index, offsetof(SAMPLE_SAMPLE_VARIABLE, Speed), 4, &speed), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount), EFI_SUCCESS);
    // The loaded cache holds the stored values, without the level of 7 just written. Copying the
    // working cache over it makes the inconsistent state the one that setup started with.
    for (UINT32 i = 0; i < gSetupEntryCacheCount && i < gVariableCacheCount; ++i) {
        (void)FreeAndClear(&gSetupEntryCache[i].Buffer);
        // Size goes to 0 together with the freed buffer, so that the write below starts from an
        // empty entry and no old length is left beside a null pointer.
        gSetupEntryCache[i].Size = 0;
        // A variable without data keeps its empty entry, as there is nothing to copy.
        if (gVariableCache[i].Size != 0) {
            ASSERT_EQ(AccessVariableCache(true, gSetupEntryCache, gSetupEntryCacheCount, i, 0, gVariableCache[i].Size,
                                          gVariableCache[i].Buffer),
                      EFI_SUCCESS);
        }
    }
    // Unchanged against the start, so neither leaving the page nor saving is stopped, although the
    // condition itself holds.
    EXPECT_FALSE(PageHasEditedValue(tables, level->PageNumber));
    EXPECT_FALSE(CheckLeavingPage(tables, level->PageNumber));
    EXPECT_FALSE(CheckBeforeSave(tables));

    setMode(2);
    // Mode went from 1 to 2, so the page counts as edited, and level 7 still lacks Turbo. Both
    // parts are needed before the check stops anything.
    EXPECT_TRUE(PageHasEditedValue(tables, level->PageNumber));
    EXPECT_TRUE(CheckLeavingPage(tables, level->PageNumber)) << "still inconsistent, now edited";
    EXPECT_TRUE(CheckBeforeSave(tables));
    // Mode 3 is Turbo: the page is still edited but now consistent, so both ways are open again.
    setMode(3);
    EXPECT_FALSE(CheckLeavingPage(tables, level->PageNumber));
    EXPECT_FALSE(CheckBeforeSave(tables));
    // From here on there are no values of the start to compare with, and the checks have to fall
    // back on gValuesModified.
    FreeVariableCache(&gSetupEntryCache, &gSetupEntryCacheCount);

    // Without the values of the start, any change makes every page count as edited.
    setMode(2);
    gValuesModified = 0;
    EXPECT_FALSE(CheckLeavingPage(tables, level->PageNumber));
    // The same cache contents as before; the flag alone turns the answer around.
    gValuesModified = 1;
    EXPECT_TRUE(CheckLeavingPage(tables, level->PageNumber));
}

} // namespace

namespace {

TEST_F(FormsetLoadingTest, StringOperatorsUseThePlatformCollation)
{
    CEngineValueSource source;
    std::u16string text = u"Boot Option #1";
    ASSERT_EQ(source.ToUpper(text), EFI_SUCCESS);
    EXPECT_EQ(text, u"BOOT OPTION #1");
    ASSERT_EQ(source.ToLower(text), EFI_SUCCESS);
    EXPECT_EQ(text, u"boot option #1");
    struct CASE {
        const char16_t* Text;
        const char16_t* Pattern;
        // Patterns ignore case: "net*" matches "Network Boot". The star takes any run of
        // characters and the question mark exactly one, so "p?e" matches "PXE".
        bool Matched;
    } const cases[] = {{u"Network Boot", u"net*", true}, {u"Network Boot", u"*disk*", false}, {u"PXE", u"p?e", true}};
    for (const CASE& c : cases) {
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the check.
        bool matched = !c.Matched;
        ASSERT_EQ(source.MetaiMatch(c.Text, c.Pattern, matched), EFI_SUCCESS);
        EXPECT_EQ(matched, c.Matched) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
    }
}

} // namespace

namespace {

TEST_F(FormsetLoadingTest, AChangeMadeElsewhereIsToldToTheOwningDriver)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    // Compared as a difference, because the driver may have been called before this point.
    const UINTN before = SampleDriverLog().Callbacks;
    EXPECT_EQ(NotifyQuestionChanged(mSample, SAMPLE_QUESTION_SAMPLE_LEVEL, 0x1234), EFI_SUCCESS);
    // One call and not two: the change has already been made, so the driver is not asked with
    // CHANGING first.
    EXPECT_EQ(SampleDriverLog().Callbacks, before + 1);
    EXPECT_EQ(SampleDriverLog().LastAction, EFI_BROWSER_ACTION_CHANGED);
    EXPECT_EQ(SampleDriverLog().LastQuestion, SAMPLE_QUESTION_SAMPLE_LEVEL);
    EXPECT_EQ(SampleDriverLog().LastValue, 0x1234u);
    // The running mark is back at 0 after the call, so later code does not take a driver call to
    // be still open.
    EXPECT_EQ(gCallbackRunning, 0);
    // A handle that no driver published under gives an error and not a silent success.
    EXPECT_NE(NotifyQuestionChanged(reinterpret_cast<EFI_HII_HANDLE>(UINTN(0x5A5A0)), 1, 0), EFI_SUCCESS);
}

TEST_F(FormsetLoadingTest, AnActionWithoutAConfigStringRoutesNothing)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const CONTROL_RECORD* apply =
        GetFormTables()->FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_APPLY, 0);
    ASSERT_NE(apply, nullptr);
    const UINTN routed = mForms->Routed.size();
    EXPECT_EQ(RouteActionConfig(apply), EFI_SUCCESS);
    // The action reports success but sends nothing. A null control in the next check is an error
    // instead.
    EXPECT_EQ(mForms->Routed.size(), routed);
    EXPECT_EQ(RouteActionConfig(nullptr), EFI_UNSUPPORTED);
}

} // namespace

namespace {

// The board's forms are the main formset, which the setup data holds prebuilt.
class PrebuiltFormsetTest : public CEngineTest {
protected:
    // No sample driver and no board list here: each test publishes the variant of the board's list
    // it needs, or none, before it parses.
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        mForms = std::make_unique<CFormsHii>();
    }

    static std::vector<UINT8> BoardList() { return {std::begin(BOARD_PACKAGE_LIST), std::end(BOARD_PACKAGE_LIST)}; }

    // The board's list with one formset-level opcode more: the same forms, another length.
    static std::vector<UINT8> GrownBoardList()
    {
        // The list's length follows its 16-byte GUID, the first package follows the 20-byte list
        // header, and the FORM_SET opcode follows the 4-byte package header, at byte 24.
        constexpr size_t kListLengthAt = 16;
        constexpr size_t kPackageAt = 20;
        constexpr size_t kFormSetAt = kPackageAt + 4;
        std::vector<UINT8> list = BoardList();
        // The low seven bits of the second byte are the opcode's length. A byte of 0xA7, for
        // example, means 0x27, or 39 bytes with the scope bit set, so the next opcode would start
        // at 24 + 39 = 63.
        const size_t behindFormSet = kFormSetAt + (list[kFormSetAt + 1] & 0x7F);
        // A complete opcode of two bytes; its second byte is its own length.
        const UINT8 locked[] = {0x0B, 0x02};
        // After the insertion both enclosing lengths are 2 too small. List and package have to be
        // corrected together, or the last two bytes of the forms would fall outside.
        list.insert(list.begin() + behindFormSet, std::begin(locked), std::end(locked));
        UINT32 length = 0;
        std::memcpy(&length, list.data() + kListLengthAt, sizeof(length));
        length += sizeof(locked);
        std::memcpy(list.data() + kListLengthAt, &length, sizeof(length));
        UINT32 header = 0;
        // The package header is one 32-bit number with the length in its low 24 bits and the type
        // in the top 8. Adding 2 reaches the type only if the length overflows 24 bits.
        std::memcpy(&header, list.data() + kPackageAt, sizeof(header));
        header += sizeof(locked); // the 24-bit length; the type byte stays
        std::memcpy(list.data() + kPackageAt, &header, sizeof(header));
        return list;
    }

    // The count includes the root page, so the setup data's form pages are numbers 1 up to one
    // less than this.
    static UINT16 PrebuiltPageCount() { return UINT16(OffsetTableCount(gSetupData.PrebuiltPageTable)); }

    std::unique_ptr<CFormsHii> mForms;
};

TEST_F(PrebuiltFormsetTest, AnUnchangedMainFormsetTakesItsPrebuiltPagesAndIsNotParsed)
{
    const UINT64 board = reinterpret_cast<UINT64>(mForms->Publish(BoardList()));
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    // No page was made by parsing: the main formset came from the setup data alone.
    EXPECT_EQ(gDynamicPageCount, 0u);
    const CFormTables& tables = *GetFormTables();
    ASSERT_GT(PrebuiltPageCount(), 1);
    EXPECT_EQ(tables.PageCount(), PrebuiltPageCount());
    // The formset's first form, the board's root form that leads to each tab, is the first page.
    EXPECT_EQ(tables.Page(1)->Header.HiiHandle, board);
    EXPECT_EQ(tables.Page(1)->Header.FormId, BOARD_FORM_ROOT);

    // The records point into the live package, at their own questions.
    const CONTROL_RECORD* tuning = tables.FindQuestion(board, BOARD_QUESTION_SETUP_TUNINGPRESET, 0);
    ASSERT_NE(tuning, nullptr);
    const auto* op = reinterpret_cast<const UINT8*>(tuning->Opcode);
    // The opcode and the question id read through the stored address have to agree with the
    // record. A wrong offset into the live package would fail one of the two.
    EXPECT_EQ(IfrOpcode(op), IFR_ONE_OF);
    EXPECT_EQ(IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.QuestionId)), BOARD_QUESTION_SETUP_TUNINGPRESET);
    EXPECT_EQ(tuning->HiiHandle, board);

    // The root page: the main page's entry through its REF, and one per promoted form.
    size_t linked = 0;
    size_t promoted = 0;
    for (UINT32 offset : tables.Page(ROOT_PAGE_NUMBER)->Controls) {
        const CONTROL_RECORD* entry = tables.Control(offset);
        // The root page can list entries of other kinds too; only submenu entries of the board's
        // own formset are counted.
        if (entry->ControlType != CONTROL_TYPE_SUBMENU || entry->HiiHandle != board) {
            continue;
        }
        const auto* ref = reinterpret_cast<const UINT8*>(entry->Opcode);
        ASSERT_EQ(IfrOpcode(ref), IFR_REF);
        const UINT16 form = IfrReadU16(ref, offsetof(IFR_REF4_OP, FormId));
        // The REF opcode names a form id and the record a page number. Both have to lead to the
        // same form.
        EXPECT_EQ(tables.Page(entry->DestinationPage)->Header.FormId, form);
        ((entry->Flags & CONTROL_FLAG_NOT_ROOT) != 0 ? promoted : linked) += 1;
    }
    // Entries flagged CONTROL_FLAG_NOT_ROOT were counted as promoted and the others as linked, so
    // the flag separates the two kinds.
    EXPECT_EQ(linked, 1u);
    EXPECT_EQ(promoted, 8u);
}

TEST_F(PrebuiltFormsetTest, AccessLevelsDecideWhatTheUserPasswordShows)
{
    const UINT64 board = reinterpret_cast<UINT64>(mForms->Publish(BoardList()));
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    CEngineValueSource source;
    // The three questions cover the three outcomes for a user: shown but locked, hidden, and open.
    // The administrator sees the first two without limits.
    struct CASE {
        EFI_QUESTION_ID Question;
        ACCESS_LEVEL Level;
        CONTROL_STATE State;
    } const cases[] = {
        {BOARD_QUESTION_SETUP_TUNINGPRESET, ACCESS_LEVEL_USER, CONTROL_STATE_GRAYED},
        {BOARD_QUESTION_SETUP_TUNINGPRESET, ACCESS_LEVEL_ADMINISTRATOR, CONTROL_STATE_VISIBLE},
        {BOARD_QUESTION_SETUP_HYPERTHREADING, ACCESS_LEVEL_USER, CONTROL_STATE_SUPPRESSED},
        {BOARD_QUESTION_SETUP_HYPERTHREADING, ACCESS_LEVEL_ADMINISTRATOR, CONTROL_STATE_VISIBLE},
        {BOARD_QUESTION_SETUP_TURBOBOOST, ACCESS_LEVEL_USER, CONTROL_STATE_VISIBLE},
    };
    for (const CASE& c : cases) {
        // A new evaluator for each case, so nothing that one level decided carries over to the
        // next.
        CConditionEvaluator conditions(tables, source);
        conditions.SetAccessLevel(c.Level);
        const CONTROL_RECORD* control = tables.FindQuestion(board, c.Question, 0);
        ASSERT_NE(control, nullptr);
        // The evaluator takes a control's offset in the pool and not its address, which is why the
        // record is turned back into an offset.
        EXPECT_EQ(conditions.EvaluateControlCondition(tables.OffsetOf(control)), c.State)
            << "question " << c.Question << " level " << int(c.Level);
    }
}

TEST_F(PrebuiltFormsetTest, EveryEvaluatorTakesTheLevelThePasswordCheckGave)
{
    const UINT64 board = reinterpret_cast<UINT64>(mForms->Publish(BoardList()));
    // The level is set in the global that the password check fills. Unlike in the test above,
    // SetAccessLevel is not called, so the evaluator has to pick the level up by itself.
    gPasswordType = PASSWORD_LEVEL_USER;
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    CEngineValueSource source;
    CConditionEvaluator conditions(tables, source);
    const CONTROL_RECORD* hyperThreading = tables.FindQuestion(board, BOARD_QUESTION_SETUP_HYPERTHREADING, 0);
    ASSERT_NE(hyperThreading, nullptr);
    EXPECT_EQ(conditions.EvaluateControlCondition(tables.OffsetOf(hyperThreading)), CONTROL_STATE_SUPPRESSED);
    // Put back because the global outlives the test and would make later ones run as a user.
    gPasswordType = PASSWORD_LEVEL_NONE;
}

TEST_F(PrebuiltFormsetTest, AChangedMainFormsetIsParsedAndItsPrebuiltSlotsStayEmpty)
{
    const UINT64 board = reinterpret_cast<UINT64>(mForms->Publish(GrownBoardList()));
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    EXPECT_EQ(gDynamicPageCount, 1u);
    const CFormTables& tables = *GetFormTables();
    // The slots remain in the table without handle or controls, so the pages behind them keep
    // their numbers.
    for (UINT16 page = 1; page < PrebuiltPageCount(); ++page) {
        EXPECT_EQ(tables.Page(page)->Header.HiiHandle, 0u);
        EXPECT_TRUE(tables.Page(page)->Controls.empty());
    }
    ASSERT_GT(tables.PageCount(), PrebuiltPageCount());
    // Parsed pages begin right behind the prebuilt ones: with pages 0 to n - 1 prebuilt, the
    // board's root form is page n.
    EXPECT_EQ(tables.Page(PrebuiltPageCount())->Header.HiiHandle, board);
    EXPECT_EQ(tables.Page(PrebuiltPageCount())->Header.FormId, BOARD_FORM_ROOT);
    // A parsed question carries no access level: it shows as its conditions say.
    const CONTROL_RECORD* tuning = tables.FindQuestion(board, BOARD_QUESTION_SETUP_TUNINGPRESET, 0);
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->Flags & CONTROL_FLAG_ACCESS_MASK, 0u);
    // The question must be found on a parsed page; a lower number would mean that an emptied slot
    // still holds controls.
    EXPECT_GE(tuning->PageNumber, PrebuiltPageCount());
}

TEST_F(PrebuiltFormsetTest, WithoutTheMainFormsetNoRootEntryLeadsIntoTheSetupData)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const CFormTables& tables = *GetFormTables();
    EXPECT_EQ(tables.PageCount(), PrebuiltPageCount());
    for (UINT32 offset : tables.Page(ROOT_PAGE_NUMBER)->Controls) {
        // Prebuilt records get their opcode addresses from the live package. Without the package
        // there is nothing to point at, so they stay 0.
        EXPECT_EQ(tables.Control(offset)->Opcode, 0u);
    }
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        EXPECT_TRUE(tables.Page(page)->Controls.empty());
    }
}

} // namespace

namespace {

// The sample keeps its label in capitals: it rewrites the string it is handed.
TEST_F(FormsetLoadingTest, AStringTheDriverChangesIsStoredBackAndTheTemporaryStringIsCleared)
{
    InitPlatformLanguages(); // the languages a callback's string is registered in
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* label =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_LABEL, 0);
    ASSERT_NE(label, nullptr);
    const UINTN at = offsetof(SAMPLE_SAMPLE_VARIABLE, Label);
    // sizeof on the member gives the width without an object, so the test follows the structure if
    // the label's length changes.
    const UINTN width = sizeof(SAMPLE_SAMPLE_VARIABLE::Label);
    CHAR16 neighbour = 0;
    // The two bytes right behind the label, read before the edit. They show later whether the
    // string written back ran over its field.
    ASSERT_EQ(ReadCacheValue(label->VariableIndex, at + width, sizeof(neighbour), &neighbour, 0), EFI_SUCCESS);

    SnapshotControlValue(tables, label);
    // 10 characters in a field of 12; the rest are zeros. The whole array is written, so no end of
    // a longer older text can remain.
    CHAR16 typed[12] = u"disk array";
    ASSERT_EQ(WriteCacheValue(label->VariableIndex, at, sizeof(typed), typed), EFI_SUCCESS);
    // The driver changes the text behind the string id it was handed, and the engine has to read
    // that string again after the call and store it in the cache.
    ASSERT_EQ(CallDriverCallback(tables, *label, CALLBACK_SELECTOR_CHANGE), EFI_SUCCESS);
    CHAR16 stored[12] = {};
    ASSERT_EQ(ReadCacheValue(label->VariableIndex, at, sizeof(stored), stored, 0), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(stored), u"DISK ARRAY");
    CHAR16 after = 0;
    ASSERT_EQ(ReadCacheValue(label->VariableIndex, at + width, sizeof(after), &after, 0), EFI_SUCCESS);
    EXPECT_EQ(after, neighbour);
    // The driver was handed a string id; the engine emptied it after the call.
    const EFI_STRING_ID handed = EFI_STRING_ID(SampleDriverLog().LastValue);
    CPoolBuffer<CHAR16> left(GetHiiString(mSample, handed, nullptr));
    // Either outcome is accepted: no string under the id at all, or an empty one.
    EXPECT_TRUE(!left || left.Get()[0] == 0);

    // A call that hands back the stored text unchanged, with nothing typed, writes nothing.
    gValuesModified = 0;
    // A null control drops the snapshot, so the next call runs as if nothing had been typed.
    SnapshotControlValue(tables, nullptr);
    ASSERT_EQ(CallDriverCallback(tables, *label, CALLBACK_SELECTOR_CHANGE), EFI_SUCCESS);
    // The driver's text equals the stored one, so writing it would mark the setup as modified
    // without a change.
    EXPECT_EQ(gValuesModified, 0);
}

} // namespace

namespace {

// The sample's level has a refresh group: the device signals it when it changes the level.
constexpr EFI_GUID kLevelRefreshGroup = {0x8E4A2F17, 0x3C6B, 0x4D95, {0xB0, 0xE2, 0x7A, 0x1C, 0x5D, 0x9F, 0x3B, 0x64}};

TEST_F(FormsetLoadingTest, ASignalledRefreshGroupOnlyMarksTheQuestionAndTheMainLoopReadsItAgain)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RefreshEventCount(), 1u);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* level =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_LEVEL, 0);
    ASSERT_NE(level, nullptr);
    const UINTN at = offsetof(SAMPLE_SAMPLE_VARIABLE, Level);
    UINT8 value = 0;
    ASSERT_EQ(ReadCacheValue(level->VariableIndex, at, 1, &value, 0), EFI_SUCCESS);
    ASSERT_EQ(value, 5);
    // Written straight into the driver's store, past the engine, so the working cache still holds
    // 5.
    SampleStoreBytes()[at] = 8; // the device changed it
    EFI_EVENT signal = nullptr;
    // The test creates an event of its own in the same group. Signalling one member of an event
    // group signals all of them, so the engine's event fires without the test knowing its handle.
    ASSERT_EQ(
        gBS->CreateEventEx(
            EVT_NOTIFY_SIGNAL, TPL_CALLBACK, [](EFI_EVENT, void*) EFIAPI {}, nullptr, &kLevelRefreshGroup, &signal),
        EFI_SUCCESS);
    ASSERT_EQ(gBS->SignalEvent(signal), EFI_SUCCESS);
    ASSERT_EQ(ReadCacheValue(level->VariableIndex, at, 1, &value, 0), EFI_SUCCESS);
    EXPECT_EQ(value, 5); // the notify function reads nothing
    // The result counts the refreshes carried out. The new value is read here, outside the notify
    // function.
    EXPECT_EQ(RunPendingRefreshEvents(), 1u);
    ASSERT_EQ(ReadCacheValue(level->VariableIndex, at, 1, &value, 0), EFI_SUCCESS);
    EXPECT_EQ(value, 8);
    // A value that the device changed is not an edit by the user, so nothing becomes unsaved.
    EXPECT_EQ(gValuesModified, 0);
    // The mark was cleared by the run before, so one signal leads to one read.
    EXPECT_EQ(RunPendingRefreshEvents(), 0u);
    (void)gBS->CloseEvent(signal);
    ASSERT_EQ(FreeParsedTables(), EFI_SUCCESS);
    // The events mark questions of the freed tables, so they have to go together with them.
    EXPECT_EQ(RefreshEventCount(), 0u);
}

} // namespace

namespace {

// The sample's speed defaults to 1000, and its manufacturing default is the level times 100.
TEST_F(FormsetLoadingTest, AResetButtonWritesConstantAndExpressionDefaultsOfItsStore)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* speed =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_SPEED, 0);
    ASSERT_NE(speed, nullptr);
    // Makes sure that the question really has an expression default, or the manufacturing case
    // would not exercise the evaluator.
    ASSERT_NE(speed->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION, 0u);
    const UINTN at = offsetof(SAMPLE_SAMPLE_VARIABLE, Speed);
    UINT8 level = 0; // the working value the expression reads
    ASSERT_EQ(ReadCacheValue(speed->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Level), 1, &level, 0), EFI_SUCCESS);
    ASSERT_EQ(level, 5);
    struct CASE {
        // The default store's id: 0 is the standard store and 1 the manufacturing one.
        UINT16 Store;
        UINT32 Speed;
    } const cases[] = {{1, 5 * 100}, {0, 1000}};
    // The first case leaves 500 and the second has to turn it into 1000, so neither can pass on a
    // value that was already there.
    for (const CASE& c : cases) {
        ASSERT_EQ(ApplyPageDefaults(tables, speed->PageNumber, c.Store), EFI_SUCCESS);
        UINT32 value = 0;
        ASSERT_EQ(ReadCacheValue(speed->VariableIndex, at, sizeof(value), &value, 0), EFI_SUCCESS);
        EXPECT_EQ(value, c.Speed) << "store " << c.Store;
    }
    std::vector<UINT8> value;
    // The result is the number of bytes produced; 0 means that the question has no expression for
    // that store.
    EXPECT_EQ(EvaluateDefaultExpression(tables, *speed, 0x20, value), 0u); // no such store
}

TEST_F(FormsetLoadingTest, LoadingDefaultsEvaluatesExpressionsAndNeverWritesAQuestionWithoutStorage)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const UINT64 sample = reinterpret_cast<UINT64>(mSample);
    const CONTROL_RECORD* speed = tables.FindQuestion(sample, SAMPLE_QUESTION_SAMPLE_SPEED, 0);
    const CONTROL_RECORD* apply = tables.FindQuestion(sample, SAMPLE_QUESTION_APPLY, 0);
    ASSERT_TRUE(speed && apply);
    const UINTN at = offsetof(SAMPLE_SAMPLE_VARIABLE, Speed);
    // A value that is neither default, 1000 or 500, so the checks show whether a call wrote
    // anything.
    const UINT32 typed = 77;
    ASSERT_EQ(WriteCacheValue(speed->VariableIndex, at, sizeof(typed), &typed), EFI_SUCCESS);
    // The standard default is a constant: the defaults cache gives it, not the expression.
    EXPECT_FALSE(LoadOwnDefault(tables, *speed, IFR_DEFAULT_ID_STANDARD));
    UINT32 value = 0;
    ASSERT_EQ(ReadCacheValue(speed->VariableIndex, at, sizeof(value), &value, 0), EFI_SUCCESS);
    // False also means untouched: the typed value stays until the caller takes the constant from
    // the defaults cache.
    EXPECT_EQ(value, typed);
    EXPECT_TRUE(LoadOwnDefault(tables, *speed, IFR_DEFAULT_ID_MANUFACTURING));
    ASSERT_EQ(ReadCacheValue(speed->VariableIndex, at, sizeof(value), &value, 0), EFI_SUCCESS);
    EXPECT_EQ(value, 5u * 100) << "level 5 times 100";

    // The setup variable is record 0, the one that a question with an unset variable index would
    // hit.
    const std::vector<UINT8> setup = BytesOf(gVariableCache[VARIABLE_SETUP]);
    EXPECT_TRUE(LoadOwnDefault(tables, *apply, IFR_DEFAULT_ID_STANDARD)) << "no variable holds its default";
    // True told the caller that the question is dealt with, yet no byte of the variable has
    // changed.
    EXPECT_EQ(BytesOf(gVariableCache[VARIABLE_SETUP]), setup);
}

} // namespace

namespace {

TEST_F(FormsetLoadingTest, AReferenceTellsItsDriverBeforeItIsFollowed)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const CONTROL_RECORD* details =
        GetFormTables()->FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_Q1009, 0);
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->ControlType, CONTROL_TYPE_SUBMENU);
    ASSERT_EQ(CallRefCallback(*details), EFI_SUCCESS);
    // CHANGING is the last action logged: following a reference changes no value, so no CHANGED
    // comes after it.
    EXPECT_EQ(SampleDriverLog().LastAction, EFI_BROWSER_ACTION_CHANGING);
    EXPECT_EQ(SampleDriverLog().LastQuestion, SAMPLE_QUESTION_Q1009);
    // A reference has no value of its own, so the driver is handed the id of its prompt string.
    EXPECT_EQ(UINT16(SampleDriverLog().LastValue), details->PromptStringId);
    EXPECT_EQ(gCallbackRunning, 0);
}

TEST_F(FormsetLoadingTest, StringMeasuresCountColumnsOfTheTextAndOfItsWidestLine)
{
    InitPlatformLanguages();
    // An id of 0 asks for a new string. The text has three lines with the longest in the middle,
    // so a measure of the first or last line alone would give a wrong result.
    const EFI_STRING_ID id = NewStringInAllLanguages(mSample, 0, u"Short\r\nThe longest line of all\r\nMid line");
    ASSERT_NE(id, INVALID_STRING_ID);
    EXPECT_EQ(GetStringMaxLineColumns(mSample, id), GetStringDisplayWidth(u"The longest line of all") / 19);
    // Keeps the comparison above from holding with 0 on both sides.
    EXPECT_GT(GetStringMaxLineColumns(mSample, id), 0u);
    // The plain measure is taken over the whole text, so it cannot be smaller than that of the
    // widest line.
    EXPECT_GE(GetStringColumns(mSample, id), GetStringMaxLineColumns(mSample, id));
    EXPECT_EQ(GetStringColumns(mSample, INVALID_STRING_ID), 0u);
    EXPECT_EQ(GetStringMaxLineColumns(mSample, INVALID_STRING_ID), 0u);
    // Setting the same id again changes the text in place.
    EXPECT_EQ(NewStringInAllLanguages(mSample, id, u"Other"), id);
    CPoolBuffer<CHAR16> text(GetHiiString(mSample, id, nullptr));
    // Checked before the text is read, because the buffer is empty when the string cannot be
    // fetched.
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text.Get()), u"Other");
}

} // namespace

namespace {

// The sample's level sits inside "suppress if not enabled"; the device starts disabled.
TEST_F(FormsetLoadingTest, CopiedOpcodesKeepTheQuestionAndItsConditionWithRoomForOptions)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    // The offset names the control throughout the test. It stays valid when the record's opcode
    // address is replaced by that of the copy.
    const UINT32 offset =
        tables.OffsetOf(tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_LEVEL, 0));
    CONTROL_RECORD* level = tables.Control(offset);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->Condition, 0u);
    CEngineValueSource source;
    CConditionEvaluator conditions(tables, source);
    // Evaluated before the copy is made, so that the same control can be compared with itself
    // afterwards.
    const CONTROL_STATE before = conditions.EvaluateControlCondition(offset);
    const auto* original = reinterpret_cast<const UINT8*>(level->Opcode);
    // The original bytes are kept apart, so the comparison does not depend on the package they
    // came from.
    const std::vector<UINT8> bytes(original, original + IfrLength(original));

    // The 3 is the number of options to leave room for; the options themselves are not filled in
    // here.
    UINT8* copy = CopyControlOpcodes(tables, *level, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    // The record now points at the copy, so readers of the control see the new opcodes without
    // being told.
    EXPECT_EQ(reinterpret_cast<UINT8*>(level->Opcode), copy);
    EXPECT_EQ(std::vector<UINT8>(copy, copy + IfrLength(copy)), bytes);
    EXPECT_EQ(IfrOpcode(reinterpret_cast<const UINT8*>(level->Condition)), IFR_SUPPRESS_IF);
    // The suppressed state is the telling one: a copy that lost its condition would come out as
    // visible.
    EXPECT_EQ(before, CONTROL_STATE_SUPPRESSED);
    EXPECT_EQ(conditions.EvaluateControlCondition(offset), before);
    // Behind the question: room for three options of the largest kind, zeroed.
    const UINT8* room = copy + IfrLength(copy);
    // Zeroed room means that options can be added one after another, with nothing left over behind
    // the last.
    EXPECT_TRUE(std::all_of(room, room + 3 * COPIED_OPTION_MAX_SIZE, [](UINT8 b) { return b == 0; }));
}

} // namespace

namespace {

// Answers for the device-path-to-text protocol. The caller has to free the text, so each call
// returns a pool copy and not the static array. A null path or a failed allocation gives null.
CHAR16* EFIAPI PathToText(const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN, BOOLEAN)
{
    // 13 characters and the terminator make 28 bytes, and sizeof counts both, so the copy is
    // terminated too.
    static const char16_t kText[] = u"VenHw(SAMPLE)";
    void* copy = nullptr;
    if (path == nullptr || EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, sizeof(kText), &copy))) {
        return nullptr;
    }
    std::memcpy(copy, kText, sizeof(kText));
    return static_cast<CHAR16*>(copy);
}

TEST_F(FormsetLoadingTest, AFormsetsDriverIsKnownByTheTextOfItsDevicePath)
{
    CEngineValueSource source;
    std::u16string text;
    EXPECT_FALSE(source.GetDriverDevicePathText(reinterpret_cast<UINT64>(mSample), text)); // no converter yet
    // Static because the firmware keeps the pointer after installation, so the object has to
    // outlive this function.
    static EFI_DEVICE_PATH_TO_TEXT_PROTOCOL converter = {nullptr, PathToText};
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(
        gBS->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, &converter, nullptr),
        EFI_SUCCESS);
    // The same source object failed a moment ago, so the converter is looked up again and the
    // earlier failure is not remembered.
    ASSERT_TRUE(source.GetDriverDevicePathText(reinterpret_cast<UINT64>(mSample), text));
    EXPECT_EQ(text, u"VenHw(SAMPLE)");
    const EFI_HII_HANDLE withoutDriver =
        mForms->Publish({std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST)});
    // The list has no driver, so there is no device path to convert, even with the converter
    // present.
    EXPECT_FALSE(source.GetDriverDevicePathText(reinterpret_cast<UINT64>(withoutDriver), text));
}

} // namespace

namespace {

// The sample's mode defaults to Quiet (1); its manufacturing default is Turbo (3).
TEST_F(FormsetLoadingTest, ControlDefaultsFillACacheOverTheStoredValues)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const UINT32 index = SampleIndex();
    reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(SampleStoreBytes())->Mode = 2; // stored: Normal
    struct CASE {
        UINT32 Flags;
        UINT16 Mode;
    } const cases[] = {{0, 1}, {CONTROL_DEFAULTS_MANUFACTURING, 3}};
    // The stored mode is 2 and the defaults are 1 and 3, so a result of 2 would show that the
    // defaults were not laid over the stored value.
    for (const CASE& c : cases) {
        VARIABLE_CACHE_ENTRY* cache = nullptr;
        UINT32 count = 0;
        ASSERT_EQ(LoadControlDefaults(&cache, &count, c.Flags), EFI_SUCCESS);
        UINT16 mode = 0;
        // The first argument chooses the direction: false copies from the cache into the buffer,
        // true from the buffer into the cache.
        EXPECT_EQ(AccessVariableCache(false, cache, count, index, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(mode),
                                      &mode),
                  EFI_SUCCESS);
        EXPECT_EQ(mode, c.Mode) << "flags " << c.Flags;
        // LoadControlDefaults allocates a new cache for its caller, who has to free it before the
        // next case.
        FreeVariableCache(&cache, &count);
    }
    // Without the firmware's defaults images the setup's two defaults caches are filled so.
    ASSERT_EQ(LoadDefaultCaches(), EFI_SUCCESS);
    // The same two expectations again, now for the global caches that LoadDefaultCaches filled.
    for (const CASE& c : cases) {
        VARIABLE_CACHE_ENTRY* cache = c.Flags == 0 ? gStdDefaultsCache : gMfgDefaultsCache;
        const UINT32 count = c.Flags == 0 ? gStdDefaultsCacheCount : gMfgDefaultsCacheCount;
        UINT16 mode = 0;
        EXPECT_EQ(AccessVariableCache(false, cache, count, index, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(mode),
                                      &mode),
                  EFI_SUCCESS);
        EXPECT_EQ(mode, c.Mode) << "flags " << c.Flags;
    }
}

// The pages of a package list, by form id, and the engine variable of its buffer store.
struct FORMSET_PLACE {
    // The form id is the key and the page number the value, so two places compare equal when every
    // form has kept its page.
    std::map<UINT16, UINT16> Pages;
    UINT32 Variable = UINT32(-1);
};

// Collects where a package list's forms and store now sit in the parsed tables. Page numbers and
// variable indices are read afresh on each call, so results from before and after a change can be
// compared. An unknown handle gives no pages and the index 0xFFFFFFFF.
FORMSET_PLACE PlaceOf(EFI_HII_HANDLE handle)
{
    FORMSET_PLACE place;
    const CFormTables& tables = *GetFormTables();
    // Starts at 1 because page 0 is the root page, which belongs to no single formset.
    for (UINT16 number = 1; number < tables.PageCount(); ++number) {
        if (tables.Page(number)->Header.HiiHandle == reinterpret_cast<UINT64>(handle)) {
            place.Pages[tables.Page(number)->Header.FormId] = number;
        }
    }
    for (UINT32 i = 0; i < tables.VariableCount(); ++i) {
        const VARIABLE_RECORD& record = *tables.Variable(i);
        // Both handle and name have to match, since two lists with the same forms each bring a
        // store named "Sample".
        if (record.HiiHandle == reinterpret_cast<UINT64>(handle) && std::u16string(record.Name) == u"Sample") {
            place.Variable = i;
        }
    }
    return place;
}

TEST_F(FormsetLoadingTest, AQuestionWithoutStorageIsEditedInMemoryAndNeverInAVariable)
{
    // A copy of the sample whose mode question names varstore 0: a question without storage.
    std::vector<UINT8> list(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    list[0] ^= 0xFF;
    const std::vector<UINT8> forms(std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE));
    const auto found = std::search(list.begin(), list.end(), forms.begin(), forms.end());
    ASSERT_NE(found, list.end());
    const size_t oneOf = FindOpcodeOffset(forms, IFR_ONE_OF);
    ASSERT_NE(oneOf, 0u);
    const size_t id = size_t(found - list.begin()) + oneOf + offsetof(IFR_QUESTION_OP, Question.VarStoreId);
    // Both bytes of the 16-bit varstore id are cleared; a single one would leave another store's
    // number behind.
    list[id] = 0;
    list[id + 1] = 0;
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    // The changed copy is published beside the sample, so one set of tables holds the same
    // question with and without storage.
    const EFI_HII_HANDLE copy = mForms->Publish(list);
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    CFormTables& tables = *GetFormTables();
    const CONTROL_RECORD* loose = tables.FindQuestion(reinterpret_cast<UINT64>(copy), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    const CONTROL_RECORD* stored =
        tables.FindQuestion(reinterpret_cast<UINT64>(mSample), SAMPLE_QUESTION_SAMPLE_MODE, 0);
    ASSERT_TRUE(loose && stored);
    ASSERT_NE(loose->Flags & CONTROL_FLAG_NO_STORAGE, 0u);
    const std::vector<UINT8> before = BytesOf(gVariableCache[VARIABLE_SETUP]);

    // Filled with a pattern first, so the 0 expected below must have been written by the call.
    UINT16 value = 0xEEEE;
    ASSERT_EQ(ReadQuestionBytes(tables, *loose, sizeof(value), &value), EFI_SUCCESS);
    EXPECT_EQ(value, 0) << "nothing kept yet";
    // With the last argument set, a question that holds no value yet gives its default in place of
    // zeros.
    ASSERT_EQ(ReadQuestionBytes(tables, *loose, sizeof(value), &value, true), EFI_SUCCESS);
    EXPECT_EQ(value, 1) << "its own standard default";
    const UINT16 normal = 2;
    ASSERT_EQ(WriteQuestionBytes(tables, *loose, sizeof(normal), &normal), EFI_SUCCESS);
    ASSERT_EQ(ReadQuestionBytes(tables, *loose, sizeof(value), &value), EFI_SUCCESS);
    EXPECT_EQ(value, normal);
    // Varstore 0 must not be mistaken for variable record 0, which is the setup variable.
    EXPECT_EQ(BytesOf(gVariableCache[VARIABLE_SETUP]), before);

    // The same question with storage goes to its place in the working cache.
    const UINT16 turbo = 3;
    ASSERT_EQ(WriteQuestionBytes(tables, *stored, sizeof(turbo), &turbo), EFI_SUCCESS);
    ASSERT_EQ(ReadCacheValue(stored->VariableIndex, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(value), &value, 0),
              EFI_SUCCESS);
    // Read through the plain cache call, to show that the bytes sit at the question's usual
    // offset.
    EXPECT_EQ(value, turbo);
}

TEST_F(FormsetLoadingTest, AFormsetUpdatedInPlaceStaysOneFormsetWithItsPagesAndEdits)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    const size_t formsets = GetFormsetEntries()->size();
    const UINT16 pages = GetFormTables()->PageCount();
    const FORMSET_PLACE before = PlaceOf(mSample);
    ASSERT_NE(before.Variable, UINT32(-1));
    const UINT16 edited = 3;
    ASSERT_EQ(WriteCacheValue(before.Variable, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(edited), &edited),
              EFI_SUCCESS);
    // Each update really changes the forms (the help text of its one-of), so each is parsed.
    const std::vector<UINT8> lists[] = {
        SampleListWithOneOfHelp(0x7E01),
        std::vector<UINT8>(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST))};
    // The two lists alternate, so every round differs from the one before. Round 49 uses the
    // second, and the formset ends with its original bytes.
    for (int update = 0; update < 50; ++update) {
        mForms->Update(mSample, lists[update % 2]);
        bool reparsed = false;
        ASSERT_EQ(ProcessPackageListChanges(&reparsed), EFI_SUCCESS);
        ASSERT_TRUE(reparsed);
    }
    // One leftover entry or page per update would have added up to 50 by now.
    EXPECT_EQ(GetFormsetEntries()->size(), formsets);
    EXPECT_EQ(GetFormTables()->PageCount(), pages);
    const FORMSET_PLACE after = PlaceOf(mSample);
    EXPECT_EQ(after.Pages, before.Pages);
    UINT16 mode = 0;
    // The variable is looked up again by its new place, since the index could have moved when the
    // tables were built anew.
    ASSERT_EQ(ReadCacheValue(after.Variable, offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(mode), &mode, 0),
              EFI_SUCCESS);
    EXPECT_EQ(mode, edited) << "an unsaved edit survives the updates";
}

TEST_F(FormsetLoadingTest, FormsRebuiltWithTheSameBytesAreNotParsedAgain)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    const std::vector<UINT8> same(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    std::vector<UINT8> other = same;
    other[0] ^= 0xFF; // another package list with the same forms
    EFI_HII_HANDLE published = nullptr;
    struct CASE {
        const char* Change;
        // A function and not a finished result, because each change has to be made when its case
        // runs and not when the table is built.
        std::function<void()> Make;
        bool Reparsed;
    };
    // The cases build on each other and depend on their order: the fourth undoes the third, and
    // the last withdraws the list that the fifth published.
    const CASE cases[] = {
        {"the same forms again, as a driver rebuilds them on opening", [&] { mForms->Update(mSample, same); }, false},
        {"the same forms twice over",
         [&] {
             // Two updates before the engine looks count as one change, and the comparison sees
             // just the final bytes.
             mForms->Update(mSample, same);
             mForms->Update(mSample, same);
         },
         false},
        {"one byte of the forms changed", [&] { mForms->Update(mSample, SampleListWithOneOfHelp(0x7E02)); }, true},
        {"the first forms back", [&] { mForms->Update(mSample, same); }, true},
        {"a new package list", [&] { published = mForms->Publish(other); }, true},
        {"an unchanged list beside one that left",
         [&] {
             mForms->Update(mSample, same);
             mForms->Withdraw(published);
         },
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Change);
        // The address of the engine's own copy of the package, taken before the change to show
        // whether that copy was replaced.
        const UINT8* copy = SampleEntry()->Package.data();
        c.Make();
        // Set even for identical bytes: the notification does not compare, the processing does.
        ASSERT_TRUE(PackageChangePending());
        bool reparsed = !c.Reparsed;
        ASSERT_EQ(ProcessPackageListChanges(&reparsed), EFI_SUCCESS);
        EXPECT_EQ(reparsed, c.Reparsed);
        EXPECT_FALSE(PackageChangePending());
        if (!c.Reparsed) {
            // Control records hold addresses inside this copy. Replacing it without a new parse
            // would leave them pointing at freed memory.
            EXPECT_EQ(SampleEntry()->Package.data(), copy) << "the controls still point into the same copy";
        }
    }
    EXPECT_FALSE(PlaceOf(mSample).Pages.empty());
    EXPECT_TRUE(PlaceOf(published).Pages.empty()) << "the tables follow the database";
}

TEST_F(FormsetLoadingTest, FormsetsThatLeaveOrComeBackKeepThePagesAndValuesOfTheOthers)
{
    ASSERT_EQ(ParseAllFormsets(), EFI_SUCCESS);
    ASSERT_EQ(RebuildVariableCache(nullptr, 0), EFI_SUCCESS);
    std::vector<UINT8> list(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST));
    list[0] ^= 0xFF; // a second package list with the same forms, published behind the sample's
    const EFI_HII_HANDLE copy = mForms->Publish(list);
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    const FORMSET_PLACE sample = PlaceOf(mSample);
    const FORMSET_PLACE before = PlaceOf(copy);
    ASSERT_FALSE(before.Pages.empty());
    ASSERT_NE(before.Variable, UINT32(-1));
    // The page count while both lists are present; it has to stay the same when one leaves and
    // when it comes back.
    const UINT16 pages = GetFormTables()->PageCount();
    UINT16 edited = 3;
    ASSERT_EQ(AccessVariableCache(true, gVariableCache, gVariableCacheCount, before.Variable,
                                  offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(edited), &edited),
              EFI_SUCCESS);

    const EFI_QUESTION_ID noStorage = 0x7001;
    const std::vector<UINT8> memoryEdit = {1, 2};
    // Values of questions without storage are kept by handle and question id, so the same id under
    // two handles gives two separate values.
    GetFormTables()->MemoryValue(reinterpret_cast<UINT64>(copy), noStorage) = memoryEdit;
    GetFormTables()->MemoryValue(reinterpret_cast<UINT64>(mSample), noStorage) = memoryEdit;

    // The sample leaves: the copy's pages and its unsaved edits stay where they were, and the
    // sample's pages are empty slots.
    mForms->Withdraw(mSample);
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    // The copy's value survives the rebuilt tables, while that of the departed sample is gone with
    // its formset.
    const std::vector<UINT8>* kept = GetFormTables()->FindMemoryValue(reinterpret_cast<UINT64>(copy), noStorage);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, memoryEdit);
    EXPECT_EQ(GetFormTables()->FindMemoryValue(reinterpret_cast<UINT64>(mSample), noStorage), nullptr);
    const FORMSET_PLACE after = PlaceOf(copy);
    EXPECT_EQ(after.Pages, before.Pages);
    EXPECT_EQ(GetFormTables()->PageCount(), pages);
    for (const auto& [form, number] : sample.Pages) {
        // The sample's numbers are kept as empty slots. Closing the gap would renumber the copy's
        // pages, which come behind them.
        EXPECT_EQ(GetFormTables()->Page(number)->Header.HiiHandle, 0u) << "form " << form;
        EXPECT_TRUE(GetFormTables()->Page(number)->Controls.empty());
    }
    UINT16 mode = 0;
    ASSERT_EQ(AccessVariableCache(false, gVariableCache, gVariableCacheCount, after.Variable,
                                  offsetof(SAMPLE_SAMPLE_VARIABLE, Mode), sizeof(mode), &mode),
              EFI_SUCCESS);
    EXPECT_EQ(mode, edited);
    for (UINT16 number = 1; number < GetFormTables()->PageCount(); ++number) {
        for (UINT32 offset : GetFormTables()->Page(number)->Controls) {
            // Each control names the page that lists it; a record left from before the rebuild
            // could name another.
            EXPECT_EQ(GetFormTables()->Control(offset)->PageNumber, number);
        }
    }

    // It comes back under a new handle: its forms take their old numbers again.
    const EFI_HII_HANDLE back =
        mForms->Publish(std::vector<UINT8>(std::begin(SAMPLE_PACKAGE_LIST), std::end(SAMPLE_PACKAGE_LIST)));
    ASSERT_EQ(ProcessPackageListChanges(), EFI_SUCCESS);
    // The handle is new, so the old numbers cannot have been found by it; the forms themselves
    // have to be recognised.
    EXPECT_EQ(PlaceOf(back).Pages, sample.Pages);
    EXPECT_EQ(PlaceOf(copy).Pages, before.Pages);
    EXPECT_EQ(GetFormTables()->PageCount(), pages);
    // The root page's entries lead to the formsets' first pages under their kept numbers.
    std::vector<UINT16> destinations;
    for (UINT32 offset : GetFormTables()->Page(ROOT_PAGE_NUMBER)->Controls) {
        destinations.push_back(GetFormTables()->Control(offset)->DestinationPage);
    }
    for (const FORMSET_PLACE& place : {PlaceOf(back), PlaceOf(copy)}) {
        // The map is sorted by form id, so its first element need not be the first page; the
        // lowest page number has to be searched for.
        const UINT16 first = std::min_element(place.Pages.begin(), place.Pages.end(), [](auto& a, auto& b) {
                                 return a.second < b.second;
                             })->second;
        EXPECT_NE(std::find(destinations.begin(), destinations.end(), first), destinations.end());
    }
}

} // namespace
