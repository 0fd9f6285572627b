#include "update/net/net_debug_trace.h"

#include <cstring>

#include "efi_globals.h"
#include "uefi/protocols/status_code.h"

namespace {

constexpr UINT16 STRING_DATA_HEADER_SIZE = 20;
constexpr UINT16 STRING_DATA_SIZE = 20;

// Appends to a fixed buffer, keeping room for the terminator; counts what did not fit.
class CTraceWriter {
public:
    explicit CTraceWriter(std::span<char> buffer) : mBuffer(buffer) {}

    void Put(char c)
    {
        if (mLength + 1 < mBuffer.size()) {
            mBuffer[mLength++] = c;
        } else {
            mOverflow = true;
        }
    }
    void Put(const char* text)
    {
        for (; *text != 0; ++text) {
            Put(*text);
        }
    }
    void PutField(const char* digits, size_t count, size_t width, char pad)
    {
        for (size_t i = count; i < width; ++i) {
            Put(pad);
        }
        for (size_t i = 0; i < count; ++i) {
            Put(digits[i]);
        }
    }
    size_t Finish()
    {
        if (mBuffer.empty()) {
            return 0;
        }
        if (mOverflow && mBuffer.size() >= NET_TRACE_BUFFER_SIZE) {
            std::memcpy(mBuffer.data() + NET_TRACE_OVERFLOW_AT, NET_TRACE_OVERFLOW_TEXT,
                        sizeof(NET_TRACE_OVERFLOW_TEXT));
            mLength = NET_TRACE_OVERFLOW_AT + sizeof(NET_TRACE_OVERFLOW_TEXT) - 1;
        }
        mBuffer[mLength] = 0;
        return mLength;
    }
    bool Overflowed() const { return mOverflow; }

private:
    std::span<char> mBuffer;
    size_t mLength = 0;
    bool mOverflow = false;
};

const char* StatusName(EFI_STATUS status)
{
    struct STATUS_NAME {
        EFI_STATUS Status;
        const char* Name;
    };
    static constexpr STATUS_NAME NAMES[] = {
        {EFI_SUCCESS, "Success"},
        {EFI_INVALID_PARAMETER, "Invalid Parameter"},
        {EFI_UNSUPPORTED, "Unsupported"},
        {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
        {EFI_NOT_READY, "Not Ready"},
        {EFI_DEVICE_ERROR, "Device Error"},
        {EFI_OUT_OF_RESOURCES, "Out of Resources"},
        {EFI_NOT_FOUND, "Not Found"},
        {EFI_ACCESS_DENIED, "Access Denied"},
        {EFI_TIMEOUT, "Time out"},
        {EFI_NOT_STARTED, "Not started"},
        {EFI_ABORTED, "Aborted"},
        {EFI_PROTOCOL_ERROR, "Protocol Error"},
        {EFI_CRC_ERROR, "CRC Error"},
        {EFI_CONNECTION_FIN, "Connection FIN"},
        {EFI_CONNECTION_RESET, "Connection Reset"},
        {EFI_NO_RESPONSE, "No Response"},
    };
    for (const STATUS_NAME& entry : NAMES) {
        if (entry.Status == status) {
            return entry.Name;
        }
    }
    return nullptr;
}

size_t FormatNumber(char* digits, UINT64 value, unsigned base, bool upper)
{
    char reversed[24];
    size_t count = 0;
    do {
        const unsigned digit = unsigned(value % base);
        reversed[count++] = char(digit < 10 ? '0' + digit : (upper ? 'A' : 'a') + digit - 10);
        value /= base;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) {
        digits[i] = reversed[count - 1 - i];
    }
    return count;
}

} // namespace

size_t FormatNetTrace(std::span<char> buffer, const char* format, va_list arguments)
{
    CTraceWriter out(buffer);
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        ++p;
        const char pad = (*p == '0') ? '0' : ' ';
        size_t width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + size_t(*p++ - '0');
        }
        const bool wide = (*p == 'l');
        if (wide) {
            ++p;
        }
        char digits[24];
        switch (*p) {
        case 'a': {
            const char* text = va_arg(arguments, const char*);
            out.Put(text != nullptr ? text : "(null)");
            break;
        }
        case 'c':
            out.Put(char(va_arg(arguments, int)));
            break;
        case 'd': {
            const INT64 value = wide ? va_arg(arguments, INT64) : va_arg(arguments, int);
            const UINT64 magnitude = value < 0 ? UINT64(0) - UINT64(value) : UINT64(value);
            size_t count = 0;
            if (value < 0) {
                digits[count++] = '-';
            }
            count += FormatNumber(digits + count, magnitude, 10, false);
            out.PutField(digits, count, width, pad);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const UINT64 value = wide ? va_arg(arguments, UINT64) : va_arg(arguments, unsigned);
            const unsigned base = (*p == 'u') ? 10 : 16;
            out.PutField(digits, FormatNumber(digits, value, base, *p == 'X'), width, pad);
            break;
        }
        case 'r': {
            const EFI_STATUS status = va_arg(arguments, EFI_STATUS);
            if (const char* name = StatusName(status)) {
                out.Put(name);
            } else {
                out.PutField(digits, FormatNumber(digits, status, 16, true), 0, ' ');
            }
            break;
        }
        case '%':
            out.Put('%');
            break;
        case 0:
            --p;
            break;
        default:
            out.Put('%');
            out.Put(*p);
            break;
        }
    }
    return out.Finish();
}

EFI_STATUS NetDebugTrace(const char* format, ...)
{
    if (gBS == nullptr) {
        return EFI_NOT_READY;
    }
    EFI_STATUS_CODE_PROTOCOL* statusCode = nullptr;
    const EFI_STATUS found =
        gBS->LocateProtocol(&EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&statusCode));
    if (EFI_ERROR(found) || statusCode == nullptr) {
        return EFI_ERROR(found) ? found : EFI_NOT_FOUND;
    }
    char text[NET_TRACE_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    (void)FormatNetTrace(text, format, arguments); // always terminated
    va_end(arguments);

    EFI_STATUS_CODE_STRING_DATA record{};
    record.HeaderSize = STRING_DATA_HEADER_SIZE;
    record.Size = STRING_DATA_SIZE;
    record.Type = EFI_STATUS_CODE_DATA_TYPE_STRING_GUID;
    record.StringType = EFI_STRING_ASCII;
    record.Ascii = text;
    const EFI_STATUS reported = statusCode->ReportStatusCode(NET_TRACE_CODE_TYPE, NET_TRACE_CODE_VALUE, 0, nullptr,
                                                             reinterpret_cast<const EFI_STATUS_CODE_DATA*>(&record));
    // The line may have echoed outside bytes; leave nothing of it on the stack.
    volatile char* wipe = text;
    for (size_t i = 0; i < sizeof(text); ++i) {
        wipe[i] = 0;
    }
    return reported;
}

const char* MakeTraceSafeText(std::span<const UINT8> bytes, std::span<char> buffer)
{
    if (buffer.empty()) {
        return "";
    }
    constexpr UINT8 FIRST_PRINTABLE = 0x20;
    constexpr UINT8 LAST_PRINTABLE = 0x7E;
    size_t length = 0;
    for (const UINT8 byte : bytes) {
        if (length + 1 >= buffer.size()) {
            break;
        }
        buffer[length++] = (byte >= FIRST_PRINTABLE && byte <= LAST_PRINTABLE) ? char(byte) : '.';
    }
    buffer[length] = 0;
    return buffer.data();
}
