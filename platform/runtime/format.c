// The formatting functions of the C library: snprintf and its relatives. The libraries only
// format diagnostics with them, and stream output goes nowhere on the firmware.
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

struct OUTPUT {
    char* Buffer;
    size_t Capacity; // including the terminator
    size_t Length;   // as if the buffer were unbounded
};

static void Put(struct OUTPUT* out, char c)
{
    if (out->Length + 1 < out->Capacity) {
        out->Buffer[out->Length] = c;
    }
    ++out->Length;
}

static void PutRepeated(struct OUTPUT* out, char c, int count)
{
    for (int i = 0; i < count; ++i) {
        Put(out, c);
    }
}

struct SPEC {
    int LeftAlign;
    int ZeroPad;
    int Plus;
    int Space;
    int Alternate;
    int Width;
    int Precision; // -1: none
};

static void PutField(struct OUTPUT* out, const struct SPEC* spec, const char* prefix, const char* digits, int length)
{
    int prefixLength = 0;
    while (prefix[prefixLength] != '\0') {
        ++prefixLength;
    }
    int zeros = spec->Precision > length ? spec->Precision - length : 0;
    int total = prefixLength + zeros + length;
    int padding = spec->Width > total ? spec->Width - total : 0;
    if (spec->ZeroPad && !spec->LeftAlign && spec->Precision < 0) {
        zeros += padding;
        padding = 0;
    }
    if (!spec->LeftAlign) {
        PutRepeated(out, ' ', padding);
    }
    for (int i = 0; i < prefixLength; ++i) {
        Put(out, prefix[i]);
    }
    PutRepeated(out, '0', zeros);
    for (int i = 0; i < length; ++i) {
        Put(out, digits[i]);
    }
    if (spec->LeftAlign) {
        PutRepeated(out, ' ', padding);
    }
}

static int FormatUnsigned(char* digits, uint64_t value, unsigned base, int upper)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[24];
    int length = 0;
    do {
        reversed[length++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < length; ++i) {
        digits[i] = reversed[length - 1 - i];
    }
    return length;
}

static void PutDouble(struct OUTPUT* out, const struct SPEC* spec, double value)
{
    char digits[64];
    int length = 0;
    const char* prefix = spec->Plus ? "+" : spec->Space ? " " : "";
    if (value != value) {
        PutField(out, spec, "", "nan", 3);
        return;
    }
    if (value < 0) {
        prefix = "-";
        value = -value;
    }
    if (value > 1e18) {
        PutField(out, spec, prefix, "inf", 3);
        return;
    }
    int precision = spec->Precision < 0 ? 6 : spec->Precision > 17 ? 17 : spec->Precision;
    double rounding = 0.5;
    for (int i = 0; i < precision; ++i) {
        rounding /= 10.0;
    }
    value += rounding;
    uint64_t whole = (uint64_t)value;
    double fraction = value - (double)whole;
    length = FormatUnsigned(digits, whole, 10, 0);
    if (precision > 0 || spec->Alternate) {
        digits[length++] = '.';
    }
    for (int i = 0; i < precision; ++i) {
        fraction *= 10.0;
        int digit = (int)fraction;
        digits[length++] = (char)('0' + digit);
        fraction -= digit;
    }
    struct SPEC plain = *spec;
    plain.Precision = -1;
    PutField(out, &plain, prefix, digits, length);
}

