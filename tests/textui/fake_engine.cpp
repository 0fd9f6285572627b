#include "tests/textui/fake_engine.h"

#include "engine/hooks/hooks.h"
#include "engine/library/format.h"
#include "engine/library/lookups.h"
#include "engine/library/signal.h"
#include "engine/library/wide_string.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "post/post_state.h"
#include "textui/pool.h"
#include "textui/upcalls.h"

#include <cstdarg>
#include <cstring>

FAKE_ENGINE gFakeEngine;
UINT64 gPostState = 0;
UINT64 gPostNesting = 0;

void* AllocPool(UINTN size)
{
    void* p = nullptr;
    return EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, size, &p)) ? nullptr : p;
}

void* AllocZeroedPool(UINTN size)
{
    void* p = AllocPool(size);
    if (p) {
        std::memset(p, 0, size);
    }
    return p;
}

EFI_STATUS FreePoolAndClear(void** pointer)
{
    if (!pointer || !*pointer) {
        return EFI_SUCCESS;
    }
    EFI_STATUS status = gBS->FreePool(*pointer);
    *pointer = nullptr;
    return status;
}

void WipeMemory(void* buffer, UINTN size)
{
    volatile UINT8* bytes = static_cast<volatile UINT8*>(buffer);
    for (UINTN i = 0; bytes && i < size; ++i) {
        bytes[i] = 0;
    }
}

UINTN WideStringLength(const CHAR16* text)
{
    UINTN n = 0;
    while (text && text[n]) {
        ++n;
    }
    return n;
}

UINTN WideStringLengthN(const CHAR16* text, UINTN maxChars)
{
    UINTN n = 0;
    while (text && n < maxChars && text[n]) {
        ++n;
    }
    return n;
}

VARIABLE_RECORD* GetVariableRecord(UINT32)
{
    return nullptr;
}

CHAR16* DuplicateWideString(const CHAR16* text)
{
    if (!text) {
        return nullptr;
    }
    UINTN n = WideStringLength(text);
    auto* copy = static_cast<CHAR16*>(AllocZeroedPool((n + 1) * 2));
    if (copy) {
        std::memcpy(copy, text, n * 2);
    }
    return copy;
}

namespace {

CHAR16 gEnglishCode[] = u"en-US";
CHAR8 gEnglishAscii[] = "en-US";
LANGUAGE_ENTRY gEnglish = {gEnglishAscii, gEnglishCode, gEnglishCode, 0};

CHAR16* PoolCopy(const std::u16string& text)
{
    auto* p = static_cast<CHAR16*>(AllocZeroedPool((text.size() + 1) * 2));
    if (p) {
        std::memcpy(p, text.data(), text.size() * 2);
    }
    return p;
}

bool IsWideCode(CHAR16 c)
{
    return c >= 0x4E00 && c <= 0x9FFF;
}

struct KEY_ROW {
    UINT32 Action;
    CHAR16 Character;
    UINT16 Scan;
    UINT32 Shift;
};
constexpr KEY_ROW KEY_TABLE[] = {
    {9, 0x0D, 0, 0},  {7, 0x09, 0, 0}, {8, 0x09, 0, 0x80000003}, {12, 0x08, 0, 0}, {11, u'-', 0, 0}, {24, u' ', 0, 0},
    {10, u'+', 0, 0}, {1, 0, 0x04, 0}, {2, 0, 0x03, 0},          {3, 0, 0x01, 0},  {4, 0, 0x02, 0},  {13, 0, 0x17, 0},
    {5, 0, 0x09, 0},  {6, 0, 0x0A, 0}, {16, u'k', 0, 0},         {17, u'm', 0, 0}, {18, 0, 0x05, 0}, {19, 0, 0x06, 0},
};

} // namespace

bool FAKE_ENGINE::WasSignalled(const EFI_GUID& guid) const
{
    for (auto& g : Signalled) {
        if (g == guid) {
            return true;
        }
    }
    return false;
}

bool FAKE_ENGINE::HookRaised(UINT32 id) const
{
    for (auto h : Hooks) {
        if (h == id) {
            return true;
        }
    }
    return false;
}

void ResetFakeEngine()
{
    gFakeEngine = FAKE_ENGINE{};
    gPostState = 3;
    gLanguageList = &gEnglish;
    gLanguageCount = 1;
    auto& s = gFakeEngine.Strings;
    s[19] = u"Enter Password";
    s[20] = u"Invalid Password";
    s[56] = u"Ok";
    s[57] = u"Cancel";
    s[58] = u"Yes";
    s[59] = u"No";
    s[118] = u"Zul Progress Box";
    s[119] = u"Message Box for Progress Update";
    s[155] = u"Setting password is not supported for this drive";
    s[157] = u"Invalid Password. HDD is Locked";
    s[158] = u"HDD";
    s[159] = u"Enter User password:";
    s[160] = u"Enter Master password:";
    s[161] = u"Power-off the system and then power it on to unlock the drive";
    s[162] = u"Press ESC To Enter Master Password";
}

LANGUAGE_ENTRY* gLanguageList = nullptr;
UINT32 gLanguageCount = 0;

