// The values of the IFR expression machine, and what an expression may see of the engine:
// question values, strings, rules and the collation service. The evaluator works on these
// alone, so the same code serves the parsed tables, the tests and the fuzzer.
#pragma once

#include <span>
#include <string>

#include "engine/forms/ifr.h"
#include "uefi/base.h"

enum EXPRESSION_TYPE : UINT8 {
    EXPRESSION_UINT8 = 0,
    EXPRESSION_UINT16 = 1,
    EXPRESSION_UINT32 = 2,
    EXPRESSION_UINT64 = 3,
    EXPRESSION_BOOLEAN = 4,
    EXPRESSION_TIME = 5,
    EXPRESSION_DATE = 6,
    EXPRESSION_STRING = 7,
    EXPRESSION_UNDEFINED = 8,
};

// A type byte followed directly by the 22-byte IFR value union. The union's 64-bit field
// is unaligned here: read and write it with the helpers below.
#pragma pack(push, 1)
struct EXPRESSION_VALUE {
    UINT8 Type;
    EFI_IFR_TYPE_VALUE Value;
};
#pragma pack(pop)
static_assert(sizeof(EXPRESSION_VALUE) == 23);

UINT64 ExpressionNumber(const EXPRESSION_VALUE& value);
EXPRESSION_VALUE MakeExpressionNumber(UINT8 type, UINT64 number);
EXPRESSION_VALUE MakeExpressionBoolean(bool value);
EXPRESSION_VALUE MakeExpressionString(EFI_STRING_ID id);
EXPRESSION_VALUE MakeExpressionUndefined();

// A value with, for strings, the text itself when the engine made or read it: intermediate
// strings stay in memory and never become HII strings.
struct EXPRESSION_OPERAND {
    EXPRESSION_VALUE Value = MakeExpressionUndefined();
    std::u16string Text;
    bool HasText = false;
};

// A condition holds when its result is a boolean or integer other than 0; an undefined or
// failed result never does.
bool IsExpressionTrue(const EXPRESSION_VALUE& value);

// String ids carry no text in this id.
constexpr EFI_STRING_ID EXPRESSION_NO_STRING = 0xFFFF;

// What the evaluator asks of the engine. The check opcode is the NO_SUBMIT_IF or
// INCONSISTENT_IF being evaluated, or NULL: while a check runs, its own record stands for its
// question.
class CExpressionEnvironment {
public:
    virtual ~CExpressionEnvironment() = default;

    // The value of a question of the control's page (or its formset). An unknown question is
    // success with the value left as preset.
    virtual EFI_STATUS GetQuestionValue(EFI_QUESTION_ID id, const UINT8* checkOpcode, EXPRESSION_OPERAND& value) = 0;
    // The value of a question in another formset; EFI_NOT_FOUND when no page of it is present.
    virtual EFI_STATUS GetFormsetQuestionValue(const EFI_GUID& formset, EFI_QUESTION_ID id, EXPRESSION_OPERAND& value)
    {
        (void)formset, (void)id, (void)value;
        return EFI_NOT_FOUND;
    }
    // The value of a question on the one page published by the driver with this device path;
    // EFI_NOT_FOUND for none, EFI_INVALID_PARAMETER when several pages match.
    virtual EFI_STATUS GetDevicePathQuestionValue(const std::u16string& path, EFI_QUESTION_ID id,
                                                  EXPRESSION_OPERAND& value)
    {
        (void)path, (void)id, (void)value;
        return EFI_NOT_FOUND;
    }
    // The value of the control's own question (THIS).
    virtual EFI_STATUS GetThisValue(const UINT8* checkOpcode, EXPRESSION_OPERAND& value) = 0;
    // The text of a string of the control's package list.
    virtual bool GetString(EFI_STRING_ID id, std::u16string& text) = 0;
    // The bytes of the RULE with this id on the control's page (the RULE opcode to the end of
    // its package), or an empty span.
    virtual std::span<const UINT8> FindRule(UINT8 ruleId) = 0;
    // Collation: case folding and pattern matching.
    virtual EFI_STATUS ToLower(std::u16string& text) = 0;
    virtual EFI_STATUS ToUpper(std::u16string& text) = 0;
    virtual EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched) = 0;
};
