#include "engine/expressions/evaluator.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

using BYTES = std::vector<UINT8>;

BYTES U8(UINT8 v)
{
    return {IFR_UINT8, 3, v};
}
BYTES U64(UINT64 v)
{
    BYTES b = {IFR_UINT64, 10};
    for (int i = 0; i < 8; ++i) {
        b.push_back(UINT8(v >> (8 * i)));
    }
    return b;
}
BYTES Op(UINT8 code)
{
    return {code, 2};
}
BYTES Op1(UINT8 code, UINT8 arg)
{
    return {code, 3, arg};
}
BYTES Str(EFI_STRING_ID id)
{
    return {IFR_STRING_REF1, 4, UINT8(id), UINT8(id >> 8)};
}
BYTES Question(EFI_QUESTION_ID id)
{
    return {IFR_QUESTION_REF1, 4, UINT8(id), UINT8(id >> 8)};
}
BYTES EqIdVal(EFI_QUESTION_ID id, UINT16 v)
{
    return {IFR_EQ_ID_VAL, 6, UINT8(id), UINT8(id >> 8), UINT8(v), UINT8(v >> 8)};
}

// VALUE { parts } END
BYTES Value(std::initializer_list<BYTES> parts)
{
    BYTES code = {IFR_VALUE, 2 | IFR_SCOPE_FLAG};
    for (const BYTES& p : parts) {
        code.insert(code.end(), p.begin(), p.end());
    }
    code.push_back(IFR_END);
    code.push_back(2);
    return code;
}

class CFakeEnvironment : public CExpressionEnvironment {
public:
    std::map<EFI_QUESTION_ID, EXPRESSION_OPERAND> Questions;
    std::map<EFI_STRING_ID, std::u16string> Strings;
    std::map<UINT8, BYTES> Rules;
    EXPRESSION_OPERAND This;

    EFI_STATUS GetQuestionValue(EFI_QUESTION_ID id, const UINT8*, EXPRESSION_OPERAND& value) override
    {
        auto it = Questions.find(id);
        if (it != Questions.end()) {
            value = it->second;
        }
        return EFI_SUCCESS;
    }
    EFI_STATUS GetThisValue(const UINT8*, EXPRESSION_OPERAND& value) override
    {
        value = This;
        return EFI_SUCCESS;
    }
    bool GetString(EFI_STRING_ID id, std::u16string& text) override
    {
        auto it = Strings.find(id);
        if (it == Strings.end()) {
            return false;
        }
        text = it->second;
        return true;
    }
    std::span<const UINT8> FindRule(UINT8 id) override
    {
        auto it = Rules.find(id);
        return it == Rules.end() ? std::span<const UINT8>() : std::span<const UINT8>(it->second);
    }
    EFI_STATUS ToLower(std::u16string& t) override
    {
        for (auto& c : t) {
            c = (c >= u'A' && c <= u'Z') ? CHAR16(c + 32) : c;
        }
        return EFI_SUCCESS;
    }
    EFI_STATUS ToUpper(std::u16string& t) override
    {
        for (auto& c : t) {
            c = (c >= u'a' && c <= u'z') ? CHAR16(c - 32) : c;
        }
        return EFI_SUCCESS;
    }
    EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched) override
    {
        matched = text == pattern;
        return EFI_SUCCESS;
    }
};

class ExpressionTest : public ::testing::Test {
protected:
    CFakeEnvironment mEnv;

    void SetUp() override
    {
        mEnv.Strings = {{1, u"abc"},  {2, u"B"},   {3, u"a,b,c"}, {4, u","},       {5, u"0x1F"},  {6, u"31"},
                        {7, u"TRUE"}, {8, u"  x"}, {9, u"  "},    {10, u"abcdef"}, {11, u"true"}, {12, u"False"}};
    }

    EFI_STATUS Eval(const BYTES& code, EXPRESSION_OPERAND& result, UINT64* length = nullptr)
    {
        CExpressionEvaluator evaluator(mEnv);
        UINT64 scope = 0;
        const EFI_STATUS status = evaluator.Evaluate(code, result, scope);
        if (length) {
            *length = scope;
        }
        return status;
    }

    // The number (or boolean) an expression yields; fails the test on an error.
    UINT64 Number(std::initializer_list<BYTES> parts, UINT8 expectedType)
    {
        EXPRESSION_OPERAND r;
        EXPECT_EQ(Eval(Value(parts), r), EFI_SUCCESS);
        EXPECT_EQ(r.Value.Type, expectedType);
        return ExpressionNumber(r.Value);
    }

