#include "engine/forms/conditions.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "engine/forms/form_parse.h"
#include "engine/forms/ifr_package.h"
#include "forms/sample_forms.h"
#include "ifr_test_support.h"

namespace {

constexpr UINT64 kHandle = 0x77;

class CSampleSource : public CQuestionValueSource, public CFormParseHost {
public:
    std::map<UINT32, std::vector<UINT8>> Variables;

    EFI_STATUS ReadValue(UINT32 index, UINTN offset, UINTN size, void* buffer) override
    {
        std::vector<UINT8>& bytes = Variables[index];
        std::memset(buffer, 0, size);
        for (UINTN i = 0; i < size && offset + i < bytes.size(); ++i) {
            static_cast<UINT8*>(buffer)[i] = bytes[offset + i];
        }
        return EFI_SUCCESS;
    }
    bool GetString(UINT64, EFI_STRING_ID id, std::u16string& text) override
    {
        if (id == 0 || id >= std::size(SAMPLE_STRINGS)) {
            return false;
        }
        text = SAMPLE_STRINGS[id];
        return true;
    }
};

class ConditionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FORMSET_PARSE_INPUT input;
        input.Package = std::span<const UINT8>(SAMPLE_FORMS_PACKAGE);
        input.HiiHandle = kHandle;
        ASSERT_EQ(ParseFormControls(mTables, mSource, input), EFI_SUCCESS);
        mSample = mTables.FindQuestion(kHandle, SAMPLE_QUESTION_SAMPLE_MODE, 1)->VariableIndex;
        mSource.Variables[mSample] = std::vector<UINT8>(sizeof(SAMPLE_SAMPLE_VARIABLE), 0);
    }

    SAMPLE_SAMPLE_VARIABLE& Sample()
    {
        return *reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(mSource.Variables[mSample].data());
    }

    UINT32 OffsetOf(EFI_QUESTION_ID id) { return mTables.OffsetOf(mTables.FindQuestion(kHandle, id, 1)); }

    UINT32 CheckAfter(EFI_QUESTION_ID id)
    {
        const std::vector<UINT32>& controls = mTables.Page(1)->Controls;
        for (size_t i = 0; i + 1 < controls.size(); ++i) {
            if (controls[i] == OffsetOf(id)) {
                return controls[i + 1];
            }
        }
        return 0;
    }

    CONTROL_STATE State(UINT32 offset)
    {
        CConditionEvaluator evaluator(mTables, mSource);
        evaluator.SetAccessLevel(mAccess);
        return evaluator.EvaluateControlCondition(offset);
    }

    CFormTables mTables;
    CSampleSource mSource;
    UINT32 mSample = 0;
    ACCESS_LEVEL mAccess = ACCESS_LEVEL_ADMINISTRATOR;
};

TEST_F(ConditionsTest, SuppressAndGrayFollowTheQuestionsTheyTest)
{
    // Level sits under "suppress if not Enable"; Speed under "gray out if Mode == 1".
    Sample().Enable = 0;
    Sample().Mode = 1;
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_LEVEL)), CONTROL_STATE_SUPPRESSED);
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_SPEED)), CONTROL_STATE_GRAYED);
    Sample().Enable = 1;
    Sample().Mode = 2;
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_LEVEL)), CONTROL_STATE_VISIBLE);
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_SPEED)), CONTROL_STATE_VISIBLE);
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_MODE)), CONTROL_STATE_VISIBLE);
}

TEST_F(ConditionsTest, ChecksEvaluateTheirOwnExpression)
{
    Sample().Enable = 1;
    Sample().Level = 7;
    Sample().Mode = 2;
    const UINT32 inconsistent = CheckAfter(SAMPLE_QUESTION_SAMPLE_LEVEL);
    EXPECT_EQ(State(inconsistent), CONTROL_STATE_INCONSISTENT);
    EXPECT_EQ(State(OffsetOf(SAMPLE_QUESTION_SAMPLE_LEVEL)), CONTROL_STATE_VISIBLE);
    Sample().Mode = 3;
    EXPECT_EQ(State(inconsistent), CONTROL_STATE_VISIBLE);

    // The no-submit check of Speed holds at 0, also while its gray-out condition is false.
    Sample().Speed = 0;
    EXPECT_EQ(State(CheckAfter(SAMPLE_QUESTION_SAMPLE_SPEED)), CONTROL_STATE_NO_SUBMIT);
    Sample().Speed = 10;
    EXPECT_EQ(State(CheckAfter(SAMPLE_QUESTION_SAMPLE_SPEED)), CONTROL_STATE_VISIBLE);
}

