// Unicode collation protocol (revision 2): case-insensitive comparison and matching, case
// conversion, and FAT 8.3 names.
#pragma once

#include "uefi/base.h"
#include "uefi/protocols/hii.h"

struct EFI_UNICODE_COLLATION_PROTOCOL {
    INTN(EFIAPI* StriColl)(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* s1, const CHAR16* s2);
    BOOLEAN(EFIAPI* MetaiMatch)(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* string, const CHAR16* pattern);
    void(EFIAPI* StrLwr)(EFI_UNICODE_COLLATION_PROTOCOL* self, CHAR16* string);
    void(EFIAPI* StrUpr)(EFI_UNICODE_COLLATION_PROTOCOL* self, CHAR16* string);
    void(EFIAPI* FatToStr)(EFI_UNICODE_COLLATION_PROTOCOL* self, UINTN fatSize, const CHAR8* fat, CHAR16* string);
    BOOLEAN(EFIAPI* StrToFat)(EFI_UNICODE_COLLATION_PROTOCOL* self, const CHAR16* string, UINTN fatSize, CHAR8* fat);
    // RFC 4646 codes, ';'-separated, of the languages it collates.
    const CHAR8* SupportedLanguages;
};
