#include "engine/forms/storage_expressions.h"

#include <algorithm>
#include <vector>

#include "engine/forms/ifr_package.h"

namespace {

constexpr UINT8 kShiftMask = 63;
constexpr size_t kMaxStorageWidth = sizeof(UINT64);
// Operands of a storage expression never stack deeper than this.
constexpr size_t kMaxStack = 64;

bool IsNumeric(UINT8 type)
{
    return type <= EXPRESSION_DATE;
}

// Conditions are evaluated at every redraw: a value that is already stored is not written
// again, so that it never counts as an edit.
EFI_STATUS WriteIfChanged(CQuestionValueSource& source, UINT32 index, UINTN offset, UINTN size, const UINT8* bytes)
{
    UINT8 current[sizeof(UINT64)] = {};
    if (size <= sizeof(current) && !EFI_ERROR(source.ReadValue(index, offset, size, current)) &&
        std::equal(bytes, bytes + size, current)) {
        return EFI_SUCCESS;
    }
    return source.WriteValue(index, offset, size, bytes);
}

// The bytes a GET or SET moves: the width of its IFR value type.
bool StorageWidth(UINT8 valueType, size_t& width)
{
    if (valueType <= IFR_TYPE_NUM_SIZE_64) {
        width = size_t(1) << valueType;
        return true;
    }
    if (valueType == IFR_TYPE_BOOLEAN) {
        width = 1;
        return true;
    }
    return false;
}

class CStorageMachine {
public:
    CStorageMachine(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control)
        : mTables(tables), mSource(source), mControl(control)
    {
    }

    EXPRESSION_OPERAND Run(const UINT8* scope)
    {
        EXPRESSION_OPERAND undefined;
        const UINT8* end = mTables.PackageEnd(scope);
        if (end == nullptr || !IfrOpensScope(scope)) {
            return undefined;
        }
        const UINT8* behind = IfrSkipScope(scope);
        if (behind == nullptr || behind > end) {
            return undefined;
        }
        mEnd = behind;
        const UINT8* closing = IfrScopeEnd(scope);
        for (const UINT8* at = IfrNext(scope); at < closing;) {
            const UINT8* next = nullptr;
            if (EFI_ERROR(Apply(at, next))) {
                return undefined;
            }
            at = next;
        }
        if (mStack.empty()) {
            return undefined;
        }
        return mStack.back();
    }

private:
    EFI_STATUS Push(EXPRESSION_OPERAND value)
    {
        if (mStack.size() >= kMaxStack) {
            return EFI_OUT_OF_RESOURCES;
        }
        mStack.push_back(std::move(value));
        return EFI_SUCCESS;
    }
    EFI_STATUS Pop(EXPRESSION_OPERAND& value)
    {
        if (mStack.empty()) {
            return EFI_INVALID_PARAMETER;
        }
        value = std::move(mStack.back());
        mStack.pop_back();
        return EFI_SUCCESS;
    }
    EFI_STATUS PushNumber(UINT64 number)
    {
        EXPRESSION_OPERAND value;
        value.Value = MakeExpressionNumber(EXPRESSION_UINT64, number);
        return Push(std::move(value));
    }
    EFI_STATUS PushBoolean(bool b)
    {
        EXPRESSION_OPERAND value;
        value.Value = MakeExpressionBoolean(b);
        return Push(std::move(value));
    }

    // The store a GET or SET names: a varstore of the control's own package list.
    const VARIABLE_RECORD* FindStore(const UINT8* op, UINT32& index) const
    {
        const UINT16 id = IfrReadU16(op, offsetof(IFR_GET_SET_OP, VarStoreId));
        for (UINT32 i = 0; i < mTables.VariableCount(); ++i) {
            const VARIABLE_RECORD* record = mTables.Variable(i);
            if (record->VarStoreId == id && record->HiiHandle == mControl.HiiHandle &&
                (record->Flags & VARIABLE_FLAG_NAME_VALUE) == 0) {
                index = i;
                return record;
            }
        }
        return nullptr;
    }

