#include "engine/forms/conditions.h"

#include <cstring>
#include <vector>

#include "engine/forms/ifr_package.h"
#include "engine/forms/storage_expressions.h"

namespace {

constexpr UINT32 kAccessShift = 1;
constexpr UINT32 kAccessMask = 3;
constexpr UINT32 kAccessVisible = 1;
constexpr UINT32 kAccessGrayed = 2;
constexpr UINT32 kAccessSuppressed = 3;

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}
const UINT8* ConditionOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Condition);
}

CONTROL_STATE StateOfTrueCondition(UINT8 op)
{
    switch (op) {
    case IFR_SUPPRESS_IF:
    case IFR_DISABLE_IF:
        return CONTROL_STATE_SUPPRESSED;
    case IFR_GRAY_OUT_IF:
        return CONTROL_STATE_GRAYED;
    case IFR_INCONSISTENT_IF:
        return CONTROL_STATE_INCONSISTENT;
    case IFR_NO_SUBMIT_IF:
        return CONTROL_STATE_NO_SUBMIT;
    default:
        return CONTROL_STATE_VISIBLE;
    }
}

// What an expression of a control sees: the control's questions, through the index.
class CControlEnvironment : public CExpressionEnvironment {
public:
    CControlEnvironment(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control)
        : mTables(tables), mSource(source), mControl(control)
    {
    }

    EFI_STATUS GetQuestionValue(EFI_QUESTION_ID id, const UINT8* checkOpcode, EXPRESSION_OPERAND& value) override
    {
        (void)checkOpcode; // a check's record carries its question's id: the question answers for it
        const CONTROL_RECORD* question = mTables.FindQuestion(mControl.HiiHandle, id, mControl.PageNumber);
        if (question == nullptr) {
            return EFI_SUCCESS;
        }
        return ReadQuestionValue(mTables, mSource, *question, value);
    }

    // The first page of the formset that a live package list published; its question answers.
    EFI_STATUS GetFormsetQuestionValue(const EFI_GUID& formset, EFI_QUESTION_ID id, EXPRESSION_OPERAND& value) override
    {
        const std::vector<FORMSET_GUID_ENTRY>& formsets = mTables.FormsetEntries();
        for (UINT16 number = 1; number < mTables.PageCount(); ++number) {
            const PAGE_RECORD& page = mTables.Page(number)->Header;
            if (page.HiiHandle == 0 || page.HiiHandle == PAGE_HANDLE_REMOVING || page.FormsetIndex >= formsets.size() ||
                !(formsets[page.FormsetIndex].Guid == formset)) {
                continue;
            }
            const CONTROL_RECORD* question = mTables.FindQuestion(page.HiiHandle, id, number);
            return question == nullptr ? EFI_SUCCESS : ReadQuestionValue(mTables, mSource, *question, value);
        }
        return EFI_NOT_FOUND;
    }

    // The question on the one top page whose driver has this device path; none or several
    // give no value.
    EFI_STATUS GetDevicePathQuestionValue(const std::u16string& path, EFI_QUESTION_ID id,
                                          EXPRESSION_OPERAND& value) override
    {
        UINT16 found = 0;
        size_t matches = 0;
        for (UINT16 number = 1; number < mTables.PageCount(); ++number) {
            const PAGE_RECORD& page = mTables.Page(number)->Header;
            std::u16string text;
            if (page.ParentPage != 0 || page.HiiHandle == 0 || page.HiiHandle == PAGE_HANDLE_REMOVING ||
                !mSource.GetDriverDevicePathText(page.HiiHandle, text) || text != path) {
                continue;
            }
            found = number;
            ++matches;
        }
        if (matches > 1) {
            return EFI_INVALID_PARAMETER;
        }
        if (matches == 0) {
            return EFI_NOT_FOUND; // an absent target has no value, never another question's
        }
        const CONTROL_RECORD* question = mTables.FindQuestion(mTables.Page(found)->Header.HiiHandle, id, found);
        return question == nullptr ? EFI_NOT_FOUND : ReadQuestionValue(mTables, mSource, *question, value);
    }

    EFI_STATUS GetThisValue(const UINT8* checkOpcode, EXPRESSION_OPERAND& value) override
    {
        return GetQuestionValue(mControl.QuestionId, checkOpcode, value);
    }

    bool GetString(EFI_STRING_ID id, std::u16string& text) override
    {
        return mSource.GetString(mControl.HiiHandle, id, text);
    }

    std::span<const UINT8> FindRule(UINT8 ruleId) override
    {
        const CONTROL_RECORD* rule = mTables.FindRule(mControl.PageNumber, ruleId);
        if (rule == nullptr || rule->Condition == 0) {
            return {};
        }
        const UINT8* start = ConditionOf(*rule);
        const UINT8* end = mTables.PackageEnd(start);
        return end == nullptr ? std::span<const UINT8>() : std::span<const UINT8>(start, size_t(end - start));
    }

