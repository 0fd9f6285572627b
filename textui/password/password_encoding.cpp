#include "textui/password/password_encoding.h"

#include <cstring>

namespace {

// Character j (from 1) is combined with the low 16 bits of j times this multiplier. Stored
// passwords are compared in encoded form, so it must never change.
constexpr UINT16 PASSWORD_MASK_MULTIPLIER = 0x9E3B;

} // namespace

void UpperCaseString(CHAR16* buffer, UINTN count)
{
    for (UINTN i = 0; buffer && i < count; ++i) {
        if (buffer[i] >= u'a' && buffer[i] <= u'z') {
            buffer[i] = CHAR16(buffer[i] - (u'a' - u'A'));
        }
    }
}

void EncodePassword(void* buffer, UINTN size)
{
    if (!buffer) {
        return;
    }
    auto* bytes = static_cast<UINT8*>(buffer);
    for (UINTN j = 1; j <= size / 2; ++j) {
        // Byte copies: the buffer may be any caller's, with no alignment promised.
        CHAR16 c;
        std::memcpy(&c, bytes + (j - 1) * 2, sizeof c);
        if (c >= u'a' && c <= u'z') {
            c = CHAR16(c - (u'a' - u'A'));
        }
        c = CHAR16(c ^ UINT16(j * PASSWORD_MASK_MULTIPLIER));
        std::memcpy(bytes + (j - 1) * 2, &c, sizeof c);
    }
}

EFI_STATUS EncodePasswordHandler(UINTN buffer, UINTN size)
{
    EncodePassword(reinterpret_cast<void*>(buffer), size);
    return EFI_SUCCESS;
}
