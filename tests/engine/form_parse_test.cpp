#include "engine/forms/form_parse.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "engine/forms/ifr_package.h"
#include "forms/sample_forms.h"
#include "ifr_test_support.h"

namespace {

constexpr UINT64 kHandle = 0x5A5A;

class CSampleHost : public CFormParseHost {
public:
    bool GetString(UINT64, EFI_STRING_ID id, std::u16string& text) override
    {
        if (id == 0 || id >= std::size(SAMPLE_STRINGS)) {
            return false;
        }
        text = SAMPLE_STRINGS[id];
        return true;
    }
};

class FormParseTest : public ::testing::Test {
protected:
    std::vector<UINT8> mPackage{std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE)};
    CFormTables mTables;
    CSampleHost mHost;

    EFI_STATUS Parse()
    {
        FORMSET_PARSE_INPUT input;
        input.Package = mPackage;
        input.HiiHandle = kHandle;
        return ParseFormControls(mTables, mHost, input);
    }

    std::vector<const CONTROL_RECORD*> Controls(UINT16 page)
    {
        std::vector<const CONTROL_RECORD*> controls;
        for (UINT32 offset : mTables.Page(page)->Controls) {
            controls.push_back(mTables.Control(offset));
        }
        return controls;
    }

    const CONTROL_RECORD* Question(EFI_QUESTION_ID id) { return mTables.FindQuestion(kHandle, id, 1); }

    std::vector<UINT8> Standard(const CONTROL_RECORD* control)
    {
        const UINT8* bytes =
            reinterpret_cast<const UINT8*>(control) + sizeof(CONTROL_RECORD) + control->DefaultWidthCopy;
        return std::vector<UINT8>(bytes, bytes + control->DefaultWidthCopy);
    }

    UINT32 VariableNamed(const std::u16string& name)
    {
        for (UINT32 i = 0; i < mTables.VariableCount(); ++i) {
            if (std::u16string(mTables.Variable(i)->Name) == name) {
                return i;
            }
        }
        return UINT32(-1);
    }
};

TEST_F(FormParseTest, FormsBecomePagesUnderTheRoot)
{
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    ASSERT_EQ(mTables.PageCount(), 3); // root, main, details
    const PAGE_RECORD& main = mTables.Page(1)->Header;
    const PAGE_RECORD& details = mTables.Page(2)->Header;
    EXPECT_EQ(main.FormId, SAMPLE_FORM_MAIN);
    EXPECT_EQ(main.HiiHandle, kHandle);
    EXPECT_EQ(main.Flags & (PAGE_FLAG_NOT_ROOT | PAGE_FLAG_DYNAMIC_CHILD),
              PAGE_FLAG_NOT_ROOT | PAGE_FLAG_DYNAMIC_CHILD);
    EXPECT_EQ(details.ParentPage, 1);
    // The root page lists the formset once, pointing at its first page.
    ASSERT_EQ(mTables.Page(0)->Controls.size(), 2u);
    const CONTROL_RECORD* entry = mTables.Control(mTables.Page(0)->Controls[1]);
    EXPECT_EQ(entry->ControlType, CONTROL_TYPE_SUBMENU);
    EXPECT_EQ(entry->DestinationPage, 1);
    // The REF on the main page leads to the details page.
    const CONTROL_RECORD* ref = Controls(1).back();
    EXPECT_EQ(ref->ControlType, CONTROL_TYPE_SUBMENU);
    EXPECT_EQ(ref->DestinationPage, 2);
}

TEST_F(FormParseTest, StoresBindByKind)
{
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    const CONTROL_RECORD* mode = Question(SAMPLE_QUESTION_SAMPLE_MODE);
    const CONTROL_RECORD* efi = Question(SAMPLE_QUESTION_SAMPLEEFI_FLAGS);
    const CONTROL_RECORD* foo = Question(SAMPLE_QUESTION_FOO_FOO);
    const CONTROL_RECORD* apply = Question(SAMPLE_QUESTION_APPLY);
    ASSERT_TRUE(mode && efi && foo && apply);
    EXPECT_EQ(mode->VariableIndex, VariableNamed(u"Sample"));
    EXPECT_EQ(mTables.Variable(mode->VariableIndex)->Size, sizeof(SAMPLE_SAMPLE_VARIABLE));
    EXPECT_EQ(mTables.Variable(efi->VariableIndex)->Flags, VARIABLE_FLAG_EFI_VARSTORE);
    // A name/value question gets a record named after its value.
    const VARIABLE_RECORD* fooRecord = mTables.Variable(foo->VariableIndex);
    EXPECT_EQ(std::u16string(fooRecord->Name), u"Foo");
    EXPECT_EQ(fooRecord->Flags, VARIABLE_FLAG_NAME_VALUE);
    EXPECT_EQ(fooRecord->Size, 2);
    EXPECT_EQ(fooRecord->HiiHandle, kHandle);
    // A question without a varstore has no storage, and never variable 0's.
    EXPECT_NE(apply->Flags & CONTROL_FLAG_NO_STORAGE, 0u);
    EXPECT_EQ(mode->Flags & CONTROL_FLAG_NO_STORAGE, 0u);
    EXPECT_NE(mode->Flags & CONTROL_FLAG_INTERACTIVE, 0u);
}