    EFI_STATUS ApplyGetSet(const UINT8* op)
    {
        if (IfrLength(op) < sizeof(IFR_GET_SET_OP)) {
            return EFI_INVALID_PARAMETER;
        }
        UINT32 index = 0;
        size_t width = 0;
        if (FindStore(op, index) == nullptr ||
            !StorageWidth(IfrReadU8(op, offsetof(IFR_GET_SET_OP, VarStoreType)), width)) {
            return EFI_NOT_FOUND;
        }
        width = std::min(width, kMaxStorageWidth);
        const UINT16 offset = IfrReadU16(op, offsetof(IFR_GET_SET_OP, VarStoreInfo));
        UINT8 bytes[kMaxStorageWidth] = {};
        if (IfrOpcode(op) == IFR_GET) {
            const EFI_STATUS status = mSource.ReadValue(index, offset, width, bytes);
            if (EFI_ERROR(status)) {
                return status;
            }
            UINT64 number = 0;
            for (size_t i = 0; i < width; ++i) {
                number |= UINT64(bytes[i]) << (8 * i);
            }
            return PushNumber(number);
        }
        EXPRESSION_OPERAND value;
        EFI_STATUS status = Pop(value);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (value.Value.Type != EXPRESSION_UNDEFINED) {
            if (!IsNumeric(value.Value.Type)) {
                return EFI_INVALID_PARAMETER;
            }
            const UINT64 number = ExpressionNumber(value.Value);
            for (size_t i = 0; i < width; ++i) {
                bytes[i] = UINT8(number >> (8 * i));
            }
            status = WriteIfChanged(mSource, index, offset, width, bytes);
            if (EFI_ERROR(status)) {
                return status;
            }
        }
        return Push(std::move(value));
    }

