#include "engine/strings/hii_strings.h"

#include <cstring>

#include "efi_globals.h"
#include "engine/browser/form_browser.h"
#include "engine/core/entry.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"
#include "engine/strings/upcalls.h"
#include "pool_buffer.h"
#include "uefi/protocols/graphics_output.h"

LANGUAGE_ENTRY* gLanguageList = nullptr;
UINT32 gLanguageCount = 0;
CHAR8 gCurrentLanguage[LANGUAGE_CODE_BUFFER_SIZE] = {};

namespace {

constexpr EFI_STRING_ID LANGUAGE_NAME_STRING = 1;
constexpr UINTN FIRST_LANGUAGE_LIST_SIZE = 4096;
constexpr UINTN GLYPH_WIDTH_CACHE_SIZE = 0x10000;
constexpr UINTN COLOUR_ESCAPE_MAX_CHARS = 10;
constexpr CHAR16 ESCAPE = 0x1B;
// Room for the placeholder header that BrowserCallback appends its results to.
constexpr CHAR16 BROWSER_REQUEST_HEADER[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00&";
constexpr UINTN BROWSER_REQUEST_EXTRA = 112;

CHAR8* gPlatformLanguage = nullptr;
UINT8* gGlyphWidths = nullptr;
EFI_HII_STRING_PROTOCOL* gStringProtocol = nullptr;

EFI_HII_STRING_PROTOCOL* LocateStrings()
{
    if (gStringProtocol == nullptr) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &interface))) {
            gStringProtocol = static_cast<EFI_HII_STRING_PROTOCOL*>(interface);
        }
    }
    return gStringProtocol;
}

EFI_HII_HANDLE ResolveHandle(EFI_HII_HANDLE handle)
{
    return handle == ENGINE_PACKAGE_LIST ? gEngineHiiHandle : handle;
}

// "PlatformLang" copied into a buffer of size bytes, at most size - 1 characters; false when
// the variable is missing or empty.
bool ReadPlatformLanguageInto(CHAR8* buffer, UINTN size)
{
    UINTN valueSize = 0;
    auto* value =
        static_cast<CHAR8*>(ReadVariableAlloc(u"PlatformLang", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &valueSize));
    std::memset(buffer, 0, size);
    if (value == nullptr || value[0] == 0) {
        (void)FreeAndClear(&value);
        return false;
    }
    UINTN length = 0;
    while (length < valueSize && length + 1 < size && value[length] != 0) {
        buffer[length] = value[length];
        ++length;
    }
    (void)FreeAndClear(&value);
    return true;
}

// The language GetHiiString reads in: the caller's, the current one, or "PlatformLang"
// (which then becomes the current one), else English.
CHAR8* ChooseReadLanguage(const CHAR16* language)
{
    if (language != nullptr) {
        return WideToAsciiAlloc(language);
    }
    if (gCurrentLanguage[0] == 0 && !ReadPlatformLanguageInto(gCurrentLanguage, sizeof(gCurrentLanguage))) {
        return DuplicateAsciiString(DEFAULT_LANGUAGE);
    }
    return DuplicateAsciiString(gCurrentLanguage);
}

// Whether candidate matches code, by the loose rule: at least one character agrees, and the
// candidate ended there or had a '-' at or before the place where they parted.
struct MATCH {
    bool Matched;
    bool CandidateEnded;
};

MATCH CompareLanguageCode(const CHAR8* candidate, const CHAR8* code)
{
    UINTN i = 0;
    bool sawDash = false;
    for (;; ++i) {
        const CHAR8 c = candidate[i];
        const CHAR8 k = code[i];
        const bool candidateEnd = c == 0 || c == ';';
        const bool codeEnd = k == 0 || k == ';';
        if (candidateEnd || codeEnd || c != k) {
            if (!candidateEnd && c == '-') {
                sawDash = true;
            }
            const bool matched = i > 0 && (candidateEnd || sawDash);
            return {matched, candidateEnd && codeEnd};
        }
        if (c == '-') {
            sawDash = true;
        }
    }
}

CHAR8* CopyCode(const CHAR8* code)
{
    UINTN length = 0;
    while (code[length] != 0 && code[length] != ';') {
        ++length;
    }
    auto* copy = static_cast<CHAR8*>(AllocZeroedPool(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, code, length);
    }
    return copy;
}