TEST_F(FormParseTest, ANameValueStoreNeverTakesOverAStoreOfTheSameGuid)
{
    // The name/value store takes the buffer store's GUID.
    const size_t buffer = FindOpcodeOffset(mPackage, IFR_VARSTORE);
    const size_t nameValue = FindOpcodeOffset(mPackage, IFR_VARSTORE_NAME_VALUE);
    ASSERT_TRUE(buffer != 0 && nameValue != 0);
    std::memcpy(mPackage.data() + nameValue + offsetof(IFR_VARSTORE_NAME_VALUE_OP, Guid),
                mPackage.data() + buffer + offsetof(IFR_VARSTORE_OP, Guid), sizeof(EFI_GUID));
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    const CONTROL_RECORD* mode = Question(SAMPLE_QUESTION_SAMPLE_MODE);
    const CONTROL_RECORD* foo = Question(SAMPLE_QUESTION_FOO_FOO);
    ASSERT_TRUE(mode && foo);
    ASSERT_NE(mode->VariableIndex, foo->VariableIndex);
    const VARIABLE_RECORD* sample = mTables.Variable(mode->VariableIndex);
    EXPECT_EQ(std::u16string(sample->Name), u"Sample");
    EXPECT_EQ(sample->Flags, 0u);
    EXPECT_EQ(sample->Size, sizeof(SAMPLE_SAMPLE_VARIABLE));
    const VARIABLE_RECORD* fooRecord = mTables.Variable(foo->VariableIndex);
    EXPECT_EQ(std::u16string(fooRecord->Name), u"Foo");
    EXPECT_EQ(fooRecord->Flags, VARIABLE_FLAG_NAME_VALUE);
}

TEST_F(FormParseTest, DefaultsHaveTheStorageWidth)
{
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    const CONTROL_RECORD* mode = Question(SAMPLE_QUESTION_SAMPLE_MODE);
    EXPECT_EQ(mode->DefaultWidth, 2);
    EXPECT_EQ(Standard(mode), (std::vector<UINT8>{1, 0}));
    const CONTROL_RECORD* level = Question(SAMPLE_QUESTION_SAMPLE_LEVEL);
    EXPECT_EQ(level->DefaultWidth, 1);
    EXPECT_EQ(Standard(level), (std::vector<UINT8>{5}));
    EXPECT_EQ(level->DefaultCount, 1);
    const CONTROL_RECORD* speed = Question(SAMPLE_QUESTION_SAMPLE_SPEED);
    EXPECT_EQ(speed->DefaultWidth, 4);
    EXPECT_EQ(Standard(speed), (std::vector<UINT8>{0xE8, 0x03, 0, 0}));
    // An unflagged checkbox defaults to 0; a list without a default has none.
    const CONTROL_RECORD* enable = Question(SAMPLE_QUESTION_SAMPLE_ENABLE);
    EXPECT_EQ(enable->DefaultWidth, 1);
    EXPECT_EQ(Standard(enable), (std::vector<UINT8>{0}));
    EXPECT_EQ(Question(SAMPLE_QUESTION_SAMPLE_ORDER)->DefaultWidth, 0);
    EXPECT_EQ(Question(SAMPLE_QUESTION_SAMPLE_LABEL)->DefaultWidth, 0);
}

TEST_F(FormParseTest, ConditionsAndChecksAreRecorded)
{
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    const std::vector<const CONTROL_RECORD*> controls = Controls(1);
    const CONTROL_RECORD* level = Question(SAMPLE_QUESTION_SAMPLE_LEVEL);
    ASSERT_NE(level->Condition, 0u);
    EXPECT_EQ(IfrOpcode(reinterpret_cast<const UINT8*>(level->Condition)), IFR_SUPPRESS_IF);
    // The check follows its question, with the check as its condition and no opcode.
    size_t at = 0;
    while (controls[at] != level) {
        ++at;
    }
    const CONTROL_RECORD* check = controls[at + 1];
    EXPECT_EQ(check->ControlType, CONTROL_TYPE_INCONSISTENT_IF);
    EXPECT_EQ(check->Opcode, 0u);
    EXPECT_EQ(check->QuestionId, level->QuestionId);
    EXPECT_EQ(IfrOpcode(reinterpret_cast<const UINT8*>(check->Condition)), IFR_INCONSISTENT_IF);
    // Questions outside any condition carry none.
    EXPECT_EQ(Question(SAMPLE_QUESTION_SAMPLE_MODE)->Condition, 0u);
}

