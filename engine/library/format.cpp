#include "engine/library/format.h"

#include "engine/library/wide_string.h"

namespace {

constexpr UINTN STATUS_CODE_MASK = ~(UINTN(0x7) << 61);
constexpr UINTN STATUS_BIT_61 = UINTN(1) << 61;
constexpr UINTN STATUS_BIT_62 = UINTN(1) << 62;
// Enough for a 64-bit value in any base we print, with its sign.
constexpr UINTN DIGIT_BUFFER_CHARS = 24;

const CHAR8* const ERROR_NAMES[] = {
    nullptr,
    "EFI_LOAD_ERROR",
    "EFI_INVALID_PARAMETER",
    "EFI_UNSUPPORTED",
    "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",
    "EFI_NOT_READY",
    "EFI_DEVICE_ERROR",
    "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",
    "EFI_VOLUME_CORRUPTED",
    "EFI_VOLUME_FULL",
    "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",
    "EFI_NOT_FOUND",
    "EFI_ACCESS_DENIED",
    "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",
    "EFI_TIMEOUT",
    "EFI_NOT_STARTED",
    "EFI_ALREADY_STARTED",
    "EFI_ABORTED",
    "EFI_ICMP_ERROR",
    "EFI_TFTP_ERROR",
    "EFI_PROTOCOL_ERROR",
    "EFI_INCOMPATIBLE_VERSION",
    "EFI_SECURITY_VIOLATION",
    "EFI_CRC_ERROR",
    "EFI_END_OF_MEDIA",
    "EFI_UNDEFINED_29",
    "EFI_UNDEFINED_30",
};
const CHAR8* const ERROR_NAMES_BIT_61[] = {"EFI_INTERRUPT_PENDING", "EFI_REQUEST_UNLOAD_IMAGE",
                                           "EFI_NOT_AVAILABLE_YET"};
const CHAR8* const ERROR_NAMES_BIT_62[] = {nullptr, "EFI_DBE_EOF", "EFI_DBE_BOF"};
const CHAR8* const WARNING_NAMES[] = {nullptr, "EFI_WARN_UNKNOWN_GLYPH", "EFI_WARN_DELETE_FAILURE",
                                      "EFI_WARN_WRITE_FAILURE", "EFI_WARN_BUFFER_TOO_SMALL"};
const CHAR8* const WARNING_NAMES_BIT_61[] = {"EFI_WARN_INTERRUPT_SOURCE_PENDING", "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"};

template <size_t N>
const CHAR8* NameIn(const CHAR8* const (&names)[N], UINTN code)
{
    return code < N ? names[code] : nullptr;
}

// Writes characters while there is room, always leaving one for the terminator.
class COutput {
public:
    COutput(CHAR16* buffer, UINTN size) : mBuffer(buffer), mSize(size) {}

    void Put(CHAR16 c)
    {
        if (mSize != 0 && mCount + 1 >= mSize) {
            return;
        }
        mBuffer[mCount++] = c;
    }
    void PutAscii(const CHAR8* text)
    {
        for (; text != nullptr && *text != 0; ++text) {
            Put(CHAR16(UINT8(*text)));
        }
    }
    void PutWide(const CHAR16* text)
    {
        for (; text != nullptr && *text != 0; ++text) {
            Put(*text);
        }
    }
    INTN Finish()
    {
        mBuffer[mCount] = 0;
        return INTN(mCount);
    }

private:
    CHAR16* mBuffer;
    UINTN mSize;
    UINTN mCount = 0;
};

// Digits least significant first into reversed; returns their count. A negative value in
// base 10 gets its '-' last (it comes first once reversed).
UINTN FormatDigits(INT64 value, CHAR16* reversed, UINTN base, bool is64Bit, bool upper)
{
    const CHAR16* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    if (value == 0) {
        reversed[0] = u'0';
        return 1;
    }
    bool negative = false;
    UINT64 magnitude = 0;
    if (base == 10 && value < 0) {
        negative = true;
        magnitude = UINT64(0) - UINT64(value);
    } else {
        magnitude = is64Bit ? UINT64(value) : UINT64(UINT32(value));
    }
    UINTN count = 0;
    while (magnitude != 0) {
        reversed[count++] = digits[magnitude % base];
        magnitude /= base;
    }
    if (negative) {
        reversed[count++] = u'-';
    }
    return count;
}

void PutNumber(COutput& out, INT64 value, UINTN base, bool is64Bit, bool upper, INT32 width, bool zeroPad)
{
    CHAR16 reversed[DIGIT_BUFFER_CHARS];
    UINTN count = FormatDigits(value, reversed, base, is64Bit, upper);
    INT32 padding = width > INT32(count) ? width - INT32(count) : 0;
    if (zeroPad && count > 0 && reversed[count - 1] == u'-') {
        out.Put(u'-');
        --count;
    }
    for (; padding > 0; --padding) {
        out.Put(zeroPad ? u'0' : u' ');
    }
    while (count > 0) {
        out.Put(reversed[--count]);
    }
}

void PutGuid(COutput& out, const EFI_GUID* guid, bool upper)
{
    if (guid == nullptr) {
        return;
    }
    PutNumber(out, guid->Data1, 16, false, upper, 8, true);
    out.Put(u'-');
    PutNumber(out, guid->Data2, 16, false, upper, 4, true);
    out.Put(u'-');
    PutNumber(out, guid->Data3, 16, false, upper, 4, true);
    out.Put(u'-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            out.Put(u'-');
        }
        PutNumber(out, guid->Data4[i], 16, false, upper, 2, true);
    }
}