EFI_STATUS GetStringIn(const EFI_HII_STRING_PROTOCOL* strings, const CHAR8* list, const CHAR8* language,
                       EFI_HII_HANDLE handle, EFI_STRING_ID id, UINTN* size, CHAR16* buffer)
{
    EFI_STATUS status = strings->GetString(strings, language, handle, id, buffer, size, nullptr);
    if (status == EFI_INVALID_LANGUAGE && list != nullptr) {
        CHAR8* copy = DuplicateAsciiString(list);
        if (copy != nullptr) {
            status = HiiStringTryEachLanguage(copy, strings, handle, id, size, buffer);
            (void)FreeAndClear(&copy);
        }
    }
    return status;
}

EFI_STATUS ReadStringMatching(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* wanted, bool refreshPlatform,
                              UINTN* size, CHAR16* buffer)
{
    const EFI_HII_STRING_PROTOCOL* strings = LocateStrings();
    if (strings == nullptr || size == nullptr) {
        return EFI_NOT_FOUND;
    }
    const CHAR8* platform = GetPlatformLanguage(refreshPlatform);
    CHAR8* list = GetSupportedLanguages(handle);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    // The package's whole list comes last, so its first language is the final fallback.
    const CHAR8* withWanted[] = {wanted, platform, DEFAULT_LANGUAGE, DEFAULT_LANGUAGE, list};
    const CHAR8* withoutWanted[] = {platform, DEFAULT_LANGUAGE, DEFAULT_LANGUAGE, list};
    CHAR8* matched = wanted != nullptr ? MatchLanguage(list, withWanted) : MatchLanguage(list, withoutWanted);
    EFI_STATUS status = EFI_NOT_FOUND;
    if (matched != nullptr) {
        status = GetStringIn(strings, list, matched, handle, id, size, buffer);
    }
    (void)FreeAndClear(&matched);
    (void)FreeAndClear(&list);
    return status;
}

} // namespace

const CHAR8* GetPlatformLanguage(bool refresh)
{
    if (gPlatformLanguage == nullptr || refresh) {
        (void)FreeAndClear(&gPlatformLanguage);
        UINTN size = 0;
        gPlatformLanguage =
            static_cast<CHAR8*>(ReadVariableAlloc(u"PlatformLang", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size));
        if (gPlatformLanguage != nullptr && gPlatformLanguage[0] == 0) {
            (void)FreeAndClear(&gPlatformLanguage);
        }
    }
    return gPlatformLanguage != nullptr ? gPlatformLanguage : DEFAULT_LANGUAGE;
}

void ForgetPlatformLanguage()
{
    (void)FreeAndClear(&gPlatformLanguage);
    std::memset(gCurrentLanguage, 0, sizeof(gCurrentLanguage));
}

CHAR8* GetSupportedLanguages(EFI_HII_HANDLE handle)
{
    const EFI_HII_STRING_PROTOCOL* strings = LocateStrings();
    if (strings == nullptr || handle == nullptr) {
        return nullptr;
    }
    UINTN size = 0;
    CHAR8 probe = 0;
    if (strings->GetLanguages(strings, handle, &probe, &size) != EFI_BUFFER_TOO_SMALL || size == 0) {
        return nullptr;
    }
    auto* list = static_cast<CHAR8*>(AllocZeroedPool(size + 1));
    if (list == nullptr) {
        return nullptr;
    }
    if (EFI_ERROR(strings->GetLanguages(strings, handle, list, &size)) || list[0] == 0) {
        (void)FreeAndClear(&list);
    }
    return list;
}

CHAR8* MatchLanguage(const CHAR8* list, std::span<const CHAR8* const> candidates)
{
    if (list == nullptr) {
        return nullptr;
    }
    for (const CHAR8* candidate : candidates) {
        if (candidate == nullptr || candidate[0] == 0) {
            continue;
        }
        const CHAR8* best = nullptr;
        for (const CHAR8* code = list; *code != 0;) {
            const MATCH match = CompareLanguageCode(candidate, code);
            if (match.Matched) {
                best = code;
                if (match.CandidateEnded) {
                    break;
                }
            }
            while (*code != 0 && *code != ';') {
                ++code;
            }
            if (*code == ';') {
                ++code;
            }
        }
        if (best != nullptr) {
            return CopyCode(best);
        }
    }
    return nullptr;
}

