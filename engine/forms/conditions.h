// Control conditions: what state a control is in (visible, suppressed, grayed, or one of the
// two check states), from the access level the setup data gave it and from the IFR condition
// scopes that enclose it; and the question values that conditions read.
#pragma once

#include <span>
#include <string>

#include "engine/expressions/evaluator.h"
#include "engine/forms/form_tables.h"

enum CONTROL_STATE : UINT8 {
    CONTROL_STATE_VISIBLE = 0,
    CONTROL_STATE_SUPPRESSED = 1,
    CONTROL_STATE_GRAYED = 3,
    CONTROL_STATE_INCONSISTENT = 4,
    CONTROL_STATE_NO_SUBMIT = 5,
};

// The access level of this boot (the password that opened setup).
enum ACCESS_LEVEL : UINT8 {
    ACCESS_LEVEL_UNDECIDED = 0,
    ACCESS_LEVEL_USER = 1,
    ACCESS_LEVEL_ADMINISTRATOR = 2,
};

// Where question values come from: the working cache in the product.
class CQuestionValueSource {
public:
    virtual ~CQuestionValueSource() = default;
    // Reads size bytes at offset of an engine variable (zeros past its end).
    virtual EFI_STATUS ReadValue(UINT32 variableIndex, UINTN offset, UINTN size, void* buffer) = 0;
    // Writes size bytes at offset of an engine variable: the storage expressions' SET and READ.
    virtual EFI_STATUS WriteValue(UINT32 variableIndex, UINTN offset, UINTN size, const void* buffer)
    {
        (void)variableIndex, (void)offset, (void)size, (void)buffer;
        return EFI_UNSUPPORTED;
    }
    // Strings and collation of the control's package list.
    virtual bool GetString(UINT64 hiiHandle, EFI_STRING_ID id, std::u16string& text) = 0;
    virtual EFI_STATUS ToLower(std::u16string& text) { return (void)text, EFI_UNSUPPORTED; }
    virtual EFI_STATUS ToUpper(std::u16string& text) { return (void)text, EFI_UNSUPPORTED; }
    virtual EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched)
    {
        (void)text, (void)pattern, (void)matched;
        return EFI_UNSUPPORTED;
    }
    // The text form of the device path of the driver that published a package list.
    virtual bool GetDriverDevicePathText(UINT64 hiiHandle, std::u16string& text)
    {
        (void)hiiHandle, (void)text;
        return false;
    }
};

// The offset of a question in its variable: 0 in a name/value store (whose varstore info is
// the value's name), decided from the control's own variable record.
UINT16 GetQuestionOffset(const CFormTables& tables, const CONTROL_RECORD& control);
// The width of a question's storage in bytes.
UINT16 GetQuestionWidth(const UINT8* opcode);

// The current value of a question, typed by its kind: a checkbox is a boolean, a string its
// text, a date or time its own type, every other question a 64-bit number.
[[nodiscard]] EFI_STATUS ReadQuestionValue(const CFormTables& tables, CQuestionValueSource& source,
                                           const CONTROL_RECORD& control, EXPRESSION_OPERAND& value);

class CConditionEvaluator {
public:
    CConditionEvaluator(const CFormTables& tables, CQuestionValueSource& source)
        : mTables(tables), mSource(source), mAccessLevel(gSessionAccessLevel)
    {
    }

    void SetAccessLevel(ACCESS_LEVEL level) { mAccessLevel = level; }
    // The access level of this setup session (how the password check let the user in), taken by
    // every evaluator made afterwards; the parse sets it when setup starts.
    static void SetSessionAccessLevel(ACCESS_LEVEL level) { gSessionAccessLevel = level; }

    // The state of a control of the tables.
    CONTROL_STATE EvaluateControlCondition(UINT32 controlOffset);
    // The same for a condition that is not the control's own (the options of a list): the
    // condition and the opcode it encloses are given.
    CONTROL_STATE EvaluateConditionAt(const CONTROL_RECORD& control, const UINT8* condition, const UINT8* opcode);
    // Evaluates one condition or VALUE opcode for a control; an error counts as false.
    bool IsConditionTrue(const CONTROL_RECORD& control, const UINT8* condition);
    [[nodiscard]] EFI_STATUS Evaluate(const CONTROL_RECORD& control, const UINT8* condition,
                                      EXPRESSION_OPERAND& result);

private:
    CONTROL_STATE Walk(const CONTROL_RECORD& control, const UINT8* condition, const UINT8* target);

    const CFormTables& mTables;
    CQuestionValueSource& mSource;
    ACCESS_LEVEL mAccessLevel;
    static inline ACCESS_LEVEL gSessionAccessLevel = ACCESS_LEVEL_UNDECIDED;
};
