#include "engine/library/hex_text.h"

#include <cstring>

#include "engine/library/pool.h"
#include "engine/library/wide_string.h"

namespace {

constexpr CHAR16 UPPER_DIGITS[] = u"0123456789ABCDEF";
constexpr CHAR16 LOWER_DIGITS[] = u"0123456789abcdef";
constexpr UINTN DIGITS_PER_CHAR = 4;
constexpr UINTN DIGITS_PER_BYTE = 2;
constexpr UINTN NUMBER_MAX_BYTES = 8;

int HexDigitValue(CHAR16 c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

UINTN CountHexDigits(const CHAR16* text)
{
    UINTN digits = 0;
    while (text[digits] != 0 && HexDigitValue(text[digits]) >= 0) {
        ++digits;
    }
    return digits;
}

// Counts the digit run and checks the room: (digits + 1) / 2 bytes.
EFI_STATUS MeasureDigitRun(UINTN* byteSize, const CHAR16* text, UINTN* digitsConsumed, UINTN* digits)
{
    if (byteSize == nullptr || text == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *digits = CountHexDigits(text);
    if (digitsConsumed != nullptr) {
        *digitsConsumed = *digits;
    }
    const UINTN needed = (*digits + 1) / 2;
    if (*byteSize < needed) {
        *byteSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    *byteSize = needed;
    return EFI_SUCCESS;
}

} // namespace

EFI_STATUS HexTextToBytesReversed(UINT8* bytes, UINTN* byteSize, const CHAR16* text, UINTN* digitsConsumed)
{
    UINTN digits = 0;
    const EFI_STATUS status = MeasureDigitRun(byteSize, text, digitsConsumed, &digits);
    if (EFI_ERROR(status) || digits == 0) {
        return status;
    }
    if (bytes == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memset(bytes, 0, *byteSize);
    for (UINTN fromEnd = 0; fromEnd < digits; ++fromEnd) {
        const UINT8 nibble = UINT8(HexDigitValue(text[digits - 1 - fromEnd]));
        bytes[fromEnd / 2] |= (fromEnd % 2 == 0) ? nibble : UINT8(nibble << 4);
    }
    return EFI_SUCCESS;
}

EFI_STATUS HexTextToWideChars(UINT8* bytes, UINTN* byteSize, const CHAR16* text, UINTN* digitsConsumed)
{
    UINTN digits = 0;
    const EFI_STATUS status = MeasureDigitRun(byteSize, text, digitsConsumed, &digits);
    if (EFI_ERROR(status) || digits == 0) {
        return status;
    }
    if (bytes == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memset(bytes, 0, *byteSize);
    for (UINTN group = 0; (group + 1) * DIGITS_PER_CHAR <= digits; ++group) {
        UINT16 value = 0;
        for (UINTN d = 0; d < DIGITS_PER_CHAR; ++d) {
            value = UINT16((value << 4) | HexDigitValue(text[group * DIGITS_PER_CHAR + d]));
        }
        bytes[group * 2] = UINT8(value & 0xFF);
        bytes[group * 2 + 1] = UINT8(value >> 8);
    }
    return EFI_SUCCESS;
}

void BytesToHexTextReversed(CHAR16* text, UINTN* outLength, const UINT8* bytes, UINTN count, UINTN textLength)
{
    if (text == nullptr || (bytes == nullptr && count != 0)) {
        return;
    }
    UINTN position = textLength;
    for (UINTN i = 0; i < count && position >= DIGITS_PER_BYTE; ++i) {
        text[--position] = UPPER_DIGITS[bytes[i] & 0xF];
        text[--position] = UPPER_DIGITS[bytes[i] >> 4];
    }
    text[textLength] = 0;
    if (outLength != nullptr) {
        *outLength = textLength + 1;
    }
}

EFI_STATUS ValueToHexText(CHAR16** text, UINTN* byteSize, const void* data, UINTN size)
{
    if (text == nullptr || byteSize == nullptr || (data == nullptr && size != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const UINT8*>(data);
    const bool asNumber = size <= NUMBER_MAX_BYTES;
    const UINTN length = asNumber ? size * DIGITS_PER_BYTE : (size / sizeof(CHAR16)) * DIGITS_PER_CHAR;
    auto* out = static_cast<CHAR16*>(AllocZeroedPool((length + 1) * sizeof(CHAR16)));
    if (out == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    if (asNumber) {
        BytesToHexTextReversed(out, nullptr, bytes, size, length);
    } else {
        for (UINTN c = 0; c < size / sizeof(CHAR16); ++c) {
            const UINT16 value = UINT16(bytes[c * 2] | (bytes[c * 2 + 1] << 8));
            for (UINTN d = 0; d < DIGITS_PER_CHAR; ++d) {
                out[c * DIGITS_PER_CHAR + d] = UPPER_DIGITS[(value >> (12 - 4 * d)) & 0xF];
            }
        }
        out[length] = 0;
    }
    *text = out;
    *byteSize = (length + 1) * sizeof(CHAR16);
    return EFI_SUCCESS;
}

EFI_STATUS WideStringToHexText(CHAR16* text, UINTN* byteSize, const CHAR16* string)
{
    if (byteSize == nullptr || string == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN chars = WideStringLength(string);
    const UINTN needed = chars * DIGITS_PER_CHAR * sizeof(CHAR16) + sizeof(CHAR16);
    if (*byteSize < needed || text == nullptr) {
        *byteSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    for (UINTN c = 0; c < chars; ++c) {
        for (UINTN d = 0; d < DIGITS_PER_CHAR; ++d) {
            text[c * DIGITS_PER_CHAR + d] = LOWER_DIGITS[(string[c] >> (12 - 4 * d)) & 0xF];
        }
    }
    text[chars * DIGITS_PER_CHAR] = 0;
    return EFI_SUCCESS;
}

EFI_STATUS BytesToHexText(CHAR16* text, const UINT8* bytes, UINTN count)
{
    if (text == nullptr || (bytes == nullptr && count != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    for (UINTN i = 0; i < count; ++i) {
        text[i * 2] = LOWER_DIGITS[bytes[i] >> 4];
        text[i * 2 + 1] = LOWER_DIGITS[bytes[i] & 0xF];
    }
    text[count * 2] = 0;
    return EFI_SUCCESS;
}