EFI_STATUS HiiStringTryEachLanguage(CHAR8* list, const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE handle,
                                    EFI_STRING_ID id, UINTN* size, CHAR16* buffer)
{
    EFI_STATUS status = EFI_NOT_FOUND;
    const UINTN given = size != nullptr ? *size : 0;
    for (CHAR8* code = list; code != nullptr && *code != 0;) {
        CHAR8* end = code;
        while (*end != 0 && *end != ';') {
            ++end;
        }
        const bool last = *end == 0;
        *end = 0;
        *size = given;
        status = strings->GetString(strings, code, handle, id, buffer, size, nullptr);
        if (status != EFI_INVALID_LANGUAGE || last) {
            return status;
        }
        code = end + 1;
    }
    return status;
}

EFI_STATUS HiiGetStringInLanguage(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language, UINTN* size,
                                  CHAR16* buffer)
{
    return ReadStringMatching(ResolveHandle(handle), id, language, false, size, buffer);
}

EFI_STATUS HiiGetStringBest(EFI_HII_HANDLE handle, EFI_STRING_ID id, UINTN* size, CHAR16* buffer)
{
    return ReadStringMatching(ResolveHandle(handle), id, nullptr, true, size, buffer);
}

CHAR16* GetHiiString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* language)
{
    if (EFI_ERROR(LocateHiiProtocols())) {
        return nullptr;
    }
    CHAR8* wanted = ChooseReadLanguage(language);
    const EFI_HII_HANDLE target = ResolveHandle(handle);
    UINTN size = 0;
    CHAR16* empty = nullptr;
    const CHAR8* readLanguage = wanted;
    EFI_STATUS status = HiiGetStringInLanguage(target, id, wanted, &size, nullptr);
    if (status == EFI_INVALID_PARAMETER) {
        empty = static_cast<CHAR16*>(AllocZeroedPool(sizeof(CHAR16)));
        size = empty != nullptr ? sizeof(CHAR16) : 0;
        status = HiiGetStringInLanguage(target, id, wanted, &size, empty);
    }
    if (status != EFI_BUFFER_TOO_SMALL || size == 0) {
        const EFI_HII_STRING_PROTOCOL* strings = LocateStrings();
        size = 0;
        if (strings != nullptr && target != nullptr &&
            strings->GetString(strings, DEFAULT_LANGUAGE, target, id, nullptr, &size, nullptr) ==
                EFI_BUFFER_TOO_SMALL &&
            size != 0) {
            readLanguage = DEFAULT_LANGUAGE;
        } else {
            (void)FreeAndClear(&wanted);
            return empty;
        }
    }
    (void)FreeAndClear(&empty);
    auto* text = static_cast<CHAR16*>(AllocZeroedPool(size));
    if (text != nullptr && EFI_ERROR(HiiGetStringInLanguage(target, id, readLanguage, &size, text))) {
        (void)FreeAndClear(&text);
    }
    (void)FreeAndClear(&wanted);
    return text;
}

std::u16string GetHiiText(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(GetHiiString(handle, id, nullptr));
    return text ? std::u16string(text.Get()) : std::u16string();
}

EFI_STRING_ID SetHiiString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* language, const CHAR16* text)
{
    const EFI_HII_HANDLE target = ResolveHandle(handle);
    const EFI_HII_STRING_PROTOCOL* strings = LocateStrings();
    if (strings == nullptr || text == nullptr || target == nullptr) {
        return INVALID_STRING_ID;
    }
    UINTN size = FIRST_LANGUAGE_LIST_SIZE;
    auto* list = static_cast<CHAR8*>(AllocZeroedPool(size + 1));
    if (list == nullptr) {
        return INVALID_STRING_ID;
    }
    EFI_STATUS status = strings->GetLanguages(strings, target, list, &size);
    if (status == EFI_BUFFER_TOO_SMALL) {
        (void)FreeAndClear(&list);
        list = static_cast<CHAR8*>(AllocZeroedPool(size + 1));
        status = list != nullptr ? strings->GetLanguages(strings, target, list, &size) : EFI_OUT_OF_RESOURCES;
    }
    if (EFI_ERROR(status) || list[0] == 0) {
        (void)FreeAndClear(&list);
        return INVALID_STRING_ID;
    }
    CHAR8* wanted = WideToAsciiAlloc(language);
    const CHAR8* candidates[] = {wanted, list};
    CHAR8* best = MatchLanguage(list, candidates);
    EFI_STRING_ID result = INVALID_STRING_ID;
    if (best != nullptr) {
        EFI_STRING_ID newId = id;
        status = id == 0 ? strings->NewString(strings, target, &newId, best, nullptr, text, nullptr)
                         : strings->SetString(strings, target, id, best, text, nullptr);
        if (!EFI_ERROR(status)) {
            result = newId;
        }
    }
    (void)FreeAndClear(&best);
    (void)FreeAndClear(&wanted);
    (void)FreeAndClear(&list);
    return result;
}