TEST_F(ConditionsTest, AccessLevelDecidesAlone)
{
    CONTROL_RECORD* level = const_cast<CONTROL_RECORD*>(mTables.FindQuestion(kHandle, SAMPLE_QUESTION_SAMPLE_LEVEL, 1));
    Sample().Enable = 0; // its condition suppresses it
    struct CASE {
        UINT32 Access;
        ACCESS_LEVEL Boot;
        CONTROL_STATE Expected;
    };
    const CASE cases[] = {
        {2, ACCESS_LEVEL_USER, CONTROL_STATE_GRAYED},
        {3, ACCESS_LEVEL_USER, CONTROL_STATE_SUPPRESSED},
        {1, ACCESS_LEVEL_USER, CONTROL_STATE_VISIBLE},
        {2, ACCESS_LEVEL_ADMINISTRATOR, CONTROL_STATE_VISIBLE},
    };
    for (const CASE& c : cases) {
        level->Flags = (level->Flags & ~CONTROL_FLAG_ACCESS_MASK) | (c.Access << 1);
        mAccess = c.Boot;
        EXPECT_EQ(State(mTables.OffsetOf(level)), c.Expected) << c.Access << " " << int(c.Boot);
    }
}

TEST_F(ConditionsTest, QuestionsWithoutStorageReadTheirMemoryValue)
{
    const CONTROL_RECORD* apply = mTables.FindQuestion(kHandle, SAMPLE_QUESTION_APPLY, 1);
    ASSERT_NE(apply, nullptr);
    EXPRESSION_OPERAND value;
    ASSERT_EQ(ReadQuestionValue(mTables, mSource, *apply, value), EFI_SUCCESS);
    EXPECT_EQ(ExpressionNumber(value.Value), 0u);
    // Reading never touched a variable.
    EXPECT_EQ(mSource.Variables.size(), 1u);
}

TEST_F(ConditionsTest, StringQuestionsReadAsText)
{
    const CONTROL_RECORD* label = mTables.FindQuestion(kHandle, SAMPLE_QUESTION_SAMPLE_LABEL, 1);
    Sample().Label[0] = u'O';
    Sample().Label[1] = u'k';
    EXPRESSION_OPERAND value;
    ASSERT_EQ(ReadQuestionValue(mTables, mSource, *label, value), EFI_SUCCESS);
    EXPECT_EQ(value.Value.Type, EXPRESSION_STRING);
    EXPECT_EQ(value.Text, u"Ok");
    Sample().Label[0] = 0;
    ASSERT_EQ(ReadQuestionValue(mTables, mSource, *label, value), EFI_SUCCESS);
    EXPECT_TRUE(value.HasText);
    EXPECT_EQ(value.Text, u"");
}

} // namespace

namespace {

// A formset of another package list whose checkbox is suppressed while the sample's Mode,
// read through QUESTION_REF3 by formset GUID, is 2.
std::vector<UINT8> FormsetReadingSampleMode(const EFI_GUID& target)
{
    std::vector<UINT8> p = {0, 0, 0, 0x02, IFR_FORM_SET, (23 + 16) | IFR_SCOPE_FLAG};
    p.resize(p.size() + 16, 0x44);
    const EFI_GUID setupClass = IFR_PLATFORM_SETUP_FORMSET_GUID;
    p.insert(p.end(), {1, 0, 2, 0, 1});
    const UINT8* c = reinterpret_cast<const UINT8*>(&setupClass);
    p.insert(p.end(), c, c + sizeof(setupClass));
    p.insert(p.end(), {IFR_FORM, 6 | IFR_SCOPE_FLAG, 1, 0, 0, 0, IFR_SUPPRESS_IF, 2 | IFR_SCOPE_FLAG, IFR_UINT16, 4,
                       UINT8(SAMPLE_QUESTION_SAMPLE_MODE), UINT8(SAMPLE_QUESTION_SAMPLE_MODE >> 8), IFR_QUESTION_REF3,
                       20, 0, 0});
    const UINT8* g = reinterpret_cast<const UINT8*>(&target);
    p.insert(p.end(), g, g + sizeof(target));
    p.insert(p.end(), {IFR_UINT8, 3, 2, IFR_EQUAL, 2, IFR_CHECKBOX, 14, 1,       0, 0,       0, 9, 0, 0,
                       0,         0, 0, 0,         0, IFR_END,      2,  IFR_END, 2, IFR_END, 2});
    p[0] = UINT8(p.size());
    return p;
}

} // namespace