TEST_F(FormParseTest, AFormsetLevelConditionHoldsPastTheEndOfAConditionNestedInIt)
{
    // SUPPRESS_IF TRUE { DISABLE_IF FALSE {} every form }: the inner END must not close the outer.
    const UINT8 end[] = {IFR_END, 2};
    ASSERT_EQ(std::vector<UINT8>(mPackage.end() - 2, mPackage.end()), std::vector<UINT8>(end, end + 2))
        << "the formset's END comes last";
    mPackage.insert(mPackage.end() - 2, end, end + 2);
    const size_t firstForm = FindOpcodeOffset(mPackage, IFR_FORM);
    ASSERT_NE(firstForm, 0u);
    const UINT8 open[] = {IFR_SUPPRESS_IF,    2 | IFR_SCOPE_FLAG, IFR_TRUE, 2,       IFR_DISABLE_IF,
                          2 | IFR_SCOPE_FLAG, IFR_FALSE,          2,        IFR_END, 2};
    mPackage.insert(mPackage.begin() + std::ptrdiff_t(firstForm), std::begin(open), std::end(open));
    SetPackageLength(mPackage, mPackage.size());
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    ASSERT_EQ(mTables.PageCount(), 3);
    for (UINT16 page : {1, 2}) {
        const std::vector<const CONTROL_RECORD*> controls = Controls(page);
        ASSERT_FALSE(controls.empty());
        const auto* condition = reinterpret_cast<const UINT8*>(controls.front()->Condition);
        ASSERT_NE(condition, nullptr) << "page " << page;
        EXPECT_EQ(condition[0], IFR_SUPPRESS_IF) << "page " << page;
    }
}

TEST_F(FormParseTest, RefusedPackagesLeaveTheTablesAlone)
{
    const size_t subtitle = FindOpcodeOffset(mPackage, IFR_SUBTITLE);
    mPackage[subtitle + 1] = IFR_SCOPE_FLAG; // zero length
    EXPECT_EQ(Parse(), EFI_INVALID_PARAMETER);
    EXPECT_EQ(mTables.PageCount(), 1);
    EXPECT_EQ(mTables.VariableCount(), 0u);
    EXPECT_EQ(mTables.ControlPoolSize(), 0u);
}

TEST_F(FormParseTest, FormsetsOfOtherClassesAreNotParsed)
{
    const size_t formSet = FindOpcodeOffset(mPackage, IFR_FORM_SET);
    mPackage[formSet + sizeof(IFR_FORM_SET_OP)] ^= 0xFF; // the first class GUID
    EXPECT_EQ(Parse(), EFI_ABORTED);
    EXPECT_EQ(mTables.PageCount(), 1);
}

TEST_F(FormParseTest, MergedPageTableStartsWithTheRootPage)
{
    ASSERT_EQ(Parse(), EFI_SUCCESS);
    const std::vector<UINT8> table = mTables.MergePageTable();
    UINT32 count = 0;
    UINT32 first = 0;
    std::memcpy(&count, table.data(), sizeof(count));
    std::memcpy(&first, table.data() + 4, sizeof(first));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(first, 4u * (count + 1));
}

} // namespace

namespace {

// A REF to another formset's form: resolved to that formset's page, or to none at all.
TEST(RefResolution, ForeignReferencesLeadToTheirFormsetOrNowhere)
{
    std::vector<UINT8> package(std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE));
    CFormTables tables;
    class CHost : public CFormParseHost {
    public:
        bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
    } host;
    FORMSET_PARSE_INPUT input;
    input.Package = package;
    input.HiiHandle = 1;
    ASSERT_EQ(ParseFormControls(tables, host, input), EFI_SUCCESS);
    const EFI_GUID sampleGuid = SAMPLE_FORMSET_GUID;
    // A small formset whose only form references the sample's details form (id 2).
    std::vector<UINT8> other = {0, 0, 0, 0x02, IFR_FORM_SET, (23 + 16) | IFR_SCOPE_FLAG};
    other.resize(other.size() + 16 + 4, 0x11);
    other.push_back(1);
    const EFI_GUID setupClass = IFR_PLATFORM_SETUP_FORMSET_GUID;
    const UINT8* c = reinterpret_cast<const UINT8*>(&setupClass);
    other.insert(other.end(), c, c + 16);
    other.insert(other.end(),
                 {IFR_FORM, 6 | IFR_SCOPE_FLAG, 1, 0, 0, 0, IFR_REF, 33, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    const UINT8* g = reinterpret_cast<const UINT8*>(&sampleGuid);
    other.insert(other.end(), g, g + 16);
    std::vector<UINT8> missing = other;
    missing[missing.size() - 16] ^= 0xFF; // a formset nobody published
    for (auto* p : {&other, &missing}) {
        p->insert(p->end(), {IFR_END, 2, IFR_END, 2});
        (*p)[0] = UINT8(p->size());
    }
    input.Package = other;
    input.HiiHandle = 2;
    ASSERT_EQ(ParseFormControls(tables, host, input), EFI_SUCCESS);
    input.Package = missing;
    input.HiiHandle = 3;
    ASSERT_EQ(ParseFormControls(tables, host, input), EFI_SUCCESS);
    ResolveRefDestinations(tables);
    const UINT16 otherPage = tables.PageCount() - 2;
    const UINT16 missingPage = tables.PageCount() - 1;
    EXPECT_EQ(tables.Control(tables.Page(otherPage)->Controls[0])->DestinationPage, 2); // the sample's details
    EXPECT_EQ(tables.Control(tables.Page(missingPage)->Controls[0])->DestinationPage, CONTROL_NO_DESTINATION);
}

} // namespace
