#include "engine/expressions/evaluator.h"

#include <cstring>

#include "engine/forms/ifr_package.h"

namespace {

constexpr UINT64 kAllOnes = ~UINT64(0);
constexpr UINT8 kFormatSigned = 1;
constexpr UINT8 kFormatHexLower = 2;
constexpr UINT8 kFormatHexUpper = 3;
constexpr UINT8 kFindCaseInsensitive = 1;
constexpr UINT8 kSpanNonMatching = 1;
constexpr size_t kRuleHeaderSize = 3;
constexpr size_t kQuestionRef3GuidForm = sizeof(IFR_QUESTION_REF3_OP);
constexpr size_t kQuestionRef3PathForm = 4;

// The opcode at offset, when it lies wholly inside the bytes.
bool OpcodeAt(std::span<const UINT8> code, size_t offset, std::span<const UINT8>& op)
{
    if (offset > code.size() || code.size() - offset < sizeof(IFR_OP_HEADER)) {
        return false;
    }
    const size_t length = code[offset + 1] & IFR_LENGTH_MASK;
    if (length < sizeof(IFR_OP_HEADER) || length > code.size() - offset) {
        return false;
    }
    op = code.subspan(offset, length);
    return true;
}

bool IsNumericLike(UINT8 type)
{
    return type <= EXPRESSION_DATE;
}
bool IsInteger(UINT8 type)
{
    return type <= EXPRESSION_UINT64;
}

bool IsEvaluatedCondition(UINT8 op)
{
    return op == IFR_SUPPRESS_IF || op == IFR_NO_SUBMIT_IF || op == IFR_INCONSISTENT_IF || op == IFR_GRAY_OUT_IF ||
           op == IFR_DISABLE_IF || op == IFR_VALUE;
}

void FoldUpper(std::u16string& text)
{
    for (CHAR16& c : text) {
        if (c >= u'a' && c <= u'z') {
            c = CHAR16(c - u'a' + u'A');
        }
    }
}

std::u16string FormatNumber(UINT64 number, UINT8 format)
{
    const char* digits = format == kFormatHexUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    const UINT64 base = (format == kFormatHexLower || format == kFormatHexUpper) ? 16 : 10;
    const bool negative = format == kFormatSigned && INT64(number) < 0;
    UINT64 magnitude = negative ? UINT64(0) - number : number;
    std::u16string text;
    do {
        text.insert(text.begin(), CHAR16(digits[magnitude % base]));
        magnitude /= base;
    } while (magnitude != 0);
    if (negative) {
        text.insert(text.begin(), u'-');
    }
    return text;
}

int DigitValue(CHAR16 c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

bool EqualsIgnoringCase(std::u16string text, std::u16string_view word)
{
    FoldUpper(text);
    std::u16string upper(word);
    FoldUpper(upper);
    return text == upper;
}

} // namespace

UINT64 ExpressionNumber(const EXPRESSION_VALUE& value)
{
    UINT64 number = 0;
    std::memcpy(&number, &value.Value, sizeof(number));
    return number;
}

EXPRESSION_VALUE MakeExpressionNumber(UINT8 type, UINT64 number)
{
    EXPRESSION_VALUE value{};
    value.Type = type;
    std::memcpy(&value.Value, &number, sizeof(number));
    return value;
}

EXPRESSION_VALUE MakeExpressionBoolean(bool truth)
{
    return MakeExpressionNumber(EXPRESSION_BOOLEAN, truth ? 1 : 0);
}

EXPRESSION_VALUE MakeExpressionString(EFI_STRING_ID id)
{
    return MakeExpressionNumber(EXPRESSION_STRING, id);
}

EXPRESSION_VALUE MakeExpressionUndefined()
{
    EXPRESSION_VALUE value{};
    value.Type = EXPRESSION_UNDEFINED;
    return value;
}

bool IsExpressionTrue(const EXPRESSION_VALUE& value)
{
    if (value.Type == EXPRESSION_BOOLEAN) {
        return value.Value.bytes[0] != 0;
    }
    return IsInteger(value.Type) && ExpressionNumber(value) != 0;
}

UINT64 GetConditionScopeLength(std::span<const UINT8> condition)
{
    std::span<const UINT8> op;
    if (!OpcodeAt(condition, 0, op) || !IsConditionOpcode(op[0])) {
        return 0;
    }
    size_t offset = op.size();
    INT64 depth = 0;
    do {
        std::span<const UINT8> next;
        if (!OpcodeAt(condition, offset, next)) {
            return 0;
        }
        if (next[0] == IFR_END) {
            --depth;
        }
        if ((next[1] & IFR_SCOPE_FLAG) != 0) {
            ++depth;
        }
        offset += next.size();
    } while (depth > 0);
    return offset;
}

EFI_STATUS CExpressionEvaluator::Evaluate(std::span<const UINT8> expression, EXPRESSION_OPERAND& result,
                                          UINT64& scopeLength)
{
    mStack.clear();
    result = EXPRESSION_OPERAND{};
    scopeLength = 0;
    std::span<const UINT8> condition;
    if (!OpcodeAt(expression, 0, condition)) {
        return EFI_INVALID_PARAMETER;
    }
    if (!IsEvaluatedCondition(condition[0])) {
        return EFI_SUCCESS;
    }
    mCheckOpcode =
        (condition[0] == IFR_NO_SUBMIT_IF || condition[0] == IFR_INCONSISTENT_IF) ? condition.data() : nullptr;

    size_t end = condition.size();
    EFI_STATUS status = Run(expression, condition.size(), end, 0);
    if (!EFI_ERROR(status)) {
        std::span<const UINT8> closing;
        if (OpcodeAt(expression, end, closing) && closing[0] == IFR_END) {
            end += closing.size();
        }
        if (mStack.empty()) {
            status = EFI_ACCESS_DENIED;
        } else if (mStack.size() > 1) {
            status = EFI_INVALID_PARAMETER;
        } else {
            result = std::move(mStack.back());
        }
    }
    scopeLength = end;
    mStack.clear();
    mCheckOpcode = nullptr;
    return status;
}

EFI_STATUS CExpressionEvaluator::Run(std::span<const UINT8> code, size_t offset, size_t& end, size_t ruleDepth)
{
    for (;;) {
        end = offset;
        std::span<const UINT8> op;
        if (!OpcodeAt(code, offset, op)) {
            return EFI_INVALID_PARAMETER;
        }
        bool handled = false;
        const EFI_STATUS status = Apply(op, ruleDepth, handled);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!handled) {
            return EFI_SUCCESS;
        }
        offset += op.size();
    }
}

