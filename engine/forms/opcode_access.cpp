#include "engine/forms/opcode_access.h"

#include "engine/forms/ifr_package.h"

namespace {

constexpr size_t kPromptOffset = offsetof(IFR_QUESTION_OP, Question.Statement.Prompt);
constexpr size_t kHelpOffset = offsetof(IFR_QUESTION_OP, Question.Statement.Help);

bool HasPromptAndHelp(UINT8 op)
{
    return IsQuestionOpcode(op) || op == IFR_RESET_BUTTON;
}

// Minimum, maximum and step of a NUMERIC in the width of its size flags.
UINT64 NumericLimit(const UINT8* opcode, size_t which)
{
    const size_t width = size_t(1) << (IfrReadU8(opcode, offsetof(IFR_NUMERIC_OP, Flags)) & IFR_NUMERIC_SIZE_MASK);
    return IfrReadUnsigned(opcode, IFR_NUMERIC_LIMITS_OFFSET + which * width, width);
}

enum LIMIT : size_t {
    LIMIT_MIN = 0,
    LIMIT_MAX = 1,
    LIMIT_STEP = 2
};

UINT64 SizeLimit(const UINT8* opcode, LIMIT which)
{
    switch (IfrOpcode(opcode)) {
    case IFR_NUMERIC:
        return NumericLimit(opcode, which);
    case IFR_PASSWORD:
        return which == LIMIT_STEP ? 0
                                   : IfrReadU16(opcode, which == LIMIT_MIN ? offsetof(IFR_PASSWORD_OP, MinSize)
                                                                           : offsetof(IFR_PASSWORD_OP, MaxSize));
    case IFR_STRING:
        return which == LIMIT_STEP ? 0
                                   : IfrReadU8(opcode, which == LIMIT_MIN ? offsetof(IFR_STRING_OP, MinSize)
                                                                          : offsetof(IFR_STRING_OP, MaxSize));
    default:
        return 0;
    }
}

UINT64 OptionValue(const UINT8* option)
{
    const UINT8 type = IfrReadU8(option, offsetof(IFR_ONE_OF_OPTION_OP, Type));
    const size_t width = type == IFR_TYPE_NUM_SIZE_16   ? 2
                         : type == IFR_TYPE_NUM_SIZE_32 ? 4
                         : type == IFR_TYPE_NUM_SIZE_64 ? 8
                                                        : 1;
    return IfrReadUnsigned(option, sizeof(IFR_ONE_OF_OPTION_OP), width);
}

// Walks the question's scope and calls take(option) for every option not hidden by a hiding
// condition (SUPPRESS_IF or DISABLE_IF) open inside the scope; take returns false to stop.
template <typename TAKE>
void WalkOptions(CConditionEvaluator& conditions, const CONTROL_RECORD& control, TAKE take)
{
    const UINT8* question = reinterpret_cast<const UINT8*>(control.Opcode);
    if (!IfrOpensScope(question)) {
        return;
    }
    const UINT8* end = IfrSkipScope(question);
    std::vector<const UINT8*> hiding; // the open hiding conditions, outermost first
    std::vector<const UINT8*> scopes;
    for (const UINT8* at = IfrNext(question); at < end; at = IfrNext(at)) {
        const UINT8 code = IfrOpcode(at);
        if (code == IFR_END) {
            if (!scopes.empty()) {
                if (!hiding.empty() && scopes.back() == hiding.back()) {
                    hiding.pop_back();
                }
                scopes.pop_back();
            }
            continue;
        }
        if (IfrOpensScope(at)) {
            scopes.push_back(at);
            if (code == IFR_SUPPRESS_IF || code == IFR_DISABLE_IF) {
                hiding.push_back(at);
            }
        }
        if (code != IFR_ONE_OF_OPTION) {
            continue;
        }
        bool hidden = false;
        for (const UINT8* condition : hiding) {
            hidden = hidden || conditions.IsConditionTrue(control, condition);
        }
        if (!hidden && !take(at)) {
            return;
        }
    }
}

} // namespace

EFI_STRING_ID GetQuestionHelp(const UINT8* opcode)
{
    const UINT8 op = IfrOpcode(opcode);
    return (HasPromptAndHelp(op) || op == IFR_TEXT) ? IfrReadU16(opcode, kHelpOffset) : 0;
}

EFI_STRING_ID GetQuestionPrompt(const UINT8* opcode)
{
    return HasPromptAndHelp(IfrOpcode(opcode)) ? IfrReadU16(opcode, kPromptOffset) : 0;
}

EFI_STRING_ID GetQuestionTitle(const UINT8* opcode)
{
    switch (IfrOpcode(opcode)) {
    case IFR_FORM:
        return IfrReadU16(opcode, offsetof(IFR_FORM_OP, FormTitle));
    case IFR_SUBTITLE:
        return IfrReadU16(opcode, kPromptOffset);
    case IFR_FORM_SET:
        return IfrReadU16(opcode, offsetof(IFR_FORM_SET_OP, FormSetTitle));
    default:
        return 0;
    }
}

UINT64 GetNumericMin(const UINT8* opcode)
{
    return SizeLimit(opcode, LIMIT_MIN);
}
UINT64 GetNumericMax(const UINT8* opcode)
{
    return SizeLimit(opcode, LIMIT_MAX);
}
UINT64 GetNumericStep(const UINT8* opcode)
{
    return IfrOpcode(opcode) == IFR_NUMERIC ? SizeLimit(opcode, LIMIT_STEP) : 0;
}

EFI_STATUS GetOneOfOptions(CConditionEvaluator& conditions, const CONTROL_RECORD& control, OPTION_LIST& options)
{
    options = OPTION_LIST{};
    const UINT8* question = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINT8 code = IfrOpcode(question);
    if (code != IFR_ONE_OF && code != IFR_ORDERED_LIST && code != IFR_CHECKBOX) {
        return EFI_UNSUPPORTED;
    }
    if ((IfrReadU8(question, offsetof(IFR_QUESTION_OP, Question.Flags)) & IFR_FLAG_CALLBACK) != 0) {
        options.Interactive = true;
        options.QuestionId = IfrReadU16(question, offsetof(IFR_QUESTION_OP, Question.QuestionId));
    }
    if (code == IFR_CHECKBOX) {
        options.FromEngineStrings = true;
        options.Strings = {CHECKBOX_DISABLED_STRING, CHECKBOX_ENABLED_STRING};
        options.Values = {0, 1};
        return EFI_SUCCESS;
    }
    WalkOptions(conditions, control, [&options](const UINT8* option) {
        options.Strings.push_back(IfrReadU16(option, offsetof(IFR_ONE_OF_OPTION_OP, Option)));
        options.Values.push_back(OptionValue(option));
        return true;
    });
    return EFI_SUCCESS;
}

bool GetOptionValueType(CConditionEvaluator& conditions, const CONTROL_RECORD& control, UINT8& type, UINT16& width)
{
    bool found = false;
    WalkOptions(conditions, control, [&](const UINT8* option) {
        const UINT8 optionType = IfrReadU8(option, offsetof(IFR_ONE_OF_OPTION_OP, Type));
        type = optionType <= IFR_TYPE_NUM_SIZE_64 && optionType != IFR_TYPE_NUM_SIZE_8 ? optionType : 0;
        width = type == 0 ? 1 : UINT16(1u << type);
        found = true;
        return false;
    });
    return found;
}