    std::u16string Text(std::initializer_list<BYTES> parts)
    {
        EXPRESSION_OPERAND r;
        EXPECT_EQ(Eval(Value(parts), r), EFI_SUCCESS);
        EXPECT_EQ(r.Value.Type, EXPRESSION_STRING);
        std::u16string text = r.Text;
        if (!r.HasText) {
            mEnv.GetString(r.Value.Value.string, text);
        }
        return text;
    }

    EFI_STATUS Status(std::initializer_list<BYTES> parts)
    {
        EXPRESSION_OPERAND r;
        return Eval(Value(parts), r);
    }
};

TEST_F(ExpressionTest, ScopeLengths)
{
    // SUPPRESS_IF, EQ_ID_VAL, then a statement: the statement is not counted.
    BYTES suppress = {IFR_SUPPRESS_IF, 2 | IFR_SCOPE_FLAG};
    const BYTES eq = EqIdVal(1, 0);
    suppress.insert(suppress.end(), eq.begin(), eq.end());
    suppress.insert(suppress.end(), {IFR_TEXT, 8, 0, 0, 0, 0, 0, 0, IFR_END, 2});
    EXPRESSION_OPERAND r;
    UINT64 length = 0;
    EXPECT_EQ(Eval(suppress, r, &length), EFI_SUCCESS);
    EXPECT_EQ(length, 2u + eq.size());
    EXPECT_EQ(r.Value.Type, EXPRESSION_BOOLEAN);
    EXPECT_EQ(GetConditionScopeLength(suppress), 2u + eq.size());

    EXPECT_EQ(Eval(Value({U8(5)}), r, &length), EFI_SUCCESS);
    EXPECT_EQ(length, 2u + 3u + 2u);
    EXPECT_EQ(ExpressionNumber(r.Value), 5u);

    // Not a condition: nothing evaluated.
    EXPECT_EQ(Eval({IFR_TEXT, 8, 0, 0, 0, 0, 0, 0}, r, &length), EFI_SUCCESS);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(r.Value.Type, EXPRESSION_UNDEFINED);
}

TEST_F(ExpressionTest, ConstantsAndArithmetic)
{
    struct CASE {
        std::initializer_list<BYTES> Parts;
        UINT8 Type;
        UINT64 Expected;
    };
    const CASE cases[] = {
        {{Op(IFR_ONE)}, EXPRESSION_UINT8, 1},
        {{Op(IFR_ZERO)}, EXPRESSION_UINT8, 0},
        {{Op(IFR_ONES)}, EXPRESSION_UINT64, ~UINT64(0)},
        {{Op(IFR_VERSION)}, EXPRESSION_UINT16, 0x0231},
        {{U8(1), U8(2), Op(IFR_SUBTRACT)}, EXPRESSION_UINT64, ~UINT64(0)},
        // Whole 64-bit operands.
        {{U8(3), U64((UINT64(1) << 32) + 2), Op(IFR_MULTIPLY)}, EXPRESSION_UINT64, (UINT64(3) << 32) + 6},
        {{U64(UINT64(1) << 40), U64((UINT64(1) << 32) + 0), Op(IFR_DIVIDE)}, EXPRESSION_UINT64, 256},
        {{U8(1), U8(65), Op(IFR_SHIFT_LEFT)}, EXPRESSION_UINT64, 2},
        {{U8(7), U8(4), Op(IFR_MODULO)}, EXPRESSION_UINT64, 3},
        {{U8(0x0F), Op(IFR_BITWISE_NOT), U8(0xF0), Op(IFR_BITWISE_AND)}, EXPRESSION_UINT64, 0xF0},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Number(c.Parts, c.Type), c.Expected);
    }
    EXPECT_EQ(Status({U8(1), U8(0), Op(IFR_DIVIDE)}), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Status({U8(1), U8(0), Op(IFR_MODULO)}), EFI_INVALID_PARAMETER);
}