EFI_STATUS CExpressionEvaluator::Push(EXPRESSION_OPERAND value)
{
    if (mStack.size() >= EXPRESSION_MAX_STACK) {
        return EFI_OUT_OF_RESOURCES;
    }
    mStack.push_back(std::move(value));
    return EFI_SUCCESS;
}

EFI_STATUS CExpressionEvaluator::Pop(EXPRESSION_OPERAND& value)
{
    if (mStack.empty()) {
        return EFI_ACCESS_DENIED;
    }
    value = std::move(mStack.back());
    mStack.pop_back();
    return EFI_SUCCESS;
}

EFI_STATUS CExpressionEvaluator::PopNumber(UINT64& number, EFI_STATUS wrongType)
{
    EXPRESSION_OPERAND value;
    const EFI_STATUS status = Pop(value);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (!IsInteger(value.Value.Type)) {
        return wrongType;
    }
    number = ExpressionNumber(value.Value);
    return EFI_SUCCESS;
}

EFI_STATUS CExpressionEvaluator::TextOf(const EXPRESSION_OPERAND& value, std::u16string& text)
{
    if (value.Value.Type != EXPRESSION_STRING) {
        return EFI_UNSUPPORTED;
    }
    if (value.HasText) {
        text = value.Text;
        return EFI_SUCCESS;
    }
    const EFI_STRING_ID id = value.Value.Value.string;
    if (id == 0 || id == EXPRESSION_NO_STRING || !mEnvironment.GetString(id, text)) {
        return EFI_NOT_FOUND;
    }
    return EFI_SUCCESS;
}

