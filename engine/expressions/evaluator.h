// The IFR expression evaluator: a postfix interpreter over the opcodes of one condition
// (SUPPRESS_IF, GRAY_OUT_IF, DISABLE_IF, NO_SUBMIT_IF, INCONSISTENT_IF) or VALUE. It reports
// the browser version of UEFI 2.3.1. Operands are whole 64-bit numbers and compare unsigned; a
// failing operator fails the evaluation, and a failed evaluation counts as false.
#pragma once

#include <span>
#include <vector>

#include "engine/expressions/expression_value.h"

constexpr UINT16 EXPRESSION_BROWSER_VERSION = 0x0231;
// A rule may name itself or another; deeper nesting than this fails the evaluation.
constexpr size_t EXPRESSION_MAX_RULE_DEPTH = 8;
// The operand stack of one evaluation never holds more than this.
constexpr size_t EXPRESSION_MAX_STACK = 1024;

class CExpressionEvaluator {
public:
    explicit CExpressionEvaluator(CExpressionEnvironment& environment) : mEnvironment(environment) {}

    // expression: the bytes from the condition opcode to the end of its package. The result is
    // the one value left; scopeLength the bytes consumed (the condition's header, the operator
    // opcodes, and a closing END that follows them directly). Any other opcode at the start is
    // success with an undefined result and length 0.
    [[nodiscard]] EFI_STATUS Evaluate(std::span<const UINT8> expression, EXPRESSION_OPERAND& result,
                                      UINT64& scopeLength);

private:
    [[nodiscard]] EFI_STATUS Run(std::span<const UINT8> code, size_t offset, size_t& end, size_t ruleDepth);
    [[nodiscard]] EFI_STATUS Apply(std::span<const UINT8> op, size_t ruleDepth, bool& handled);
    [[nodiscard]] EFI_STATUS Push(EXPRESSION_OPERAND value);
    [[nodiscard]] EFI_STATUS Pop(EXPRESSION_OPERAND& value);
    [[nodiscard]] EFI_STATUS PopNumber(UINT64& number, EFI_STATUS wrongType);
    [[nodiscard]] EFI_STATUS PopText(std::u16string& text, EFI_STATUS wrongType);
    // A number, then the text under it, then the one under that: the operands of find, token and span.
    [[nodiscard]] EFI_STATUS PopNumberAndTexts(UINT64& number, std::u16string& upper, std::u16string& lower);
    [[nodiscard]] EFI_STATUS TextOf(const EXPRESSION_OPERAND& value, std::u16string& text);
    [[nodiscard]] EFI_STATUS Compare(const EXPRESSION_OPERAND& left, const EXPRESSION_OPERAND& right, int& order);
    [[nodiscard]] EFI_STATUS QuestionValue(EFI_QUESTION_ID id, EXPRESSION_OPERAND& value);

    [[nodiscard]] EFI_STATUS ApplyComparison(UINT8 op);
    [[nodiscard]] EFI_STATUS ApplyArithmetic(UINT8 op);
    [[nodiscard]] EFI_STATUS ApplyQuestionRef3(std::span<const UINT8> op);
    [[nodiscard]] EFI_STATUS ApplyRuleRef(UINT8 ruleId, size_t ruleDepth);
    [[nodiscard]] EFI_STATUS ApplyToString(UINT8 format);
    [[nodiscard]] EFI_STATUS ApplyToUint();
    [[nodiscard]] EFI_STATUS ApplyToBoolean();
    [[nodiscard]] EFI_STATUS ApplyFind(UINT8 format);
    [[nodiscard]] EFI_STATUS ApplyMid();
    [[nodiscard]] EFI_STATUS ApplyToken();
    [[nodiscard]] EFI_STATUS ApplySpan(UINT8 flags);
    [[nodiscard]] EFI_STATUS PushText(std::u16string text);

    CExpressionEnvironment& mEnvironment;
    std::vector<EXPRESSION_OPERAND> mStack;
    const UINT8* mCheckOpcode = nullptr;
};

// The bytes of a condition: its header and the opcode that follows, with that opcode's whole
// scope; 0 for an opcode that is not a condition or a scope that runs past the bytes.
UINT64 GetConditionScopeLength(std::span<const UINT8> condition);