TEST_F(ExpressionTest, ComparisonsAreUnsignedAndRefuseIncomparableOperands)
{
    EXPECT_EQ(Number({U8(0), Op(IFR_ONES), Op(IFR_GREATER_THAN)}, EXPRESSION_BOOLEAN), 0u);
    EXPECT_EQ(Number({Op(IFR_ONES), U8(0), Op(IFR_GREATER_THAN)}, EXPRESSION_BOOLEAN), 1u);
    EXPECT_EQ(Number({Str(1), Str(1), Op(IFR_EQUAL)}, EXPRESSION_BOOLEAN), 1u);
    EXPECT_EQ(Number({Str(1), Str(2), Op(IFR_LESS_THAN)}, EXPRESSION_BOOLEAN), 0u); // 'a' > 'B'
    EXPECT_EQ(Status({Str(1), U8(1), Op(IFR_EQUAL)}), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Status({Op(IFR_UNDEFINED), U8(1), Op(IFR_EQUAL)}), EFI_INVALID_PARAMETER);
    // A failed FIND is all ones, never "less than 5".
    EXPECT_EQ(Number({Str(1), Str(2), U8(0), Op1(IFR_FIND, 0), U8(5), Op(IFR_LESS_THAN)}, EXPRESSION_BOOLEAN), 0u);
}

TEST_F(ExpressionTest, QuestionValuesKeepTheirKind)
{
    EXPRESSION_OPERAND checkbox;
    checkbox.Value = MakeExpressionBoolean(true);
    mEnv.Questions[1] = checkbox;
    EXPRESSION_OPERAND wide;
    wide.Value = MakeExpressionNumber(EXPRESSION_UINT64, 0x10001);
    mEnv.Questions[2] = wide;

    EXPECT_EQ(Number({Question(1), Op(IFR_NOT)}, EXPRESSION_BOOLEAN), 0u);
    EXPECT_EQ(Number({EqIdVal(2, 1)}, EXPRESSION_BOOLEAN), 0u);
    const BYTES list = {IFR_EQ_ID_VAL_LIST, 10, 2, 0, 2, 0, 1, 0, 3, 0};
    EXPECT_EQ(Number({list}, EXPRESSION_BOOLEAN), 0u); // 0x10001 is not 1
    // An unknown question reads 0.
    EXPECT_EQ(Number({EqIdVal(99, 0)}, EXPRESSION_BOOLEAN), 1u);
}

TEST_F(ExpressionTest, ConditionalFollowsTheOperatorTable)
{
    EXPECT_EQ(Number({Op(IFR_TRUE), U8(1), U8(2), Op(IFR_CONDITIONAL)}, EXPRESSION_UINT8), 2u);
    EXPECT_EQ(Number({Op(IFR_FALSE), U8(1), U8(2), Op(IFR_CONDITIONAL)}, EXPRESSION_UINT8), 1u);
    EXPECT_EQ(Status({U8(1), U8(1), U8(2), Op(IFR_CONDITIONAL)}), EFI_INVALID_PARAMETER);
}

TEST_F(ExpressionTest, StringOperators)
{
    EXPECT_EQ(Text({U8(255), Op1(IFR_TO_STRING, 0)}), u"255");
    EXPECT_EQ(Text({Op(IFR_ONES), Op1(IFR_TO_STRING, 0)}), u"18446744073709551615");
    EXPECT_EQ(Text({Op(IFR_ONES), Op1(IFR_TO_STRING, 1)}), u"-1");
    EXPECT_EQ(Text({U8(255), Op1(IFR_TO_STRING, 2)}), u"ff");
    EXPECT_EQ(Text({U8(255), Op1(IFR_TO_STRING, 3)}), u"FF");
    EXPECT_EQ(Status({U8(255), Op1(IFR_TO_STRING, 4)}), EFI_UNSUPPORTED);
    EXPECT_EQ(Text({Op(IFR_TRUE), Op1(IFR_TO_STRING, 0)}), u"True");

    EXPECT_EQ(Number({Str(5), Op(IFR_TO_UINT)}, EXPRESSION_UINT64), 31u);
    EXPECT_EQ(Number({Str(6), Op(IFR_TO_UINT)}, EXPRESSION_UINT64), 31u);
    EXPECT_EQ(Number({Str(7), Op(IFR_TO_BOOLEAN)}, EXPRESSION_BOOLEAN), 1u);
    EXPECT_EQ(Number({Str(12), Op(IFR_TO_BOOLEAN)}, EXPRESSION_BOOLEAN), 0u);
    // What TO_STRING prints, TO_BOOLEAN reads back.
    EXPECT_EQ(Number({Op(IFR_TRUE), Op1(IFR_TO_STRING, 0), Op(IFR_TO_BOOLEAN)}, EXPRESSION_BOOLEAN), 1u);

    EXPECT_EQ(Number({Str(1), Str(2), U8(0), Op1(IFR_FIND, 1)}, EXPRESSION_UINT64), 1u);
    EXPECT_EQ(Number({Str(1), Str(2), U8(3), Op1(IFR_FIND, 1)}, EXPRESSION_UINT64), ~UINT64(0));
    EXPECT_EQ(Text({Str(10), U8(2), U8(2), Op(IFR_MID)}), u"cd");
    EXPECT_EQ(Text({Str(10), U8(6), U8(2), Op(IFR_MID)}), u"");
    EXPECT_EQ(Text({Str(3), Str(4), U8(1), Op(IFR_TOKEN)}), u"b");
    EXPECT_EQ(Text({Str(3), Str(4), U8(5), Op(IFR_TOKEN)}), u"");
    EXPECT_EQ(Text({Str(1), Str(2), Op(IFR_CATENATE)}), u"abcB");
    EXPECT_EQ(Text({Str(2), Op(IFR_TO_LOWER)}), u"b");
    EXPECT_EQ(Number({Str(10), Op(IFR_LENGTH)}, EXPRESSION_UINT64), 6u);
}