CHAR16* GetHiiString(EFI_HII_HANDLE, UINT16 id, const CHAR16*)
{
    auto it = gFakeEngine.Strings.find(id);
    return it == gFakeEngine.Strings.end() ? nullptr : PoolCopy(it->second);
}

UINT16 SetHiiString(EFI_HII_HANDLE, UINT16 id, const CHAR16*, const CHAR16* text)
{
    if (!text) {
        return INVALID_STRING_ID;
    }
    if (id == 0) {
        id = gFakeEngine.NextStringId++;
    }
    gFakeEngine.Strings[id] = text;
    return id;
}

UINTN GetStringDisplayWidth(const CHAR16* text)
{
    UINT64 width = 0;
    for (UINTN i = 0; text && text[i]; ++i) {
        CHAR16 c = text[i];
        if (c == 0xFFF0 || c == 0xFFF1) {
            continue;
        }
        width += IsWideCode(c) ? 38 : 19;
    }
    return width;
}

UINTN ParseAnsiColourEscape(const CHAR16* text, UINT8* first, UINT8* second, UINT8* third)
{
    if (!text || text[0] != 0x1B || text[1] != u'[') {
        return 0;
    }
    UINT8 fields[3] = {255, 255, 255};
    UINTN field = 0;
    UINT32 value = 0;
    bool any = false;
    for (UINTN i = 2; i < 12 && text[i]; ++i) {
        CHAR16 c = text[i];
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            any = true;
        } else if (c == u';' && field < 2) {
            fields[field++] = any ? UINT8(value) : 255;
            value = 0;
            any = false;
        } else if (c == u'm') {
            fields[2] = any ? UINT8(value) : 255;
            *first = fields[0];
            *second = fields[1];
            *third = fields[2];
            return i;
        } else {
            return 0;
        }
    }
    return 0;
}

void RunHook(UINT32 id, HOOK_PLAIN_HANDLER fallback)
{
    gFakeEngine.Hooks.push_back(id);
    if (fallback) {
        fallback();
    }
}

void RunHookWithArgs(UINT32 id, HOOK_PAIR_HANDLER fallback, UINTN first, UINTN second)
{
    gFakeEngine.Hooks.push_back(id);
    if (fallback) {
        fallback(first, second);
    }
}

void EFIAPI RaisePollHotKeysHook(EFI_EVENT, void*)
{
    gFakeEngine.Hooks.push_back(HOOK_POLL_HOT_KEYS);
}

UINT64 GetDefaultControlColors(UINT8* const colors[15])
{
    for (UINTN i = 0; i < HOOK_CONTROL_COLOR_COUNT; ++i) {
        *colors[i] = 0;
    }
    *colors[0] = 0x10;
    *colors[13] = EFI_WHITE;
    *colors[14] = EFI_BLUE << 4;
    return 0;
}

UINT64 GetControlColors(UINT8* const colors[HOOK_CONTROL_COLOR_COUNT], HOOK_COLORS_HANDLER fallback)
{
    gFakeEngine.Hooks.push_back(HOOK_GET_CONTROL_COLORS);
    return fallback(colors);
}

bool KeyStatesMatch(UINT32 actual, UINT32 wanted)
{
    actual &= ~0x80000000U;
    wanted &= ~0x80000000U;
    if (actual == wanted) {
        return true;
    }
    for (UINT32 pair : {0x03U, 0x0CU, 0x30U, 0xC0U}) {
        if ((wanted & pair) == pair) {
            if ((actual & pair) == 0) {
                return false;
            }
            actual &= ~pair;
            wanted &= ~pair;
        }
    }
    return actual == wanted;
}

UINT32 MapKeyToAction(VENDOR_KEY_RECORD key)
{
    const EFI_KEY_DATA& k = key.Key;
    for (const KEY_ROW& row : KEY_TABLE) {
        if (KeyStatesMatch(k.KeyState.KeyShiftState, row.Shift) && k.Key.UnicodeChar == row.Character &&
            k.Key.ScanCode == row.Scan) {
            return row.Action;
        }
    }
    CHAR16 c = k.Key.UnicodeChar;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
        return ACTION_LETTER;
    }
    return (c >= u'0' && c <= u'9') ? ACTION_DIGIT : ACTION_NONE;
}

EFI_STATUS SignalGuidEvent(const EFI_GUID* guid)
{
    gFakeEngine.Signalled.push_back(*guid);
    return EFI_SUCCESS;
}

EFI_STATUS ReportStatus(UINT32 type, UINT32 value)
{
    gFakeEngine.StatusCodes.push_back({type, value});
    return EFI_SUCCESS;
}

EFI_STATUS PublishEngineGlobals()
{
    return gFakeEngine.OverrideInstalled ? EFI_SUCCESS : EFI_NOT_FOUND;
}

UINT32 GetVariableCount()
{
    return UINT32(gFakeEngine.VariableCount);
}

static void* CopyOut(const std::vector<UINT8>& data, UINTN* size)
{
    *size = data.size();
    if (data.empty()) {
        return nullptr;
    }
    void* p = AllocZeroedPool(data.size());
    std::memcpy(p, data.data(), data.size());
    return p;
}