EFI_STATUS CExpressionEvaluator::PopText(std::u16string& text, EFI_STATUS wrongType)
{
    EXPRESSION_OPERAND value;
    EFI_STATUS status = Pop(value);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (value.Value.Type != EXPRESSION_STRING) {
        return wrongType;
    }
    return TextOf(value, text);
}

EFI_STATUS CExpressionEvaluator::PushText(std::u16string text)
{
    EXPRESSION_OPERAND value;
    value.Value = MakeExpressionString(EXPRESSION_NO_STRING);
    value.Text = std::move(text);
    value.HasText = true;
    return Push(std::move(value));
}

// 1, 0 or -1 in order; incomparable operands are an error and never an order.
EFI_STATUS CExpressionEvaluator::Compare(const EXPRESSION_OPERAND& left, const EXPRESSION_OPERAND& right, int& order)
{
    const UINT8 a = left.Value.Type;
    const UINT8 b = right.Value.Type;
    if (a >= EXPRESSION_UNDEFINED || b >= EXPRESSION_UNDEFINED) {
        return EFI_INVALID_PARAMETER;
    }
    if (a != EXPRESSION_STRING && b != EXPRESSION_STRING) {
        const UINT64 x = ExpressionNumber(left.Value);
        const UINT64 y = ExpressionNumber(right.Value);
        order = x == y ? 0 : (x > y ? 1 : -1);
        return EFI_SUCCESS;
    }
    if (a != EXPRESSION_STRING || b != EXPRESSION_STRING) {
        return EFI_INVALID_PARAMETER;
    }
    if (!left.HasText && !right.HasText && left.Value.Value.string == right.Value.Value.string &&
        left.Value.Value.string != 0) {
        order = 0;
        return EFI_SUCCESS;
    }
    std::u16string x;
    std::u16string y;
    if (EFI_ERROR(TextOf(left, x)) || EFI_ERROR(TextOf(right, y))) {
        return EFI_INVALID_PARAMETER;
    }
    const int c = x.compare(y);
    order = c == 0 ? 0 : (c > 0 ? 1 : -1);
    return EFI_SUCCESS;
}

EFI_STATUS CExpressionEvaluator::QuestionValue(EFI_QUESTION_ID id, EXPRESSION_OPERAND& value)
{
    value = EXPRESSION_OPERAND{};
    value.Value = MakeExpressionNumber(EXPRESSION_UINT64, 0);
    return mEnvironment.GetQuestionValue(id, mCheckOpcode, value);
}