TEST_F(ExpressionTest, SpanTreatsNonMatchingAsOutsideEveryPair)
{
    mEnv.Strings[20] = u"  ";   // one pair: space to space
    mEnv.Strings[21] = u"  aa"; // two pairs: space, and 'a'
    mEnv.Strings[22] = u" a x";
    EXPECT_EQ(Number({Str(8), Str(20), U8(0), Op1(IFR_SPAN, 1)}, EXPRESSION_UINT64), 2u);
    EXPECT_EQ(Number({Str(22), Str(21), U8(0), Op1(IFR_SPAN, 1)}, EXPRESSION_UINT64), 3u);
    EXPECT_EQ(Number({Str(8), Str(20), U8(0), Op1(IFR_SPAN, 0)}, EXPRESSION_UINT64), 0u);
    EXPECT_EQ(Status({Str(8), Str(20), U8(3), Op1(IFR_SPAN, 1)}), EFI_UNSUPPORTED);
}

TEST_F(ExpressionTest, RulesNestAndSelfReferenceFails)
{
    mEnv.Rules[1] = {IFR_RULE, 3 | IFR_SCOPE_FLAG, 1, IFR_UINT8, 3, 4, IFR_END, 2};
    mEnv.Rules[2] = {IFR_RULE, 3 | IFR_SCOPE_FLAG, 2, IFR_RULE_REF, 3, 2, IFR_END, 2};
    EXPECT_EQ(Number({Op1(IFR_RULE_REF, 1), U8(1), Op(IFR_ADD)}, EXPRESSION_UINT64), 5u);
    EXPECT_EQ(Status({Op1(IFR_RULE_REF, 2)}), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Number({Op1(IFR_RULE_REF, 9)}, EXPRESSION_UNDEFINED), 0u);
}

TEST_F(ExpressionTest, MalformedExpressionsFail)
{
    EXPRESSION_OPERAND r;
    EXPECT_EQ(Status({U8(1), U8(2)}), EFI_INVALID_PARAMETER);                                 // two values left
    EXPECT_EQ(Status({Op(IFR_ADD)}), EFI_ACCESS_DENIED);                                      // missing operands
    EXPECT_EQ(Eval({IFR_VALUE, 2 | IFR_SCOPE_FLAG, IFR_UINT8, 3}, r), EFI_INVALID_PARAMETER); // runs off
    EXPECT_EQ(Eval({IFR_VALUE, 2 | IFR_SCOPE_FLAG, IFR_UINT8, 0}, r), EFI_INVALID_PARAMETER); // zero length
    EXPECT_EQ(Status({Op(IFR_TRUE), Op(IFR_NOT), U8(1), Op(IFR_AND)}), EFI_INVALID_PARAMETER);
}

TEST_F(ExpressionTest, TruthOfResults)
{
    EXPECT_TRUE(IsExpressionTrue(MakeExpressionNumber(EXPRESSION_UINT16, 2)));
    EXPECT_TRUE(IsExpressionTrue(MakeExpressionBoolean(true)));
    EXPECT_FALSE(IsExpressionTrue(MakeExpressionUndefined()));
    EXPECT_FALSE(IsExpressionTrue(MakeExpressionString(1)));
}

} // namespace
