// Unicode collation of the simulated firmware: what the boot list needs to compare, match and
// convert names. Case rules cover ASCII and Latin-1.
#pragma once

#include "uefi.h"
#include "uefi/protocols/unicode_collation.h"

class CUnicodeCollation {
public:
    void Install();
    [[nodiscard]] EFI_UNICODE_COLLATION_PROTOCOL* Protocol() { return &m_protocol; }

    [[nodiscard]] static CHAR16 ToUpper(CHAR16 c);
    [[nodiscard]] static CHAR16 ToLower(CHAR16 c);

private:
    static INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* s1, const CHAR16* s2);
    static BOOLEAN EFIAPI MetaiMatch(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* string, const CHAR16* pattern);
    static void EFIAPI StrLwr(EFI_UNICODE_COLLATION_PROTOCOL* self, CHAR16* string);
    static void EFIAPI StrUpr(EFI_UNICODE_COLLATION_PROTOCOL* self, CHAR16* string);
    static void EFIAPI FatToStr(EFI_UNICODE_COLLATION_PROTOCOL* self, UINTN fatSize, const CHAR8* fat, CHAR16* string);
    static BOOLEAN EFIAPI StrToFat(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* string, UINTN fatSize,
                                   CHAR8* fat);

    EFI_UNICODE_COLLATION_PROTOCOL m_protocol{};
};