EFI_STATUS CExpressionEvaluator::ApplyComparison(UINT8 op)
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
    status = Compare(left, right, order);
    if (EFI_ERROR(status)) {
        return status;
    }
    bool truth = false;
    switch (op) {
    case IFR_EQUAL:
        truth = order == 0;
        break;
    case IFR_NOT_EQUAL:
        truth = order != 0;
        break;
    case IFR_GREATER_THAN:
        truth = order > 0;
        break;
    case IFR_GREATER_EQUAL:
        truth = order >= 0;
        break;
    case IFR_LESS_THAN:
        truth = order < 0;
        break;
    default:
        truth = order <= 0;
        break;
    }
    EXPRESSION_OPERAND result;
    result.Value = MakeExpressionBoolean(truth);
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::ApplyArithmetic(UINT8 op)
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
    if (!IsNumericLike(left.Value.Type) || !IsNumericLike(right.Value.Type)) {
        return EFI_INVALID_PARAMETER;
    }
    const UINT64 x = ExpressionNumber(left.Value);
    const UINT64 y = ExpressionNumber(right.Value);
    UINT64 r = 0;
    switch (op) {
    case IFR_BITWISE_AND:
        r = x & y;
        break;
    case IFR_BITWISE_OR:
        r = x | y;
        break;
    case IFR_SHIFT_LEFT:
        r = x << (y % 64);
        break;
    case IFR_SHIFT_RIGHT:
        r = x >> (y % 64);
        break;
    case IFR_ADD:
        r = x + y;
        break;
    case IFR_SUBTRACT:
        r = x - y;
        break;
    case IFR_MULTIPLY:
        r = x * y;
        break;
    case IFR_DIVIDE:
    case IFR_MODULO:
        if (y == 0) {
            return EFI_INVALID_PARAMETER;
        }
        r = op == IFR_DIVIDE ? x / y : x % y;
        break;
    default:
        return EFI_UNSUPPORTED;
    }
    EXPRESSION_OPERAND result;
    result.Value = MakeExpressionNumber(EXPRESSION_UINT64, r);
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::ApplyQuestionRef3(std::span<const UINT8> op)
{
    UINT64 id = 0;
    EFI_STATUS status = PopNumber(id, EFI_NOT_FOUND);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (id > 0xFFFF) {
        return EFI_NOT_FOUND;
    }
    EXPRESSION_OPERAND value;
    if (op.size() < kQuestionRef3PathForm) {
        status = QuestionValue(EFI_QUESTION_ID(id), value);
        return EFI_ERROR(status) ? status : Push(std::move(value));
    }
    value.Value = MakeExpressionNumber(EXPRESSION_UINT64, 0);
    if (op.size() >= kQuestionRef3GuidForm) {
        const EFI_GUID formset = IfrReadGuid(op.data(), offsetof(IFR_QUESTION_REF3_OP, Guid));
        if (!(formset == EFI_GUID{}) &&
            !EFI_ERROR(mEnvironment.GetFormsetQuestionValue(formset, EFI_QUESTION_ID(id), value))) {
            return Push(std::move(value));
        }
    }
    const EFI_STRING_ID path = IfrReadU16(op.data(), offsetof(IFR_QUESTION_REF3_OP, DevicePath));
    std::u16string pathText;
    // A target that is absent gives no value, never one of an unrelated question.
    if (path == 0 || !mEnvironment.GetString(path, pathText) ||
        EFI_ERROR(mEnvironment.GetDevicePathQuestionValue(pathText, EFI_QUESTION_ID(id), value))) {
        EXPRESSION_OPERAND undefined;
        return Push(std::move(undefined));
    }
    return Push(std::move(value));
}

