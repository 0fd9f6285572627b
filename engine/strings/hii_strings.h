// HII strings and the language: strings of any package list by id in the current language,
// with fallbacks; adding strings; the language list that the language setting offers; the
// display width of a text; colour escapes; values handed to the form browser's data.
#pragma once

#include <span>
#include <string>

#include "uefi.h"
#include "uefi/protocols/hii.h"

// The engine's own package list, for GetHiiString and SetHiiString.
inline EFI_HII_HANDLE const ENGINE_PACKAGE_LIST = reinterpret_cast<EFI_HII_HANDLE>(~UINTN(0));

constexpr UINTN LANGUAGE_CODE_BUFFER_SIZE = 40;
inline constexpr CHAR8 DEFAULT_LANGUAGE[] = "en-US";

struct LANGUAGE_ENTRY {
    CHAR8* Code; // such as "fr-FR"
    CHAR16* WideCode;
    CHAR16* DisplayName;  // engine string 1 in that language
    EFI_STRING_ID NameId; // the display name, registered in every language of the engine package
};

extern LANGUAGE_ENTRY* gLanguageList;
extern UINT32 gLanguageCount;
// The current language code, zero-padded; empty until the first string read needs it.
extern CHAR8 gCurrentLanguage[LANGUAGE_CODE_BUFFER_SIZE];

// Reading strings. The result is a new pool string; NULL on failure.
CHAR16* GetHiiString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* language);
// The string in the current language as a text of its own; empty on failure.
std::u16string GetHiiText(EFI_HII_HANDLE handle, EFI_STRING_ID id);
EFI_STATUS HiiGetStringInLanguage(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language, UINTN* size,
                                  CHAR16* buffer);
EFI_STATUS HiiGetStringBest(EFI_HII_HANDLE handle, EFI_STRING_ID id, UINTN* size, CHAR16* buffer);
CHAR8* GetSupportedLanguages(EFI_HII_HANDLE handle);
// The first candidate that matches a code of the ';'-separated list decides; a new copy of
// the matched code, or NULL.
CHAR8* MatchLanguage(const CHAR8* list, std::span<const CHAR8* const> candidates);
EFI_STATUS HiiStringTryEachLanguage(CHAR8* list, const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE handle,
                                    EFI_STRING_ID id, UINTN* size, CHAR16* buffer);
// The cached "PlatformLang" ("en-US" when missing); refresh reads it again.
const CHAR8* GetPlatformLanguage(bool refresh);
// Forgets the cached "PlatformLang" and gCurrentLanguage (when the language changes).
void ForgetPlatformLanguage();

// Adds (id 0) or changes a string in the best listed language for language; 0xFFFF on failure.
EFI_STRING_ID SetHiiString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* language, const CHAR16* text);
constexpr EFI_STRING_ID INVALID_STRING_ID = 0xFFFF;

// Builds gLanguageList from "PlatformLangCodes", else "PlatformLang", else "en-US".
void InitPlatformLanguages();

// (sum of glyph pixel widths / 8) * 19; the glyph widths are cached.
UINTN GetStringDisplayWidth(const CHAR16* text);
void FreeGlyphWidthCache();
constexpr UINTN DISPLAY_WIDTH_UNIT = 19;
constexpr UINTN NARROW_GLYPH_PIXELS = 8;

// Draws text with the HII font into new 32-bit pixels owned by the caller.
EFI_STATUS RenderStringToImage(const CHAR16* text, UINT32 foreground, UINT32 background, UINTN* width, UINT32** pixels,
                               UINTN* stride);

// ESC '[' fields 'm': the characters before the 'm', or 0. Empty fields read as 255.
UINTN ParseAnsiColourEscape(const CHAR16* text, UINT8* first, UINT8* second, UINT8* third);
constexpr UINT8 COLOUR_ESCAPE_EMPTY_FIELD = 255;

EFI_STATUS SetBrowserDataFromBlock(UINTN size, const UINT8* block, const EFI_GUID* guid, const CHAR16* name);
// Removes every "&VALUE=" part of a config text in place; bufferSize in bytes.
void StripConfigValues(CHAR16* config, UINTN bufferSize);

struct EFI_UNICODE_COLLATION_PROTOCOL;
EFI_STATUS LocateUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL** collation);