    EFI_STATUS ToLower(std::u16string& text) override { return mSource.ToLower(text); }
    EFI_STATUS ToUpper(std::u16string& text) override { return mSource.ToUpper(text); }
    EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched) override
    {
        return mSource.MetaiMatch(text, pattern, matched);
    }

private:
    const CFormTables& mTables;
    CQuestionValueSource& mSource;
    const CONTROL_RECORD& mControl;
};

} // namespace

UINT16 GetQuestionWidth(const UINT8* opcode)
{
    switch (IfrOpcode(opcode)) {
    case IFR_ONE_OF:
    case IFR_NUMERIC:
        return UINT16(1u << (IfrReadU8(opcode, offsetof(IFR_NUMERIC_OP, Flags)) & IFR_NUMERIC_SIZE_MASK));
    case IFR_CHECKBOX:
        return 1;
    case IFR_PASSWORD:
        return UINT16(IfrReadU16(opcode, offsetof(IFR_PASSWORD_OP, MaxSize)) * sizeof(CHAR16));
    case IFR_STRING:
        return UINT16(IfrReadU8(opcode, offsetof(IFR_STRING_OP, MaxSize)) * sizeof(CHAR16));
    case IFR_DATE:
        return sizeof(EFI_HII_DATE);
    case IFR_TIME:
        return sizeof(EFI_HII_TIME);
    default:
        return 0;
    }
}

UINT16 GetQuestionOffset(const CFormTables& tables, const CONTROL_RECORD& control)
{
    const UINT8* opcode = OpcodeOf(control);
    if (!IsQuestionOpcode(IfrOpcode(opcode)) && IfrOpcode(opcode) != IFR_RESET_BUTTON) {
        return 0;
    }
    const VARIABLE_RECORD* variable = tables.Variable(control.VariableIndex);
    if (variable != nullptr && (variable->Flags & VARIABLE_FLAG_NAME_VALUE) != 0) {
        return 0;
    }
    return IfrReadU16(opcode, offsetof(IFR_QUESTION_OP, Question.VarStoreInfo));
}

EFI_STATUS ReadQuestionValue(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control,
                             EXPRESSION_OPERAND& value)
{
    const UINT8* opcode = OpcodeOf(control);
    if (opcode == nullptr) {
        return EFI_SUCCESS;
    }
    const UINT8 code = IfrOpcode(opcode);
    const UINT16 width = GetQuestionWidth(opcode);
    std::vector<UINT8> bytes(width, 0);
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
        const std::vector<UINT8>* kept = tables.FindMemoryValue(control.HiiHandle, control.QuestionId);
        for (size_t i = 0; kept != nullptr && i < bytes.size() && i < kept->size(); ++i) {
            bytes[i] = (*kept)[i];
        }
    } else if (width != 0) {
        const EFI_STATUS status =
            source.ReadValue(control.VariableIndex, GetQuestionOffset(tables, control), width, bytes.data());
        if (EFI_ERROR(status)) {
            return status;
        }
    }
    UINT64 number = 0;
    for (size_t i = 0; i < bytes.size() && i < sizeof(number); ++i) {
        number |= UINT64(bytes[i]) << (8 * i);
    }
    switch (code) {
    case IFR_CHECKBOX:
        value.Value = MakeExpressionBoolean(number != 0);
        break;
    case IFR_DATE:
        value.Value = MakeExpressionNumber(EXPRESSION_DATE, number);
        break;
    case IFR_TIME:
        value.Value = MakeExpressionNumber(EXPRESSION_TIME, number);
        break;
    case IFR_STRING:
    case IFR_PASSWORD: {
        // An empty text is the empty string, so a must-not-be-empty check can see it.
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += sizeof(CHAR16)) {
            const CHAR16 c = CHAR16(bytes[i] | (bytes[i + 1] << 8));
            if (c == 0) {
                break;
            }
            text.push_back(c);
        }
        value.Value = MakeExpressionString(EXPRESSION_NO_STRING);
        value.Text = std::move(text);
        value.HasText = true;
        break;
    }
    default:
        value.Value = MakeExpressionNumber(EXPRESSION_UINT64, number);
        break;
    }
    return EFI_SUCCESS;
}