EFI_STATUS CExpressionEvaluator::ApplyRuleRef(UINT8 ruleId, size_t ruleDepth)
{
    const std::span<const UINT8> rule = mEnvironment.FindRule(ruleId);
    std::span<const UINT8> header;
    if (rule.empty() || !OpcodeAt(rule, 0, header) || header[0] != IFR_RULE || header.size() < kRuleHeaderSize) {
        EXPRESSION_OPERAND undefined;
        return Push(std::move(undefined));
    }
    if (ruleDepth >= EXPRESSION_MAX_RULE_DEPTH) {
        return EFI_INVALID_PARAMETER;
    }
    const size_t before = mStack.size();
    size_t end = 0;
    const EFI_STATUS status = Run(rule, header.size(), end, ruleDepth + 1);
    if (EFI_ERROR(status)) {
        return status;
    }
    return mStack.size() == before + 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS CExpressionEvaluator::ApplyToString(UINT8 format)
{
    EXPRESSION_OPERAND value;
    EFI_STATUS status = Pop(value);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (IsInteger(value.Value.Type)) {
        if (format > kFormatHexUpper) {
            return EFI_UNSUPPORTED;
        }
        return PushText(FormatNumber(ExpressionNumber(value.Value), format));
    }
    if (value.Value.Type == EXPRESSION_BOOLEAN) {
        return PushText(value.Value.Value.bytes[0] != 0 ? u"True" : u"False");
    }
    if (value.Value.Type == EXPRESSION_STRING) {
        return Push(std::move(value));
    }
    return EFI_UNSUPPORTED;
}

EFI_STATUS CExpressionEvaluator::ApplyToUint()
{
    EXPRESSION_OPERAND value;
    EFI_STATUS status = Pop(value);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (value.Value.Type >= EXPRESSION_UNDEFINED) {
        return EFI_UNSUPPORTED;
    }
    EXPRESSION_OPERAND result;
    if (value.Value.Type != EXPRESSION_STRING) {
        result.Value = value.Value;
        result.Value.Type = EXPRESSION_UINT64;
        return Push(std::move(result));
    }
    std::u16string text;
    status = TextOf(value, text);
    if (EFI_ERROR(status)) {
        return status;
    }
    FoldUpper(text);
    const size_t hex = text.find(u"0X");
    const UINT64 base = hex != std::u16string::npos ? 16 : 10;
    size_t at = hex != std::u16string::npos ? hex + 2 : 0;
    while (base == 10 && at < text.size() && (text[at] == u' ' || text[at] == u'\t')) {
        ++at;
    }
    UINT64 number = 0;
    for (; at < text.size(); ++at) {
        const int digit = DigitValue(text[at]);
        if (digit < 0 || UINT64(digit) >= base) {
            break;
        }
        if (number > (kAllOnes - UINT64(digit)) / base) {
            return EFI_BUFFER_TOO_SMALL; // more digits than 64 bits hold
        }
        number = number * base + UINT64(digit);
    }
    result.Value = MakeExpressionNumber(EXPRESSION_UINT64, number);
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::ApplyToBoolean()
{
    EXPRESSION_OPERAND value;
    EFI_STATUS status = Pop(value);
    if (EFI_ERROR(status)) {
        return status;
    }
    EXPRESSION_OPERAND result;
    if (IsNumericLike(value.Value.Type)) {
        result.Value = MakeExpressionBoolean(ExpressionNumber(value.Value) != 0);
    } else if (value.Value.Type == EXPRESSION_STRING) {
        std::u16string text;
        if (EFI_ERROR(TextOf(value, text))) {
            return EFI_INVALID_PARAMETER;
        }
        if (EqualsIgnoringCase(text, u"true")) {
            result.Value = MakeExpressionBoolean(true);
        } else if (EqualsIgnoringCase(text, u"false")) {
            result.Value = MakeExpressionBoolean(false);
        }
    }
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::PopNumberAndTexts(UINT64& number, std::u16string& upper, std::u16string& lower)
{
    EFI_STATUS status = PopNumber(number, EFI_UNSUPPORTED);
    if (!EFI_ERROR(status)) {
        status = PopText(upper, EFI_UNSUPPORTED);
    }
    if (!EFI_ERROR(status)) {
        status = PopText(lower, EFI_UNSUPPORTED);
    }
    return status;
}

EFI_STATUS CExpressionEvaluator::ApplyFind(UINT8 format)
{
    if (format > kFindCaseInsensitive) {
        return EFI_UNSUPPORTED;
    }
    UINT64 start = 0;
    std::u16string pattern;
    std::u16string text;
    if (const EFI_STATUS status = PopNumberAndTexts(start, pattern, text); EFI_ERROR(status)) {
        return status;
    }
    if (format == kFindCaseInsensitive) {
        FoldUpper(pattern);
        FoldUpper(text);
    }
    UINT64 found = kAllOnes;
    if (start < text.size()) {
        const size_t at = text.find(pattern, size_t(start));
        if (at != std::u16string::npos) {
            found = at;
        }
    }
    EXPRESSION_OPERAND result;
    result.Value = MakeExpressionNumber(EXPRESSION_UINT64, found);
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::ApplyMid()
{
    UINT64 length = 0;
    UINT64 start = 0;
    EFI_STATUS status = PopNumber(length, EFI_UNSUPPORTED);
    if (!EFI_ERROR(status)) {
        status = PopNumber(start, EFI_UNSUPPORTED);
    }
    std::u16string text;
    if (!EFI_ERROR(status)) {
        status = PopText(text, EFI_UNSUPPORTED);
    }
    if (EFI_ERROR(status)) {
        return status;
    }
    std::u16string part;
    if (length != 0 && start < text.size()) {
        part = text.substr(size_t(start), size_t(length < text.size() ? length : text.size()));
    }
    return PushText(std::move(part));
}

EFI_STATUS CExpressionEvaluator::ApplyToken()
{
    UINT64 index = 0;
    std::u16string delimiter;
    std::u16string text;
    if (const EFI_STATUS status = PopNumberAndTexts(index, delimiter, text); EFI_ERROR(status)) {
        return status;
    }
    size_t at = 0;
    for (UINT64 skipped = 0; skipped < index; ++skipped) {
        const size_t next = delimiter.empty() ? std::u16string::npos : text.find(delimiter, at);
        if (next == std::u16string::npos) {
            return PushText(std::u16string());
        }
        at = next + delimiter.size();
    }
    const size_t next = delimiter.empty() ? std::u16string::npos : text.find(delimiter, at);
    return PushText(text.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at));
}

EFI_STATUS CExpressionEvaluator::ApplySpan(UINT8 flags)
{
    UINT64 start = 0;
    std::u16string charset;
    std::u16string text;
    if (const EFI_STATUS status = PopNumberAndTexts(start, charset, text); EFI_ERROR(status)) {
        return status;
    }
    if (text.empty() || start >= text.size()) {
        return EFI_UNSUPPORTED;
    }
    UINT64 found = text.size();
    for (size_t i = size_t(start); i < text.size(); ++i) {
        bool inside = false;
        for (size_t pair = 0; pair + 1 < charset.size(); pair += 2) {
            inside = inside || (text[i] >= charset[pair] && text[i] <= charset[pair + 1]);
        }
        if (inside != ((flags & kSpanNonMatching) != 0)) {
            found = i;
            break;
        }
    }
    EXPRESSION_OPERAND result;
    result.Value = MakeExpressionNumber(EXPRESSION_UINT64, found);
    return Push(std::move(result));
}

EFI_STATUS CExpressionEvaluator::Apply(std::span<const UINT8> op, size_t ruleDepth, bool& handled)
{
    handled = true;
    const UINT8* code = op.data();
    EXPRESSION_OPERAND result;
    EXPRESSION_OPERAND a;
    EXPRESSION_OPERAND b;
    EXPRESSION_OPERAND c;
    EFI_STATUS status = EFI_SUCCESS;
    switch (op[0]) {
    case IFR_EQ_ID_VAL: {
        status = QuestionValue(IfrReadU16(code, offsetof(IFR_EQ_ID_VAL_OP, QuestionId)), a);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (a.Value.Type == EXPRESSION_STRING) {
            return EFI_INVALID_PARAMETER;
        }
        b.Value = MakeExpressionNumber(EXPRESSION_UINT16, IfrReadU16(code, offsetof(IFR_EQ_ID_VAL_OP, Value)));
        int order = 0;
        status = Compare(a, b, order);
        if (EFI_ERROR(status)) {
            return status;
        }
        result.Value = MakeExpressionBoolean(order == 0);
        return Push(std::move(result));
    }
    case IFR_EQ_ID_ID: {
        status = QuestionValue(IfrReadU16(code, offsetof(IFR_EQ_ID_ID_OP, QuestionId1)), a);
        if (!EFI_ERROR(status)) {
            status = QuestionValue(IfrReadU16(code, offsetof(IFR_EQ_ID_ID_OP, QuestionId2)), b);
        }
        int order = 0;
        if (!EFI_ERROR(status)) {
            status = Compare(a, b, order);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        result.Value = MakeExpressionBoolean(order == 0);
        return Push(std::move(result));
    }
    case IFR_EQ_ID_VAL_LIST: {
        status = QuestionValue(IfrReadU16(code, offsetof(IFR_EQ_ID_VAL_LIST_OP, QuestionId)), a);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!IsNumericLike(a.Value.Type)) {
            return EFI_INVALID_PARAMETER;
        }
        const UINT16 count = IfrReadU16(code, offsetof(IFR_EQ_ID_VAL_LIST_OP, ListLength));
        bool found = false;
        for (size_t i = 0; i < count && !found; ++i) {
            const size_t at = sizeof(IFR_EQ_ID_VAL_LIST_OP) + i * sizeof(UINT16);
            if (at + sizeof(UINT16) > op.size()) {
                return EFI_INVALID_PARAMETER;
            }
            found = ExpressionNumber(a.Value) == IfrReadU16(code, at);
        }
        result.Value = MakeExpressionBoolean(found);
        return Push(std::move(result));
    }
    case IFR_AND:
    case IFR_OR:
        status = Pop(b);
        if (!EFI_ERROR(status)) {
            status = Pop(a);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        if (a.Value.Type != EXPRESSION_BOOLEAN || b.Value.Type != EXPRESSION_BOOLEAN) {
            return EFI_INVALID_PARAMETER;
        }
        result.Value = MakeExpressionBoolean(op[0] == IFR_AND ? (a.Value.Value.b && b.Value.Value.b)
                                                              : (a.Value.Value.b || b.Value.Value.b));
        return Push(std::move(result));
    case IFR_NOT:
        status = Pop(a);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (a.Value.Type != EXPRESSION_BOOLEAN) {
            return EFI_INVALID_PARAMETER;
        }
        result.Value = MakeExpressionBoolean(a.Value.Value.b == 0);
        return Push(std::move(result));
    case IFR_TO_LOWER:
    case IFR_TO_UPPER: {
        std::u16string text;
        status = PopText(text, EFI_UNSUPPORTED);
        if (!EFI_ERROR(status)) {
            status = op[0] == IFR_TO_LOWER ? mEnvironment.ToLower(text) : mEnvironment.ToUpper(text);
        }
        return EFI_ERROR(status) ? status : PushText(std::move(text));
    }
    case IFR_VERSION:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT16, EXPRESSION_BROWSER_VERSION);
        return Push(std::move(result));
    case IFR_MATCH: {
        std::u16string text;
        std::u16string pattern;
        status = PopText(text, EFI_UNSUPPORTED);
        if (!EFI_ERROR(status)) {
            status = PopText(pattern, EFI_UNSUPPORTED);
        }
        bool matched = false;
        if (!EFI_ERROR(status)) {
            status = mEnvironment.MetaiMatch(text, pattern, matched);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        result.Value = MakeExpressionBoolean(matched);
        return Push(std::move(result));
    }
    case IFR_EQUAL:
    case IFR_NOT_EQUAL:
    case IFR_GREATER_THAN:
    case IFR_GREATER_EQUAL:
    case IFR_LESS_THAN:
    case IFR_LESS_EQUAL:
        return ApplyComparison(op[0]);
    case IFR_BITWISE_AND:
    case IFR_BITWISE_OR:
    case IFR_SHIFT_LEFT:
    case IFR_SHIFT_RIGHT:
    case IFR_ADD:
    case IFR_SUBTRACT:
    case IFR_MULTIPLY:
    case IFR_DIVIDE:
    case IFR_MODULO:
        return ApplyArithmetic(op[0]);
    case IFR_BITWISE_NOT:
        status = Pop(a);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!IsNumericLike(a.Value.Type)) {
            return EFI_INVALID_PARAMETER;
        }
        result.Value = MakeExpressionNumber(EXPRESSION_UINT64, ~ExpressionNumber(a.Value));
        return Push(std::move(result));
    case IFR_RULE_REF:
        return ApplyRuleRef(IfrReadU8(code, 2), ruleDepth);
    case IFR_QUESTION_REF1:
        status = QuestionValue(IfrReadU16(code, 2), result);
        return EFI_ERROR(status) ? status : Push(std::move(result));
    case IFR_QUESTION_REF2: {
        UINT64 id = 0;
        status = PopNumber(id, EFI_NOT_FOUND);
        if (!EFI_ERROR(status) && id > 0xFFFF) {
            status = EFI_NOT_FOUND;
        }
        if (!EFI_ERROR(status)) {
            status = QuestionValue(EFI_QUESTION_ID(id), result);
        }
        return EFI_ERROR(status) ? status : Push(std::move(result));
    }
    case IFR_UINT8:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT8, IfrReadU8(code, 2));
        return Push(std::move(result));
    case IFR_UINT16:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT16, IfrReadU16(code, 2));
        return Push(std::move(result));
    case IFR_UINT32:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT32, IfrReadU32(code, 2));
        return Push(std::move(result));
    case IFR_UINT64:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT64, IfrReadU64(code, 2));
        return Push(std::move(result));
    case IFR_TRUE:
    case IFR_FALSE:
        result.Value = MakeExpressionBoolean(op[0] == IFR_TRUE);
        return Push(std::move(result));
    case IFR_TO_UINT:
        return ApplyToUint();
    case IFR_TO_STRING:
        return ApplyToString(IfrReadU8(code, 2));
    case IFR_TO_BOOLEAN:
        return ApplyToBoolean();
    case IFR_MID:
        return ApplyMid();
    case IFR_FIND:
        return ApplyFind(IfrReadU8(code, 2));
    case IFR_TOKEN:
        return ApplyToken();
    case IFR_STRING_REF1:
        result.Value = MakeExpressionString(IfrReadU16(code, 2));
        return Push(std::move(result));
    case IFR_STRING_REF2: {
        UINT64 id = 0;
        status = PopNumber(id, EFI_NOT_FOUND);
        if (!EFI_ERROR(status) && id > 0xFFFF) {
            status = EFI_NOT_FOUND;
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        std::u16string text;
        if (id != 0 && mEnvironment.GetString(EFI_STRING_ID(id), text)) {
            result.Value = MakeExpressionString(EFI_STRING_ID(id));
            return Push(std::move(result));
        }
        return PushText(std::u16string());
    }
    case IFR_CONDITIONAL:
        status = Pop(c);
        if (!EFI_ERROR(status)) {
            status = Pop(b);
        }
        if (!EFI_ERROR(status)) {
            status = Pop(a);
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        if (a.Value.Type != EXPRESSION_BOOLEAN) {
            return EFI_INVALID_PARAMETER;
        }
        return Push(a.Value.Value.b ? std::move(c) : std::move(b));
    case IFR_QUESTION_REF3:
        return ApplyQuestionRef3(op);
    case IFR_ZERO:
    case IFR_ONE:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT8, op[0] == IFR_ONE ? 1 : 0);
        return Push(std::move(result));
    case IFR_ONES:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT64, kAllOnes);
        return Push(std::move(result));
    case IFR_UNDEFINED:
        return Push(std::move(result));
    case IFR_LENGTH: {
        std::u16string text;
        status = PopText(text, EFI_INVALID_PARAMETER);
        if (EFI_ERROR(status)) {
            return EFI_INVALID_PARAMETER;
        }
        result.Value = MakeExpressionNumber(EXPRESSION_UINT64, text.size());
        return Push(std::move(result));
    }
    case IFR_DUP:
        status = Pop(a);
        if (EFI_ERROR(status)) {
            return status;
        }
        status = Push(a);
        return EFI_ERROR(status) ? status : Push(std::move(a));
    case IFR_THIS:
        result.Value = MakeExpressionNumber(EXPRESSION_UINT64, 0);
        status = mEnvironment.GetThisValue(mCheckOpcode, result);
        return EFI_ERROR(status) ? status : Push(std::move(result));
    case IFR_SPAN:
        return ApplySpan(IfrReadU8(code, 2));
    case IFR_CATENATE: {
        std::u16string right;
        std::u16string left;
        status = PopText(right, EFI_UNSUPPORTED);
        if (!EFI_ERROR(status)) {
            status = PopText(left, EFI_UNSUPPORTED);
        }
        return EFI_ERROR(status) ? status : PushText(left + right);
    }
    default:
        handled = false;
        return EFI_SUCCESS;
    }
}