    EFI_STATUS ApplyComparison(UINT8 code)
    {
        EXPRESSION_OPERAND right;
        EXPRESSION_OPERAND left;
        EFI_STATUS status = Pop(right);
        if (!EFI_ERROR(status)) {
            status = Pop(left);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        int order = 0;
        if (IsNumeric(left.Value.Type) && IsNumeric(right.Value.Type)) {
            const UINT64 a = ExpressionNumber(left.Value);
            const UINT64 b = ExpressionNumber(right.Value);
            order = a < b ? -1 : a > b ? 1 : 0;
        } else if (left.Value.Type == EXPRESSION_STRING && right.Value.Type == EXPRESSION_STRING && left.HasText &&
                   right.HasText) {
            order = left.Text.compare(right.Text);
        } else {
            return EFI_INVALID_PARAMETER;
        }
        switch (code) {
        case IFR_EQUAL:
            return PushBoolean(order == 0);
        case IFR_NOT_EQUAL:
            return PushBoolean(order != 0);
        case IFR_GREATER_THAN:
            return PushBoolean(order > 0);
        case IFR_GREATER_EQUAL:
            return PushBoolean(order >= 0);
        case IFR_LESS_THAN:
            return PushBoolean(order < 0);
        default:
            return PushBoolean(order <= 0);
        }
    }

    EFI_STATUS ApplyArithmetic(UINT8 code)
    {
        EXPRESSION_OPERAND right;
        EXPRESSION_OPERAND left;
        EFI_STATUS status = Pop(right);
        if (!EFI_ERROR(status)) {
            status = Pop(left);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!IsNumeric(left.Value.Type) || !IsNumeric(right.Value.Type)) {
            return EFI_INVALID_PARAMETER;
        }
        const UINT64 x = ExpressionNumber(left.Value);
        const UINT64 y = ExpressionNumber(right.Value);
        switch (code) {
        case IFR_BITWISE_AND:
            return PushNumber(x & y);
        case IFR_BITWISE_OR:
            return PushNumber(x | y);
        case IFR_SHIFT_LEFT:
            return PushNumber(x << (y & kShiftMask));
        case IFR_SHIFT_RIGHT:
            return PushNumber(x >> (y & kShiftMask));
        case IFR_ADD:
            return PushNumber(x + y);
        case IFR_SUBTRACT:
            return PushNumber(x - y);
        case IFR_MULTIPLY:
            return PushNumber(x * y);
        default:
            if (y == 0) {
                return EFI_INVALID_PARAMETER;
            }
            return PushNumber(code == IFR_DIVIDE ? x / y : x % y);
        }
    }

    EFI_STATUS ApplyLogic(UINT8 code)
    {
        EXPRESSION_OPERAND right;
        EFI_STATUS status = Pop(right);
        if (EFI_ERROR(status) || right.Value.Type != EXPRESSION_BOOLEAN) {
            return EFI_ERROR(status) ? status : EFI_INVALID_PARAMETER;
        }
        if (code == IFR_NOT) {
            return PushBoolean(right.Value.Value.b == 0);
        }
        EXPRESSION_OPERAND left;
        status = Pop(left);
        if (EFI_ERROR(status) || left.Value.Type != EXPRESSION_BOOLEAN) {
            return EFI_ERROR(status) ? status : EFI_INVALID_PARAMETER;
        }
        const bool a = left.Value.Value.b != 0;
        const bool b = right.Value.Value.b != 0;
        return PushBoolean(code == IFR_AND ? a && b : a || b);
    }

    // The (match, result) pairs inside the MAP's scope are single opcodes; the first match
    // equal to the input gives the result.
    EFI_STATUS ApplyMap(const UINT8* map, const UINT8*& next)
    {
        EXPRESSION_OPERAND input;
        EFI_STATUS status = Pop(input);
        if (EFI_ERROR(status)) {
            return status;
        }
        const UINT8* behind = IfrSkipScope(map);
        if (behind == nullptr || behind > mEnd) {
            return EFI_INVALID_PARAMETER;
        }
        next = behind;
        const UINT8* closing = IfrScopeEnd(map);
        for (const UINT8* at = IfrNext(map); at < closing;) {
            const UINT8* result = IfrNext(at);
            if (result >= closing || IfrOpensScope(at) || IfrOpensScope(result)) {
                return EFI_INVALID_PARAMETER;
            }
            const UINT8* skip = nullptr;
            const size_t depth = mStack.size();
            status = Apply(at, skip);
            if (!EFI_ERROR(status)) {
                status = Push(input);
            }
            if (!EFI_ERROR(status)) {
                status = ApplyComparison(IFR_EQUAL);
            }
            if (EFI_ERROR(status) || mStack.size() != depth + 1) {
                return EFI_ERROR(status) ? status : EFI_INVALID_PARAMETER;
            }
            EXPRESSION_OPERAND equal;
            (void)Pop(equal);
            if (equal.Value.Value.b != 0) {
                return Apply(result, skip);
            }
            at = IfrNext(result);
        }
        return Push(EXPRESSION_OPERAND{});
    }

    EFI_STATUS Apply(const UINT8* op, const UINT8*& next)
    {
        next = IfrNext(op);
        const UINT8 code = IfrOpcode(op);
        switch (code) {
        case IFR_UINT8:
        case IFR_UINT16:
        case IFR_UINT32:
        case IFR_UINT64: {
            const size_t width = size_t(1) << (code - IFR_UINT8);
            if (IfrLength(op) < sizeof(IFR_OP_HEADER) + width) {
                return EFI_INVALID_PARAMETER;
            }
            EXPRESSION_OPERAND value;
            value.Value =
                MakeExpressionNumber(UINT8(code - IFR_UINT8), IfrReadUnsigned(op, sizeof(IFR_OP_HEADER), width));
            return Push(std::move(value));
        }
        case IFR_THIS: {
            EXPRESSION_OPERAND value;
            const EFI_STATUS status = ReadQuestionValue(mTables, mSource, mControl, value);
            return EFI_ERROR(status) ? status : Push(std::move(value));
        }
        case IFR_GET:
        case IFR_SET:
            return ApplyGetSet(op);
        case IFR_EQUAL:
        case IFR_NOT_EQUAL:
        case IFR_GREATER_THAN:
        case IFR_GREATER_EQUAL:
        case IFR_LESS_THAN:
        case IFR_LESS_EQUAL:
            return ApplyComparison(code);
        case IFR_AND:
        case IFR_OR:
        case IFR_NOT:
            return ApplyLogic(code);
        case IFR_BITWISE_AND:
        case IFR_BITWISE_OR:
        case IFR_SHIFT_LEFT:
        case IFR_SHIFT_RIGHT:
        case IFR_ADD:
        case IFR_SUBTRACT:
        case IFR_MULTIPLY:
        case IFR_DIVIDE:
        case IFR_MODULO:
            return ApplyArithmetic(code);
        case IFR_CONDITIONAL: {
            // The first operand chooses: the third when it is true, the second otherwise.
            EXPRESSION_OPERAND third;
            EXPRESSION_OPERAND second;
            EXPRESSION_OPERAND first;
            EFI_STATUS status = Pop(third);
            if (!EFI_ERROR(status)) {
                status = Pop(second);
            }
            if (!EFI_ERROR(status)) {
                status = Pop(first);
            }
            if (EFI_ERROR(status) || first.Value.Type != EXPRESSION_BOOLEAN) {
                return EFI_ERROR(status) ? status : EFI_INVALID_PARAMETER;
            }
            return Push(first.Value.Value.b != 0 ? std::move(third) : std::move(second));
        }
        case IFR_MAP:
            return ApplyMap(op, next);
        case IFR_UNDEFINED:
            return EFI_ABORTED;
        default:
            return EFI_SUCCESS; // other opcodes push nothing
        }
    }

    const CFormTables& mTables;
    CQuestionValueSource& mSource;
    const CONTROL_RECORD& mControl;
    const UINT8* mEnd = nullptr;
    std::vector<EXPRESSION_OPERAND> mStack;
};

// The question's value becomes the READ's result: its low bytes at the question's place.
void StoreQuestionValue(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control,
                        const EXPRESSION_OPERAND& value)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const size_t width = std::min<size_t>(GetQuestionWidth(opcode), kMaxStorageWidth);
    if (control.HiiHandle == 0 || width == 0 || (control.Flags & CONTROL_FLAG_NO_STORAGE) != 0 ||
        !IsNumeric(value.Value.Type)) {
        return;
    }
    const UINT64 number = ExpressionNumber(value.Value);
    UINT8 bytes[kMaxStorageWidth] = {};
    for (size_t i = 0; i < width; ++i) {
        bytes[i] = UINT8(number >> (8 * i));
    }
    // A failed write leaves the question as it was.
    (void)WriteIfChanged(source, control.VariableIndex, GetQuestionOffset(tables, control), width, bytes);
}

} // namespace