EFI_STATUS CConditionEvaluator::Evaluate(const CONTROL_RECORD& control, const UINT8* condition,
                                         EXPRESSION_OPERAND& result)
{
    const UINT8* end = mTables.PackageEnd(condition);
    if (end == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CControlEnvironment environment(mTables, mSource, control);
    CExpressionEvaluator evaluator(environment);
    UINT64 length = 0;
    return evaluator.Evaluate(std::span<const UINT8>(condition, size_t(end - condition)), result, length);
}

bool CConditionEvaluator::IsConditionTrue(const CONTROL_RECORD& control, const UINT8* condition)
{
    EXPRESSION_OPERAND result;
    return !EFI_ERROR(Evaluate(control, condition, result)) && IsExpressionTrue(result.Value);
}

// Walks from the outermost condition to the target, entering only scopes that hold it, and
// combines the conditions met on the way from the innermost out.
CONTROL_STATE CConditionEvaluator::Walk(const CONTROL_RECORD& control, const UINT8* condition, const UINT8* target)
{
    const UINT8* end = mTables.PackageEnd(condition);
    if (end == nullptr || target == nullptr || target < condition || target >= end) {
        return CONTROL_STATE_VISIBLE;
    }
    std::vector<CONTROL_STATE> scopes;
    for (const UINT8* at = condition; at < end;) {
        const UINT8 code = IfrOpcode(at);
        if (at == target) {
            if (code == IFR_INCONSISTENT_IF || code == IFR_NO_SUBMIT_IF) {
                scopes.push_back(IsConditionTrue(control, at) ? StateOfTrueCondition(code) : CONTROL_STATE_VISIBLE);
            }
            break;
        }
        if (code == IFR_SUPPRESS_IF || code == IFR_GRAY_OUT_IF || code == IFR_DISABLE_IF) {
            scopes.push_back(IsConditionTrue(control, at) ? StateOfTrueCondition(code) : CONTROL_STATE_VISIBLE);
            at = IfrNext(at);
            continue;
        }
        if (code == IFR_END) {
            if (!scopes.empty()) {
                scopes.pop_back();
            }
            at = IfrNext(at);
            continue;
        }
        if (IfrOpensScope(at)) {
            const UINT8* behind = IfrSkipScope(at);
            if (code == IFR_FORM || code == IFR_FORM_MAP || (target > at && target < behind)) {
                scopes.push_back(CONTROL_STATE_VISIBLE); // a scope that holds the target
                at = IfrNext(at);
            } else {
                at = behind;
            }
            continue;
        }
        at = IfrNext(at);
    }

    // A suppressing scope at any depth wins; a graying one unless suppressed; a check's own
    // state holds unless an enclosing scope suppresses or grays the question. False
    // conditions contribute nothing.
    CONTROL_STATE result = CONTROL_STATE_VISIBLE;
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        if (*it == CONTROL_STATE_SUPPRESSED) {
            return CONTROL_STATE_SUPPRESSED;
        }
        if (*it == CONTROL_STATE_GRAYED) {
            result = CONTROL_STATE_GRAYED;
        } else if (*it != CONTROL_STATE_VISIBLE && result == CONTROL_STATE_VISIBLE) {
            result = *it;
        }
    }
    return result;
}

CONTROL_STATE CConditionEvaluator::EvaluateConditionAt(const CONTROL_RECORD& control, const UINT8* condition,
                                                       const UINT8* opcode)
{
    if (condition == nullptr) {
        return CONTROL_STATE_VISIBLE;
    }
    return Walk(control, condition, opcode);
}

CONTROL_STATE CConditionEvaluator::EvaluateControlCondition(UINT32 controlOffset)
{
    const CONTROL_RECORD* control = mTables.Control(controlOffset);
    if (control == nullptr) {
        return CONTROL_STATE_VISIBLE;
    }
    if ((control->Flags & CONTROL_FLAG_STORAGE_EXPRESSION) != 0) {
        RunStorageExpressions(mTables, mSource, *control);
    }
    const UINT32 access = (control->Flags >> kAccessShift) & kAccessMask;
    if (access != 0) {
        if (mAccessLevel != ACCESS_LEVEL_USER) {
            return CONTROL_STATE_VISIBLE;
        }
        return access == kAccessGrayed       ? CONTROL_STATE_GRAYED
               : access == kAccessSuppressed ? CONTROL_STATE_SUPPRESSED
                                             : (void(kAccessVisible), CONTROL_STATE_VISIBLE);
    }
    const UINT8* condition = ConditionOf(*control);
    if (condition == nullptr) {
        return CONTROL_STATE_VISIBLE;
    }
    const bool check =
        control->ControlType == CONTROL_TYPE_INCONSISTENT_IF || control->ControlType == CONTROL_TYPE_NO_SUBMIT_IF;
    const UINT8* target = check ? mTables.CheckOpcode(controlOffset) : OpcodeOf(*control);
    if (target == nullptr) {
        target = check ? condition : nullptr;
    }
    return Walk(*control, condition, target);
}
