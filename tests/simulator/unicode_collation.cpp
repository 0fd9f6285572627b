/*
 * Gives the simulated firmware case-insensitive comparison and pattern matching, in-place case
 * changes, and conversion between UTF-16 strings and 8-bit FAT names. Install fills a protocol
 * table with the static functions and registers it under the collation GUID, and callers reach
 * them through that table. ToUpper is the folding rule shared by comparison, matching, StrUpr and
 * StrToFat, so a change there alters all four. The functions keep no state between calls and
 * ignore the protocol pointer they are given.
 */
#include "tests/simulator/unicode_collation.h"

#include "tests/simulator/simulated_firmware.h"

#include <string_view>

namespace {

constexpr CHAR8 SUPPORTED_LANGUAGES[] = "en;en-US";
constexpr CHAR16 LATIN1_LOWER_FIRST = 0xE0;
constexpr CHAR16 LATIN1_LOWER_LAST = 0xFE;
// Lies inside the lower-case range but is no letter; without the exception it would turn into
// 0xD7, the multiplication sign.
constexpr CHAR16 LATIN1_DIVISION_SIGN = 0xF7;
constexpr CHAR16 LATIN1_CASE_DISTANCE = 0x20;
constexpr std::u16string_view FAT_INVALID = u"\"*+,/:;<=>?[\\]|";
constexpr CHAR8 FAT_REPLACEMENT = '_';

// Matches from the pattern's current place; '*' any run, '?' one character, '[a-z]' a set.
bool Match(const CHAR16* string, const CHAR16* pattern)
{
    for (;;) {
        const CHAR16 p = *pattern;
        if (p == 0) {
            return *string == 0;
        }
        if (p == u'*') {
            // Tries the rest of the pattern at each remaining place, the empty tail included, so
            // '*' also matches nothing. With "ab.efi" and "*.EFI" the recursion fails at 'a' and
            // 'b' and succeeds at '.'.
            for (const CHAR16* s = string;; ++s) {
                if (Match(s, pattern + 1)) {
                    return true;
                }
                if (*s == 0) {
                    return false;
                }
            }
        }
        const CHAR16 c = CUnicodeCollation::ToUpper(*string);
        // Past this point a character is consumed, so the end of the string must fail here;
        // otherwise '?' would match the terminator and ++string would run beyond it.
        if (*string == 0) {
            return false;
        }
        if (p == u'[') {
            bool found = false;
            const CHAR16* q = pattern + 1;
            for (; *q != 0 && *q != u']'; ++q) {
                // A '-' makes a range only when a character other than ']' follows it, so in
                // "[a-]" both 'a' and '-' stand for themselves.
                if (q[1] == u'-' && q[2] != 0 && q[2] != u']') {
                    found = found || (c >= CUnicodeCollation::ToUpper(q[0]) && c <= CUnicodeCollation::ToUpper(q[2]));
                    q += 2;
                } else {
                    found = found || c == CUnicodeCollation::ToUpper(*q);
                }
            }
            // A set without its closing ']' fails the match, and so does an empty one.
            if (*q != u']' || !found) {
                return false;
            }
            pattern = q + 1;
        } else if (p == u'?' || CUnicodeCollation::ToUpper(p) == c) {
            ++pattern;
        } else {
            return false;
        }
        ++string;
    }
}

} // namespace

CHAR16 CUnicodeCollation::ToUpper(CHAR16 c)
{
    if (c >= u'a' && c <= u'z') {
        return static_cast<CHAR16>(c - LATIN1_CASE_DISTANCE);
    }
    if (c >= LATIN1_LOWER_FIRST && c <= LATIN1_LOWER_LAST && c != LATIN1_DIVISION_SIGN) {
        return static_cast<CHAR16>(c - LATIN1_CASE_DISTANCE);
    }
    return c;
}

CHAR16 CUnicodeCollation::ToLower(CHAR16 c)
{
    if (c >= u'A' && c <= u'Z') {
        return static_cast<CHAR16>(c + LATIN1_CASE_DISTANCE);
    }
    // The range becomes 0xC0 to 0xDE without 0xD7, the exact reverse of the mapping in ToUpper.
    const CHAR16 upperFirst = LATIN1_LOWER_FIRST - LATIN1_CASE_DISTANCE;
    const CHAR16 upperLast = LATIN1_LOWER_LAST - LATIN1_CASE_DISTANCE;
    if (c >= upperFirst && c <= upperLast && c != LATIN1_DIVISION_SIGN - LATIN1_CASE_DISTANCE) {
        return static_cast<CHAR16>(c + LATIN1_CASE_DISTANCE);
    }
    return c;
}

void CUnicodeCollation::Install()
{
    // The initialisers are positional, so they must keep the order of the protocol's fields.
    m_protocol = {StriColl, MetaiMatch, StrLwr, StrUpr, FatToStr, StrToFat, SUPPORTED_LANGUAGES};
    CSimulatedFirmware::Current().Protocols().Add(nullptr, EFI_UNICODE_COLLATION2_PROTOCOL_GUID, &m_protocol);
}

INTN EFIAPI CUnicodeCollation::StriColl(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* s1, const CHAR16* s2)
{
    for (;; ++s1, ++s2) {
        const CHAR16 a = ToUpper(*s1);
        const CHAR16 b = ToUpper(*s2);
        // Testing a alone for zero is enough, since a equals b by then. "ab" against "ABC" stops
        // at the third place and gives 0 - 'C' = -67.
        if (a != b || a == 0) {
            return static_cast<INTN>(a) - static_cast<INTN>(b);
        }
    }
}

BOOLEAN EFIAPI CUnicodeCollation::MetaiMatch(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* string,
                                             const CHAR16* pattern)
{
    return Match(string, pattern) ? TRUE : FALSE;
}

void EFIAPI CUnicodeCollation::StrLwr(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* string)
{
    for (; *string != 0; ++string) {
        *string = ToLower(*string);
    }
}

void EFIAPI CUnicodeCollation::StrUpr(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* string)
{
    for (; *string != 0; ++string) {
        *string = ToUpper(*string);
    }
}

void EFIAPI CUnicodeCollation::FatToStr(EFI_UNICODE_COLLATION_PROTOCOL*, UINTN fatSize, const CHAR8* fat,
                                        CHAR16* string)
{
    UINTN i = 0;
    for (; i < fatSize && fat[i] != 0; ++i) {
        // Going through unsigned char avoids sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        string[i] = static_cast<CHAR16>(static_cast<unsigned char>(fat[i]));
    }
    // A field filled to its end has no zero of its own, so string needs room for fatSize + 1
    // characters.
    string[i] = 0;
}

// TRUE when a character could not be kept and was replaced.
BOOLEAN EFIAPI CUnicodeCollation::StrToFat(EFI_UNICODE_COLLATION_PROTOCOL*, const CHAR16* string, UINTN fatSize,
                                           CHAR8* fat)
{
    bool replaced = false;
    UINTN out = 0;
    for (; *string != 0 && out < fatSize; ++string) {
        const CHAR16 c = ToUpper(*string);
        // Dots and spaces are dropped without counting as replaced: "a b.txt" gives "ABTXT" and
        // FALSE, while "a+b" gives "A_B" and TRUE.
        if (c == u'.' || c == u' ') {
            continue;
        }
        const bool fits = c > 0x20 && c < 0x7F && FAT_INVALID.find(c) == std::u16string_view::npos;
        fat[out++] = fits ? static_cast<CHAR8>(c) : FAT_REPLACEMENT;
        replaced = replaced || !fits;
    }
    return replaced ? TRUE : FALSE;
}