void PutStatus(COutput& out, EFI_STATUS status)
{
    const CHAR8* name = StatusName(status);
    if (name != nullptr) {
        out.PutAscii(name);
        return;
    }
    out.PutAscii("Status Code(");
    PutNumber(out, INT64(UINT32(status)), 16, false, true, 0, false);
    out.Put(u')');
}

} // namespace

const CHAR8* StatusName(EFI_STATUS status)
{
    if (status == EFI_SUCCESS) {
        return "EFI_SUCCESS";
    }
    const UINTN code = status & STATUS_CODE_MASK;
    if (EFI_ERROR(status)) {
        if ((status & STATUS_BIT_61) != 0) {
            return NameIn(ERROR_NAMES_BIT_61, code);
        }
        if ((status & STATUS_BIT_62) != 0) {
            return NameIn(ERROR_NAMES_BIT_62, code);
        }
        return NameIn(ERROR_NAMES, code);
    }
    if ((status & STATUS_BIT_61) != 0) {
        return NameIn(WARNING_NAMES_BIT_61, code);
    }
    return NameIn(WARNING_NAMES, code);
}

INT32 ParseWideDecimal(const CHAR16* text, UINTN* consumed)
{
    UINTN at = 0;
    while (text[at] == u' ' || text[at] == u'\t') {
        ++at;
    }
    bool negative = false;
    if (text[at] == u'-' || text[at] == u'+') {
        negative = text[at] == u'-';
        ++at;
    }
    constexpr INT64 LIMIT = 0x80000000LL;
    INT64 value = 0;
    while (text[at] >= u'0' && text[at] <= u'9') {
        if (value <= LIMIT) {
            value = value * 10 + (text[at] - u'0');
        }
        ++at;
    }
    if (consumed != nullptr) {
        *consumed = at;
    }
    if (negative) {
        return value >= LIMIT ? INT32(-LIMIT) : INT32(-value);
    }
    return value >= LIMIT ? INT32(LIMIT - 1) : INT32(value);
}

INTN FormatWide(CHAR16* buffer, UINTN size, const CHAR16* format, va_list arguments)
{
    if (buffer == nullptr || format == nullptr) {
        return -1;
    }
    COutput out(buffer, size);
    if (size == 1) {
        return out.Finish();
    }
    for (const CHAR16* at = format; *at != 0; ++at) {
        if (*at != u'%') {
            out.Put(*at);
            continue;
        }
        ++at;
        if (*at == 0) {
            break;
        }
        if (*at == u'%') {
            out.Put(u'%');
            continue;
        }
        bool zeroPad = false;
        if (*at == u'0') {
            zeroPad = true;
            ++at;
        }
        INT32 width = 0;
        if (*at == u'*') {
            width = va_arg(arguments, int);
            ++at;
        } else if (*at >= u'1' && *at <= u'9') {
            UINTN consumed = 0;
            width = ParseWideDecimal(at, &consumed);
            at += consumed;
        }
        bool is64Bit = false;
        if (*at == u'l') {
            is64Bit = true;
            ++at;
        }
        switch (*at) {
        case u's':
            out.PutWide(va_arg(arguments, const CHAR16*));
            break;
        case u'S':
        case u'a':
            out.PutAscii(va_arg(arguments, const CHAR8*));
            break;
        case u'c':
            out.Put(CHAR16(va_arg(arguments, int)));
            break;
        case u'g':
        case u'G':
            PutGuid(out, va_arg(arguments, const EFI_GUID*), *at == u'G');
            break;
        case u'r':
            PutStatus(out, va_arg(arguments, EFI_STATUS));
            break;
        case u'd':
        case u'i': {
            const INT64 value = is64Bit ? va_arg(arguments, INT64) : INT64(va_arg(arguments, INT32));
            PutNumber(out, value, 10, is64Bit, false, width, zeroPad);
            break;
        }
        case u'x':
        case u'X': {
            const INT64 value = is64Bit ? INT64(va_arg(arguments, UINT64)) : INT64(va_arg(arguments, UINT32));
            PutNumber(out, value, 16, is64Bit, *at == u'X', width, zeroPad);
            break;
        }
        case 0:
            return out.Finish();
        default:
            out.Put(*at);
            break;
        }
    }
    return out.Finish();
}

INTN SPrintWide(CHAR16* buffer, UINTN size, const CHAR16* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const INTN count = FormatWide(buffer, size, format, arguments);
    va_end(arguments);
    return count;
}

INTN SPrintWideNoLimit(CHAR16* buffer, const CHAR16* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const INTN count = FormatWide(buffer, 0, format, arguments);
    va_end(arguments);
    return count;
}