void InitPlatformLanguages()
{
    UINTN size = 0;
    auto* codes =
        static_cast<CHAR8*>(ReadVariableAlloc(u"PlatformLangCodes", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size));
    if (codes == nullptr || codes[0] == 0) {
        (void)FreeAndClear(&codes);
        codes = static_cast<CHAR8*>(ReadVariableAlloc(u"PlatformLang", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size));
    }
    if (codes == nullptr || codes[0] == 0) {
        (void)FreeAndClear(&codes);
        codes = DuplicateAsciiString(DEFAULT_LANGUAGE);
    }
    if (codes == nullptr) {
        return;
    }
    UINT32 count = 0;
    for (const CHAR8* at = codes; *at != 0;) {
        const CHAR8* end = at;
        while (*end != 0 && *end != ';') {
            ++end;
        }
        count += end > at ? 1 : 0;
        at = *end == ';' ? end + 1 : end;
    }
    auto* list = static_cast<LANGUAGE_ENTRY*>(AllocZeroedPool((count == 0 ? 1 : count) * sizeof(LANGUAGE_ENTRY)));
    if (list == nullptr) {
        (void)FreeAndClear(&codes);
        return;
    }
    UINT32 filled = 0;
    for (const CHAR8* at = codes; *at != 0 && filled < count;) {
        const CHAR8* end = at;
        while (*end != 0 && *end != ';') {
            ++end;
        }
        if (end > at) {
            LANGUAGE_ENTRY& entry = list[filled++];
            entry.Code = CopyCode(at);
            entry.WideCode = AsciiToWideAlloc(entry.Code);
            entry.DisplayName = GetHiiString(ENGINE_PACKAGE_LIST, LANGUAGE_NAME_STRING, entry.WideCode);
        }
        at = *end == ';' ? end + 1 : end;
    }
    // Earlier lists stay: other drivers may hold their address. The list is published before the
    // names are registered, because a name goes into every language of the list being built.
    gLanguageList = list;
    gLanguageCount = filled;
    for (UINT32 i = 0; i < filled; ++i) {
        LANGUAGE_ENTRY& entry = list[i];
        entry.NameId = entry.DisplayName != nullptr ? NewHiiStringAllLanguages(ENGINE_PACKAGE_LIST, entry.DisplayName)
                                                    : INVALID_STRING_ID;
    }
    (void)FreeAndClear(&codes);
}

UINTN GetStringDisplayWidth(const CHAR16* text)
{
    if (text == nullptr) {
        return 0;
    }
    if (gGlyphWidths == nullptr) {
        gGlyphWidths = static_cast<UINT8*>(AllocZeroedPool(GLYPH_WIDTH_CACHE_SIZE));
    }
    UINTN pixels = 0;
    for (const CHAR16* at = text; *at != 0; ++at) {
        UINT8 width = gGlyphWidths != nullptr ? gGlyphWidths[*at] : 0;
        if (width == 0 && gHiiFont != nullptr) {
            EFI_IMAGE_OUTPUT* glyph = nullptr;
            const EFI_STATUS status =
                gHiiFont->GetGlyph(gHiiFont, *at, nullptr, reinterpret_cast<void**>(&glyph), nullptr);
            if (EFI_ERROR(status) && status != EFI_WARN_UNKNOWN_GLYPH) {
                break;
            }
            CHAR16 measured = *at;
            if (glyph == nullptr) {
                measured = u' ';
                (void)gHiiFont->GetGlyph(gHiiFont, measured, nullptr, reinterpret_cast<void**>(&glyph), nullptr);
            }
            if (glyph != nullptr) {
                width = UINT8(glyph->Width > 0xFF ? 0xFF : glyph->Width);
                (void)FreeAndClear(&glyph->Bitmap);
                (void)FreeAndClear(&glyph);
            }
            if (gGlyphWidths != nullptr) {
                gGlyphWidths[measured] = width;
            }
        }
        pixels += width;
    }
    return (pixels / NARROW_GLYPH_PIXELS) * DISPLAY_WIDTH_UNIT;
}