EXPRESSION_OPERAND EvaluateStorageExpression(const CFormTables& tables, CQuestionValueSource& source,
                                             const CONTROL_RECORD& control, const UINT8* scope)
{
    CStorageMachine machine(tables, source, control);
    return machine.Run(scope);
}

void RunStorageExpressions(const CFormTables& tables, CQuestionValueSource& source, const CONTROL_RECORD& control)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINT8* end = opcode == nullptr ? nullptr : tables.PackageEnd(opcode);
    if (end == nullptr || !IfrOpensScope(opcode)) {
        return;
    }
    const UINT8* behind = IfrSkipScope(opcode);
    if (behind == nullptr || behind > end) {
        return;
    }
    for (const UINT8* at = IfrNext(opcode); at < behind;) {
        const UINT8 code = IfrOpcode(at);
        if (code == IFR_READ) {
            const EXPRESSION_OPERAND value = EvaluateStorageExpression(tables, source, control, at);
            if (value.Value.Type != EXPRESSION_UNDEFINED) {
                StoreQuestionValue(tables, source, control, value);
            }
        } else if (code == IFR_WRITE) {
            (void)EvaluateStorageExpression(tables, source, control, at); // run for its SETs
        } else if (code == IFR_DEFAULT && IfrOpensScope(at) && IfrOpcode(IfrNext(at)) == IFR_VALUE) {
            (void)EvaluateStorageExpression(tables, source, control, IfrNext(at));
        }
        at = IfrOpensScope(at) ? IfrSkipScope(at) : IfrNext(at);
    }
}