int vsnprintf(char* buffer, size_t capacity, const char* format, va_list arguments)
{
    struct OUTPUT out = {buffer, capacity, 0};
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            Put(&out, *p);
            continue;
        }
        struct SPEC spec = {0, 0, 0, 0, 0, 0, -1};
        for (;; ++p) {
            char f = p[1];
            if (f == '-') {
                spec.LeftAlign = 1;
            } else if (f == '0') {
                spec.ZeroPad = 1;
            } else if (f == '+') {
                spec.Plus = 1;
            } else if (f == ' ') {
                spec.Space = 1;
            } else if (f == '#') {
                spec.Alternate = 1;
            } else {
                break;
            }
        }
        ++p;
        if (*p == '*') {
            spec.Width = va_arg(arguments, int);
            if (spec.Width < 0) {
                spec.LeftAlign = 1;
                spec.Width = -spec.Width;
            }
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p) {
                spec.Width = spec.Width * 10 + (*p - '0');
            }
        }
        if (*p == '.') {
            ++p;
            spec.Precision = 0;
            if (*p == '*') {
                spec.Precision = va_arg(arguments, int);
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p) {
                    spec.Precision = spec.Precision * 10 + (*p - '0');
                }
            }
        }
        int size = 0; // 0 int, 1 long, 2 long long/size_t/ptrdiff_t/intmax_t, -1 short, -2 char
        for (;; ++p) {
            if (*p == 'l') {
                ++size;
            } else if (*p == 'h') {
                --size;
            } else if (*p == 'z' || *p == 't' || *p == 'j') {
                size = 2;
            } else {
                break;
            }
        }
        char digits[32];
        switch (*p) {
        case 'd':
        case 'i': {
            int64_t value = size >= 1 ? va_arg(arguments, int64_t) : va_arg(arguments, int);
            if (size == -1) {
                value = (short)value;
            } else if (size <= -2) {
                value = (signed char)value;
            }
            const char* prefix = value < 0 ? "-" : spec.Plus ? "+" : spec.Space ? " " : "";
            uint64_t magnitude = value < 0 ? (uint64_t)0 - (uint64_t)value : (uint64_t)value;
            PutField(&out, &spec, prefix, digits, FormatUnsigned(digits, magnitude, 10, 0));
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            uint64_t value = size >= 1 ? va_arg(arguments, uint64_t) : va_arg(arguments, unsigned);
            if (size == -1) {
                value = (unsigned short)value;
            } else if (size <= -2) {
                value = (unsigned char)value;
            }
            unsigned base = *p == 'u' ? 10 : *p == 'o' ? 8 : 16;
            const char* prefix = spec.Alternate && value != 0 && base == 16 ? (*p == 'X' ? "0X" : "0x") : "";
            PutField(&out, &spec, prefix, digits, FormatUnsigned(digits, value, base, *p == 'X'));
            break;
        }
        case 'p': {
            uintptr_t value = (uintptr_t)va_arg(arguments, void*);
            PutField(&out, &spec, "0x", digits, FormatUnsigned(digits, value, 16, 0));
            break;
        }
        case 'c':
            digits[0] = (char)va_arg(arguments, int);
            spec.Precision = -1;
            PutField(&out, &spec, "", digits, 1);
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            if (text == NULL) {
                text = "(null)";
            }
            int length = 0;
            while (text[length] != '\0' && (spec.Precision < 0 || length < spec.Precision)) {
                ++length;
            }
            spec.Precision = -1;
            spec.ZeroPad = 0;
            PutField(&out, &spec, "", text, length);
            break;
        }
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'e':
        case 'E':
            PutDouble(&out, &spec, va_arg(arguments, double));
            break;
        case '%':
            Put(&out, '%');
            break;
        case '\0':
            --p; // a lone '%' at the end
            break;
        default:
            Put(&out, '%');
            Put(&out, *p);
            break;
        }
    }
    if (capacity > 0) {
        buffer[out.Length < capacity ? out.Length : capacity - 1] = '\0';
    }
    return (int)out.Length;
}

int snprintf(char* buffer, size_t capacity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, capacity, format, arguments);
    va_end(arguments);
    return length;
}

// The unbounded form is bounded here to what a diagnostic needs; the libraries format short
// messages into fixed buffers with it.
#define SPRINTF_BOUND 4096

int sprintf(char* buffer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, SPRINTF_BOUND, format, arguments);
    va_end(arguments);
    return length;
}

_Noreturn void RuntimeTrapC(const char* reason);

int __vsnprintf_chk(char* buffer, size_t capacity, int flag, size_t bufferSize, const char* format, va_list arguments)
{
    (void)flag;
    if (capacity > bufferSize) {
        RuntimeTrapC("snprintf past the end of its buffer");
    }
    return vsnprintf(buffer, capacity, format, arguments);
}

int __snprintf_chk(char* buffer, size_t capacity, int flag, size_t bufferSize, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = __vsnprintf_chk(buffer, capacity, flag, bufferSize, format, arguments);
    va_end(arguments);
    return length;
}

int __sprintf_chk(char* buffer, int flag, size_t bufferSize, const char* format, ...)
{
    (void)flag;
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(buffer, bufferSize, format, arguments);
    va_end(arguments);
    if ((size_t)length >= bufferSize) {
        RuntimeTrapC("sprintf past the end of its buffer");
    }
    return length;
}