void FreeGlyphWidthCache()
{
    (void)FreeAndClear(&gGlyphWidths);
}

EFI_STATUS RenderStringToImage(const CHAR16* text, UINT32 foreground, UINT32 background, UINTN* width, UINT32** pixels,
                               UINTN* stride)
{
    if (text == nullptr || width == nullptr || pixels == nullptr || stride == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (gHiiFont == nullptr) {
        return EFI_NOT_FOUND;
    }
    EFI_FONT_DISPLAY_INFO display{};
    display.ForegroundColor = foreground;
    display.BackgroundColor = background;
    display.FontInfoMask = EFI_FONT_INFO_SYS_FONT | EFI_FONT_INFO_SYS_SIZE | EFI_FONT_INFO_SYS_STYLE;
    // The first pass lets the firmware allocate the image; only its row is kept.
    EFI_IMAGE_OUTPUT* measured = nullptr;
    EFI_HII_ROW_INFO* rows = nullptr;
    UINTN rowCount = 0;
    EFI_STATUS status =
        gHiiFont->StringToImage(gHiiFont, EFI_HII_OUT_FLAG_WRAP, text, &display, reinterpret_cast<void**>(&measured), 0,
                                0, reinterpret_cast<void**>(&rows), &rowCount, nullptr);
    if (measured != nullptr) {
        (void)FreeAndClear(&measured->Bitmap);
        (void)FreeAndClear(&measured);
    }
    if (EFI_ERROR(status) || rows == nullptr || rowCount == 0) {
        (void)FreeAndClear(&rows);
        return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    const UINTN lineWidth = rows[0].LineWidth;
    const UINTN lineHeight = rows[0].LineHeight;
    (void)FreeAndClear(&rows);
    auto* buffer = static_cast<UINT32*>(AllocZeroedPool(lineWidth * lineHeight * sizeof(UINT32) + sizeof(UINT32)));
    auto* image = static_cast<EFI_IMAGE_OUTPUT*>(AllocZeroedPool(sizeof(EFI_IMAGE_OUTPUT)));
    if (buffer == nullptr || image == nullptr) {
        (void)FreeAndClear(&buffer);
        (void)FreeAndClear(&image);
        return EFI_OUT_OF_RESOURCES;
    }
    image->Width = UINT16(lineWidth);
    image->Height = UINT16(lineHeight);
    image->Bitmap = reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(buffer);
    status = gHiiFont->StringToImage(gHiiFont, EFI_HII_OUT_FLAG_WRAP, text, &display, reinterpret_cast<void**>(&image),
                                     0, 0, nullptr, nullptr, nullptr);
    (void)FreeAndClear(&image);
    if (EFI_ERROR(status)) {
        (void)FreeAndClear(&buffer);
        return status;
    }
    *width = lineWidth;
    *stride = lineWidth;
    *pixels = buffer;
    return EFI_SUCCESS;
}

UINTN ParseAnsiColourEscape(const CHAR16* text, UINT8* first, UINT8* second, UINT8* third)
{
    if (text == nullptr || text[0] != ESCAPE || text[1] != u'[') {
        return 0;
    }
    UINT32 fields[3] = {COLOUR_ESCAPE_EMPTY_FIELD, COLOUR_ESCAPE_EMPTY_FIELD, COLOUR_ESCAPE_EMPTY_FIELD};
    UINT32 field = 0;
    UINT32 value = 0;
    bool hasDigits = false;
    for (UINTN i = 2; i < 2 + COLOUR_ESCAPE_MAX_CHARS && text[i] != 0; ++i) {
        const CHAR16 c = text[i];
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + UINT32(c - u'0');
            if (value > 0xFF) {
                value = 0xFF;
            }
            hasDigits = true;
        } else if (c == u';' && field < 2) {
            fields[field++] = hasDigits ? value : COLOUR_ESCAPE_EMPTY_FIELD;
            value = 0;
            hasDigits = false;
        } else if (c == u'm') {
            fields[2] = hasDigits ? value : COLOUR_ESCAPE_EMPTY_FIELD;
            if (first != nullptr) {
                *first = UINT8(fields[0]);
            }
            if (second != nullptr) {
                *second = UINT8(fields[1]);
            }
            if (third != nullptr) {
                *third = UINT8(fields[2]);
            }
            return i;
        } else {
            return 0;
        }
    }
    return 0;
}

void StripConfigValues(CHAR16* config, UINTN bufferSize)
{
    if (config == nullptr) {
        return;
    }
    const UINTN maxChars = bufferSize / sizeof(CHAR16);
    const UINTN length = WideStringLengthN(config, maxChars);
    if (length == maxChars) {
        return;
    }
    static constexpr CHAR16 VALUE_KEY[] = u"&VALUE=";
    constexpr UINTN KEY_CHARS = sizeof(VALUE_KEY) / sizeof(CHAR16) - 1;
    UINTN write = 0;
    for (UINTN read = 0; read < length;) {
        if (read + KEY_CHARS <= length && CompareWideStringN(config + read, VALUE_KEY, KEY_CHARS) == 0) {
            read += KEY_CHARS;
            while (read < length && config[read] != u'&') {
                ++read;
            }
            continue;
        }
        config[write++] = config[read++];
    }
    config[write] = 0;
}

EFI_STATUS SetBrowserDataFromBlock(UINTN size, const UINT8* block, const EFI_GUID* guid, const CHAR16* name)
{
    static EFI_FORM_BROWSER2_PROTOCOL* browser = nullptr;
    if (browser == nullptr) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &interface))) {
            return EFI_NOT_FOUND;
        }
        browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL*>(interface);
    }
    if (EFI_ERROR(LocateHiiProtocols()) || gHiiConfigRouting == nullptr) {
        return EFI_NOT_FOUND;
    }
    UINTN resultsSize = 0;
    EFI_STATUS status = browser->BrowserCallback(browser, &resultsSize, nullptr, TRUE, guid, name);
    if (status != EFI_BUFFER_TOO_SMALL) {
        return status;
    }
    const UINTN headerChars = sizeof(BROWSER_REQUEST_HEADER) / sizeof(CHAR16) - 1;
    const UINTN requestSize = resultsSize + BROWSER_REQUEST_EXTRA;
    auto* request = static_cast<CHAR16*>(AllocZeroedPool(requestSize));
    if (request == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(request, BROWSER_REQUEST_HEADER, headerChars * sizeof(CHAR16));
    status = browser->BrowserCallback(browser, &resultsSize, request + headerChars, TRUE, guid, name);
    CHAR16* response = nullptr;
    if (!EFI_ERROR(status)) {
        StripConfigValues(request, requestSize);
        CHAR16* progress = nullptr;
        status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, request, block, size, &response, &progress);
    }
    if (!EFI_ERROR(status) && response != nullptr) {
        const CHAR16* results = FindWideSubstring(response, u"&OFFSET=");
        results = results != nullptr ? results + 1 : response;
        UINTN responseSize = WideStringSize(results);
        status = browser->BrowserCallback(browser, &responseSize, const_cast<CHAR16*>(results), FALSE, guid, name);
    }
    (void)FreeAndClear(&response);
    (void)FreeAndClear(&request);
    return status;
}

EFI_STATUS LocateUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL** collation)
{
    if (collation == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    void* interface = nullptr;
    EFI_STATUS status = gBS->LocateProtocol(&EFI_UNICODE_COLLATION2_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) {
        status = gBS->LocateProtocol(&EFI_UNICODE_COLLATION_PROTOCOL_GUID, nullptr, &interface);
    }
    *collation = EFI_ERROR(status) ? nullptr : static_cast<EFI_UNICODE_COLLATION_PROTOCOL*>(interface);
    return status;
}
