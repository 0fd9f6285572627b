#include "update/net/ipv4_text.h"

namespace {

constexpr unsigned OCTET_LIMIT = 256;

bool IsBlank(CHAR16 c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The low byte of each character, as the address panel's text is plain ASCII. False when the
// text does not end within the limit.
bool NarrowText(const CHAR16* text, char (&ascii)[IPV4_TEXT_MAX_CHARS + 1])
{
    for (size_t i = 0; i <= IPV4_TEXT_MAX_CHARS; ++i) {
        if (text[i] == 0) {
            ascii[i] = 0;
            return true;
        }
        if (i == IPV4_TEXT_MAX_CHARS) {
            return false;
        }
        ascii[i] = IsBlank(text[i]) ? ' ' : char(UINT8(text[i]));
    }
    return false;
}

} // namespace

EFI_STATUS EFIAPI StrToIPv4(const CHAR16* text, UINT8* address)
{
    char ascii[IPV4_TEXT_MAX_CHARS + 1];
    if (text == nullptr || !NarrowText(text, ascii)) {
        return EFI_SUCCESS;
    }
    const char* p = ascii;
    while (*p == ' ') {
        ++p;
    }
    UINT8 octets[IPV4_ADDRESS_SIZE];
    for (size_t part = 0; part < IPV4_ADDRESS_SIZE; ++part) {
        if (!IsDigit(*p)) {
            return EFI_SUCCESS;
        }
        unsigned value = 0;
        for (; IsDigit(*p); ++p) {
            value = value * 10 + unsigned(*p - '0');
            if (value >= OCTET_LIMIT) {
                return EFI_SUCCESS;
            }
        }
        octets[part] = UINT8(value);
        const bool last = (part + 1 == IPV4_ADDRESS_SIZE);
        if (!last) {
            if (*p != '.' || !IsDigit(p[1])) {
                return EFI_SUCCESS;
            }
            ++p;
        } else if (*p != 0 && *p != ' ') {
            return EFI_SUCCESS;
        }
    }
    if (address != nullptr) {
        for (size_t i = 0; i < IPV4_ADDRESS_SIZE; ++i) {
            address[i] = octets[i];
        }
    }
    return EFI_SUCCESS;
}
