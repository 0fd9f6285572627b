// Facts read straight from a question's opcode: its strings, limits, storage width, and the
// options of a list. Every accessor reads only fields that the opcode holds; a NULL opcode or
// a field it is too short for gives 0.
#pragma once

#include <vector>

#include "engine/forms/conditions.h"
#include "uefi.h"

EFI_STRING_ID GetQuestionHelp(const UINT8* opcode);
EFI_STRING_ID GetQuestionPrompt(const UINT8* opcode);
EFI_STRING_ID GetQuestionTitle(const UINT8* opcode);
UINT64 GetNumericMin(const UINT8* opcode);
UINT64 GetNumericMax(const UINT8* opcode);
UINT64 GetNumericStep(const UINT8* opcode);

// The fixed two options of a checkbox, from the engine's own strings.
constexpr EFI_STRING_ID CHECKBOX_DISABLED_STRING = 6;
constexpr EFI_STRING_ID CHECKBOX_ENABLED_STRING = 5;

struct OPTION_LIST {
    std::vector<EFI_STRING_ID> Strings;
    std::vector<UINT64> Values;
    bool FromEngineStrings = false; // a checkbox's options are the engine's own strings
    bool Interactive = false;
    EFI_QUESTION_ID QuestionId = 0;
};

// The options of a ONE_OF, ORDERED_LIST or CHECKBOX control that are not hidden: an option
// inside a true SUPPRESS_IF or DISABLE_IF of the question's scope is left out.
[[nodiscard]] EFI_STATUS GetOneOfOptions(CConditionEvaluator& conditions, const CONTROL_RECORD& control,
                                         OPTION_LIST& options);
// The type and width of the first option shown; false without one.
bool GetOptionValueType(CConditionEvaluator& conditions, const CONTROL_RECORD& control, UINT8& type, UINT16& width);