void* GetVariableByIndex(UINT32 index, UINTN* size)
{
    auto it = gFakeEngine.Variables.find(index);
    if (it == gFakeEngine.Variables.end()) {
        *size = 0;
        return nullptr;
    }
    return CopyOut(it->second, size);
}

void* CopyWorkingCacheEntry(UINT32 index, UINTN* size)
{
    auto it = gFakeEngine.WorkingCache.find(index);
    if (it == gFakeEngine.WorkingCache.end()) {
        *size = 0;
        return nullptr;
    }
    return CopyOut(it->second, size);
}

EFI_STATUS WriteCacheValue(UINT32 index, UINTN offset, UINTN size, const void* value)
{
    auto& entry = gFakeEngine.WorkingCache[index];
    if (entry.size() < offset + size) {
        entry.resize(offset + size);
    }
    std::memcpy(entry.data() + offset, value, size);
    gFakeEngine.Hooks.push_back(0xFFFF001A);
    return EFI_SUCCESS;
}

void SetTextModeToScreenSize() {}
void ClearGraphicsScreen() {}
void InvalidateBootLogoTable() {}
void SetConsoleTextMode() {}
UINT64 DrawTextScreenLogo()
{
    return gFakeEngine.LogoRows;
}
void SaveGraphicsScreen()
{
    ++gFakeEngine.GraphicsSaves;
}
void RestoreGraphicsScreen()
{
    ++gFakeEngine.GraphicsRestores;
}

// The setup data's page table, as the small services read it.
SETUP_DATA_TABLES gSetupData{};
std::vector<PAGE_RECORD> gFakePages;

UINT32 OffsetTableCount(const UINT8* table)
{
    return table ? UINT32(gFakePages.size()) : 0;
}

EFI_STATUS GetPageByIndex(UINT32 pageIndex, PAGE_RECORD** page)
{
    if (pageIndex >= gFakePages.size()) {
        return EFI_NOT_FOUND;
    }
    *page = &gFakePages[pageIndex];
    return EFI_SUCCESS;
}

UINT8 gEnterSetupRequested = 0;
bool gFakeVersionRecord = false;

EFI_STATUS FormatFirmwareVersionString(CHAR16* buffer, UINTN size)
{
    if (!gFakeVersionRecord) {
        return EFI_NOT_FOUND;
    }
    const char16_t text[] = u"Version 5.01.0007";
    for (UINTN i = 0; i < size && i < sizeof text / 2; ++i) {
        buffer[i] = text[i];
    }
    return EFI_SUCCESS;
}

void* gFakeHobList = nullptr;

void* FindConfigurationTable(const EFI_SYSTEM_TABLE*, const EFI_GUID* guid)
{
    return *guid == HOB_LIST_GUID ? gFakeHobList : nullptr;
}

// Enough of the engine's formatter for the version templates: %x with '0' and a width, %d, %s.
INTN SPrintWide(CHAR16* buffer, UINTN size, const CHAR16* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string out;
    for (UINTN i = 0; format[i]; ++i) {
        if (format[i] != u'%') {
            out += format[i];
            continue;
        }
        ++i;
        bool zero = format[i] == u'0';
        if (zero) {
            ++i;
        }
        UINTN width = 0;
        while (format[i] >= u'0' && format[i] <= u'9') {
            width = width * 10 + (format[i++] - u'0');
        }
        std::u16string piece;
        if (format[i] == u'x' || format[i] == u'd') {
            UINT32 v = va_arg(args, UINT32);
            const UINT32 base = format[i] == u'x' ? 16 : 10;
            do {
                piece.insert(piece.begin(), u"0123456789abcdef"[v % base]);
                v /= base;
            } while (v);
        } else if (format[i] == u's') {
            piece = va_arg(args, const CHAR16*);
        } else {
            piece = std::u16string(1, format[i]);
        }
        while (piece.size() < width) {
            piece.insert(piece.begin(), zero ? u'0' : u' ');
        }
        out += piece;
    }
    va_end(args);
    UINTN n = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(buffer, out.data(), n * 2);
    buffer[n] = 0;
    return INTN(n);
}

VARIABLE_CACHE_ENTRY* gVariableCache = nullptr;
VARIABLE_CACHE_ENTRY* gStdDefaultsCache = nullptr;
VARIABLE_CACHE_ENTRY* gMfgDefaultsCache = nullptr;
UINT32 gVariableCacheCount = 0;
UINT32 gStdDefaultsCacheCount = 0;
UINT32 gMfgDefaultsCacheCount = 0;

EFI_STATUS AccessVariableCache(bool write, VARIABLE_CACHE_ENTRY* cache, UINT32 count, UINT32 index, UINTN offset,
                               UINTN size, void* buffer)
{
    if (!cache || index >= count || offset + size > cache[index].Size) {
        return EFI_INVALID_PARAMETER;
    }
    auto* bytes = static_cast<UINT8*>(cache[index].Buffer) + offset;
    write ? std::memcpy(bytes, buffer, size) : std::memcpy(buffer, bytes, size);
    return EFI_SUCCESS;
}