TEST_F(ConditionsTest, QuestionRef3ReadsAnotherFormsetsQuestionByGuid)
{
    constexpr UINT64 kOtherHandle = 0x78;
    const EFI_GUID sample = SAMPLE_FORMSET_GUID;
    EFI_GUID nobody = sample;
    nobody.Data1 ^= 0xFFFF;
    struct CASE {
        const char* Name;
        EFI_GUID Target;
        UINT8 Mode;
        CONTROL_STATE Expected;
    };
    const CASE cases[] = {
        {"the sample's mode is 2", sample, 2, CONTROL_STATE_SUPPRESSED},
        {"the sample's mode is 1", sample, 1, CONTROL_STATE_VISIBLE},
        // An absent formset gives no value: the condition is false, never another question's.
        {"a formset nobody published", nobody, 2, CONTROL_STATE_VISIBLE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<UINT8> package = FormsetReadingSampleMode(c.Target);
        CFormTables tables;
        FORMSET_PARSE_INPUT input;
        input.Package = std::span<const UINT8>(SAMPLE_FORMS_PACKAGE);
        input.HiiHandle = kHandle;
        ASSERT_EQ(ParseFormControls(tables, mSource, input), EFI_SUCCESS);
        input.Package = package;
        input.HiiHandle = kOtherHandle;
        ASSERT_EQ(ParseFormControls(tables, mSource, input), EFI_SUCCESS);
        Sample().Mode = c.Mode;
        const CONTROL_RECORD* checkbox = tables.FindQuestion(kOtherHandle, 9, tables.PageCount() - 1);
        ASSERT_NE(checkbox, nullptr);
        CConditionEvaluator evaluator(tables, mSource);
        EXPECT_EQ(evaluator.EvaluateControlCondition(tables.OffsetOf(checkbox)), c.Expected);
    }
}

// A SUBTITLE whose scope holds the conditioned questions: the walk enters it, so the conditions
// inside still decide and nothing runs past the package.
TEST(ConditionsInScopes, ConditionsInsideASubtitleScopeStillDecide)
{
    std::vector<UINT8> package(std::begin(SAMPLE_FORMS_PACKAGE), std::end(SAMPLE_FORMS_PACKAGE));
    // The subtitle's empty scope is widened to hold everything up to the gray-out's end.
    const size_t subtitle = FindOpcodeOffset(package, IFR_SUBTITLE);
    ASSERT_NE(subtitle, 0u);
    ASSERT_NE(package[subtitle + 1] & IFR_SCOPE_FLAG, 0);
    const size_t subtitleEnd = subtitle + (package[subtitle + 1] & IFR_LENGTH_MASK);
    ASSERT_EQ(package[subtitleEnd], IFR_END);
    const std::vector<UINT8> end(package.begin() + ptrdiff_t(subtitleEnd),
                                 package.begin() + ptrdiff_t(subtitleEnd) +
                                     (package[subtitleEnd + 1] & IFR_LENGTH_MASK));
    package.erase(package.begin() + ptrdiff_t(subtitleEnd), package.begin() + ptrdiff_t(subtitleEnd + end.size()));
    const size_t grayOut = FindOpcodeOffset(package, IFR_GRAY_OUT_IF);
    ASSERT_GT(grayOut, subtitle);
    const size_t behindGrayOut = size_t(IfrSkipScope(package.data() + grayOut) - package.data());
    package.insert(package.begin() + ptrdiff_t(behindGrayOut), end.begin(), end.end());

    CFormTables tables;
    CSampleSource source;
    FORMSET_PARSE_INPUT input;
    input.Package = std::span<const UINT8>(package);
    input.HiiHandle = kHandle;
    ASSERT_EQ(ParseFormControls(tables, source, input), EFI_SUCCESS);
    const auto offsetOf = [&](EFI_QUESTION_ID id) { return tables.OffsetOf(tables.FindQuestion(kHandle, id, 1)); };
    const UINT32 sample = tables.FindQuestion(kHandle, SAMPLE_QUESTION_SAMPLE_MODE, 1)->VariableIndex;
    source.Variables[sample] = std::vector<UINT8>(sizeof(SAMPLE_SAMPLE_VARIABLE), 0);
    auto& values = *reinterpret_cast<SAMPLE_SAMPLE_VARIABLE*>(source.Variables[sample].data());

    const auto state = [&](EFI_QUESTION_ID id) {
        CConditionEvaluator evaluator(tables, source);
        evaluator.SetAccessLevel(ACCESS_LEVEL_ADMINISTRATOR);
        return evaluator.EvaluateControlCondition(offsetOf(id));
    };
    values.Enable = 0;
    values.Mode = 1;
    EXPECT_EQ(state(SAMPLE_QUESTION_SAMPLE_LEVEL), CONTROL_STATE_SUPPRESSED);
    EXPECT_EQ(state(SAMPLE_QUESTION_SAMPLE_SPEED), CONTROL_STATE_GRAYED);
    values.Enable = 1;
    values.Mode = 2;
    EXPECT_EQ(state(SAMPLE_QUESTION_SAMPLE_LEVEL), CONTROL_STATE_VISIBLE);
    EXPECT_EQ(state(SAMPLE_QUESTION_SAMPLE_SPEED), CONTROL_STATE_VISIBLE);
}
