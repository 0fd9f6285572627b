// An expression environment for fuzzing: questions read 0, strings are their id in hex, rules
// are looked up in the bytes under test.
#pragma once

#include <span>
#include <string>

#include "engine/expressions/expression_value.h"

class CFuzzEnvironment : public CExpressionEnvironment {
public:
    // Only the span is kept, so the bytes must outlive this object.
    explicit CFuzzEnvironment(std::span<const UINT8> bytes) : mBytes(bytes) {}

    EFI_STATUS GetQuestionValue(EFI_QUESTION_ID id, const UINT8*, EXPRESSION_OPERAND& value) override
    {
        // Every third id answers with a boolean taken from bit 3, so both types occur: id 10 gives
        // true and id 4 false. Other ids leave the caller's value as it was.
        if (id % 3 == 1) {
            value.Value = MakeExpressionBoolean(id & 8);
        }
        return EFI_SUCCESS;
    }
    EFI_STATUS GetThisValue(const UINT8*, EXPRESSION_OPERAND& value) override
    {
        value.Value = MakeExpressionNumber(EXPRESSION_UINT16, 7);
        return EFI_SUCCESS;
    }
    bool GetString(EFI_STRING_ID id, std::u16string& text) override
    {
        // Ids divisible by 5, zero among them, have no string, which takes the evaluator through
        // its failure path.
        if (id % 5 == 0) {
            return false;
        }
        text.clear();
        // The lowest hex digit comes first, so id 0x1A3 reads as "3a1".
        for (EFI_STRING_ID v = id; v != 0; v = EFI_STRING_ID(v >> 4)) {
            text.push_back(CHAR16(u"0123456789abcdef,"[v & 0xF]));
        }
        return true;
    }
    std::span<const UINT8> FindRule(UINT8 ruleId) override
    {
        // Adding to i instead of subtracting from the size keeps the bound right for fewer than
        // two bytes.
        for (size_t i = 0; i + 2 < mBytes.size(); ++i) {
            if (mBytes[i] == IFR_RULE && mBytes[i + 2] == ruleId) {
                // The first match at any byte offset wins, and the span runs to the end of the
                // input, so the caller must find where the rule ends.
                return mBytes.subspan(i);
            }
        }
        return {};
    }
    EFI_STATUS ToLower(std::u16string&) override { return EFI_SUCCESS; }
    EFI_STATUS ToUpper(std::u16string&) override { return EFI_SUCCESS; }
    EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched) override
    {
        // Wildcards are not interpreted; a pattern matches only identical text.
        matched = text == pattern;
        return EFI_SUCCESS;
    }

private:
    std::span<const UINT8> mBytes;
};
