#include "textui/password/password_prompt.h"

#include "debug_console.h"
#include "engine/forms/upcalls.h"
#include "engine/hooks/hooks.h"
#include "engine/input/input_actions.h"
#include "engine/library/lookups.h"
#include "engine/library/signal.h"
#include "engine/strings/hii_strings.h"
#include "textui/password/display_override.h"
#include "textui/password/password_data.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"
#include "textui/upcalls.h"

#include <cstring>

UINT32 gPasswordType = PASSWORD_LEVEL_NONE;

UINT32 GetSystemAccessLevel()
{
    return gPasswordType;
}

namespace {

constexpr UINT8 ATTRIBUTE_PROMPT_BOX = 0x1F;   // white on blue
constexpr UINT8 ATTRIBUTE_PROMPT_INPUT = 0x71; // blue on light grey
constexpr UINT64 PROMPT_BOX_ROWS = 5;
constexpr UINT32 STATUS_CODE_ERROR_MAJOR = 0x80000002;
constexpr UINT8 SYSTEM_ACCESS_USER = 1;
constexpr UINT8 SYSTEM_ACCESS_ADMIN = 0;
constexpr CHAR16 CHAR_BACKSPACE = 0x08;
constexpr CHAR16 CHAR_MASK = u'*';
constexpr CHAR16 PRINTABLE_FIRST = 0x20;
constexpr CHAR16 PRINTABLE_LAST = 0x7E;

EFI_STATUS NoRejectHandler()
{
    return EFI_SUCCESS;
}

bool ReadKeyRecord(VENDOR_KEY_RECORD* key)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface))) {
        return false;
    }
    auto* keyCode = static_cast<VENDOR_KEY_CODE_PROTOCOL*>(interface);
    *key = {};
    return !EFI_ERROR(keyCode->ReadKey(keyCode, key));
}

void ResetConsoleInput()
{
    if (gST->ConIn) {
        (void)gST->ConIn->Reset(gST->ConIn, FALSE); // drops typed-ahead keys; nothing to do on failure
    }
}

void PlaceCursor(UINT64 column, UINT64 row)
{
    if (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut) {
        (void)out->SetCursorPosition(out, column, row);
        (void)out->EnableCursor(out, TRUE);
    }
}

void DrawMask(CHAR16* mask, UINT64 count, UINT64 maximum, UINT64 column, UINT64 row)
{
    for (UINT64 i = 0; i < maximum; ++i) {
        mask[i] = i < count ? CHAR_MASK : u' ';
    }
    mask[maximum] = 0;
    DrawString(column, row, mask, ATTRIBUTE_KEEP);
    MarkRowsDirty(row, row);
    FlushScreenBuffer();
    PlaceCursor(count < maximum ? column + count : column + maximum - 1, row);
}

// Compares the typed text, upper-cased and encoded, with the stored blocks.
UINT32 MatchStoredPassword(const CHAR16* typed)
{
    void* stored = nullptr;
    UINTN size = 0;
    ReadPasswordVariable(&stored, &size);
    if (!stored || size != sizeof(PASSWORD_DATA)) {
        FreeSecret(stored, size);
        return PASSWORD_LEVEL_NONE;
    }
    const auto* data = static_cast<const PASSWORD_DATA*>(stored);
    CSecretBuffer<CHAR16> upper(PASSWORD_MAX_CHARS + 1);
    CSecretBuffer<CHAR16> encoded(PASSWORD_MAX_CHARS + 1);
    UINT32 level = PASSWORD_LEVEL_NONE;
    if (upper && encoded) {
        for (UINTN i = 0; i < PASSWORD_MAX_CHARS && typed[i]; ++i) {
            upper[i] = typed[i];
            encoded[i] = typed[i];
        }
        UpperCaseString(upper.Get(), PASSWORD_MAX_CHARS);
        RunHookWithArgs(HOOK_ENCODE_PASSWORD, EncodePasswordHandler, reinterpret_cast<UINTN>(encoded.Get()),
                        PASSWORD_BLOCK_SIZE);
        auto matches = [&](const UINT8* block) {
            return std::memcmp(upper.Get(), block, PASSWORD_BLOCK_SIZE) == 0 ||
                   std::memcmp(encoded.Get(), block, PASSWORD_BLOCK_SIZE) == 0;
        };
        if (matches(data->UserBlock)) {
            level = PASSWORD_LEVEL_USER;
        }
        if (matches(data->AdminBlock)) {
            level = PASSWORD_LEVEL_ADMIN;
        }
    }
    FreeSecret(stored, size);
    return level;
}

void GrantAccess(UINT32 level, UINT32 installed)
{
    ClearScreen(ATTRIBUTE_DEFAULT);
    FlushScreenBuffer();
    if ((installed & PASSWORD_INSTALLED_ADMIN) == 0) {
        level = PASSWORD_LEVEL_ADMIN; // without an administrator password every password gives full access
    }
    SetSystemAccess(level);
    (void)SignalGuidEvent(level == PASSWORD_LEVEL_ADMIN ? &ADMIN_ACCESS_GRANTED_GUID : &USER_ACCESS_GRANTED_GUID);
}

} // namespace

void SetSystemAccess(UINT32 level)
{
    gPasswordType = level;
    if (level == PASSWORD_LEVEL_NONE) {
        return;
    }
    UINT8 access = level == PASSWORD_LEVEL_USER ? SYSTEM_ACCESS_USER : SYSTEM_ACCESS_ADMIN;
    // Readers fall back to full checks when the variable is missing; a failed write changes nothing here.
    (void)gRT->SetVariable(u"SystemAccess", &SYSTEM_ACCESS_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof access,
                           &access);
}

UINT32 CheckPostPassword(UINT64* attempts)
{
    (void)SignalGuidEvent(&PASSWORD_CHECK_START_GUID);
    (void)ReportStatus(EFI_PROGRESS_CODE, STATUS_PASSWORD_CHECK_STARTED);
    DebugConsoleLine("password: asked");
    RaisePollHotKeysHook(nullptr, nullptr);
    ResetConsoleInput();

    SAVED_SCREEN* before = SaveScreenBuffer();
    CPoolBuffer<CHAR16> errorText(GetHiiString(ENGINE_PACKAGE_LIST, STRING_INVALID_PASSWORD, nullptr));
    UINT64 inputWidth = TextColumns(errorText.Get());
    if (inputWidth <= PASSWORD_MAX_CHARS) {
        inputWidth = PASSWORD_MAX_CHARS;
    }
    UINT64 column = 0;
    UINT64 row = 0;
    (void)DrawPasswordPromptBox(STRING_ENTER_PASSWORD, inputWidth, &column, &row);

    const UINT32 installed = GetPasswordInstalledState();
    UINT32 granted = PASSWORD_LEVEL_NONE;
    {
        CSecretBuffer<CHAR16> input(PASSWORD_MAX_CHARS + 1);
        while (input && attempts && *attempts != 0) {
            if (ReadMaskedLine(input.Get(), PASSWORD_MAX_CHARS, column, row) == EFI_ABORTED) {
                continue; // Esc restarts the entry and costs no attempt
            }
            granted = MatchStoredPassword(input.Get()) & installed;
            input.Wipe();
            if (granted != PASSWORD_LEVEL_NONE) {
                break;
            }
            (void)ShowPasswordPromptLine(PASSWORD_MAX_CHARS, STRING_INVALID_PASSWORD, column, row, *attempts != 1);
            --*attempts;
        }
    }

    if (granted == PASSWORD_LEVEL_NONE) {
        DebugConsoleLine("password: refused");
        (void)SignalGuidEvent(&PASSWORD_REJECTED_GUID);
        (void)ReportStatus(STATUS_CODE_ERROR_MAJOR, STATUS_PASSWORD_REFUSED);
        (void)ShowPasswordPromptLine(PASSWORD_MAX_CHARS, STRING_INVALID_PASSWORD, column, row, FALSE);
    } else {
        GrantAccess(granted, installed);
        granted = gPasswordType;
        DebugConsoleLineHex("password: accepted, access level ", granted);
    }
    (void)SignalGuidEvent(&PASSWORD_CHECK_END_GUID);

    if (before && gScreenBuffer) {
        // Shown with the next flush of the rows it covers.
        *gScreenBuffer = *before;
        gScreenBuffer->Signature = SCREEN_SIGNATURE_LIVE;
        FreeTextPool(before);
    }
    return granted;
}

EFI_STATUS DrawPasswordPromptBox(UINT16 titleId, UINT64 inputWidth, UINT64* column, UINT64* row)
{
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* over = FindDisplayOverride()) {
        return over->DrawPasswordPromptBox(titleId, inputWidth, column, row);
    }
    SetConsoleTextMode();
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    UINTN modeColumns = 0;
    UINTN modeRows = 0;
    if (out && out->Mode && !EFI_ERROR(out->QueryMode(out, UINTN(out->Mode->Mode), &modeColumns, &modeRows))) {
        if (modeColumns != gScreenColumns || modeRows != gScreenRows) {
            SetTextModeToScreenSize();
        }
    } else {
        gScreenColumns = SCREEN_FALLBACK_COLUMNS;
        gScreenRows = SCREEN_FALLBACK_ROWS;
    }
    ClearGraphicsScreen();
    FlushScreenBuffer();

    CPoolBuffer<CHAR16> title(titleId == NO_TITLE ? nullptr : GetHiiString(ENGINE_PACKAGE_LIST, titleId, nullptr));
    UINT64 width = inputWidth + 4;
    if (title && TextColumns(title.Get()) + 6 > width) {
        width = TextColumns(title.Get()) + 6;
    }
    UINT64 lines = 1;
    const UINT64 room = gScreenColumns - 2;
    if (width >= room) {
        lines = (width + room - 1) / room;
        width = room;
    }
    const UINT64 top = (gScreenRows - PROMPT_BOX_ROWS) / 2;
    const UINT64 left = (gScreenColumns - width - 2) / 2;
    FillScreenRect(left, top, width, lines + 4, ATTRIBUTE_PROMPT_BOX);
    if (width != 0) {
        DrawBox(left, top, width, lines + 4);
    }
    if (title) {
        DrawTextBlock(left + 2, top, width - 3, lines, title.Get(), ATTRIBUTE_KEEP);
    }
    *column = (gScreenColumns - width) / 2 + 1;
    *row = top + lines + 1;
    MarkRowsDirty(top, *row + 2);
    FlushScreenBuffer();
    return EFI_SUCCESS;
}

EFI_STATUS ShowPasswordPromptLine(UINT64 width, UINT16 stringId, UINT64 column, UINT64 row, UINT8 waitForEnter)
{
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* over = FindDisplayOverride()) {
        return over->ShowPasswordPromptLine(width, stringId, column, row, waitForEnter);
    }
    FillScreenRect(column, row, width, 1, ATTRIBUTE_PROMPT_BOX);
    CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, stringId, nullptr));
    DrawString(column, row, text.Get(), ATTRIBUTE_KEEP);
    MarkRowsDirty(row >= 2 ? row - 2 : 0, row + 2);
    FlushScreenBuffer();
    if (waitForEnter && gST->ConIn) {
        EFI_INPUT_KEY key{};
        do {
            key = {};
            (void)gST->ConIn->ReadKeyStroke(gST->ConIn, &key); // polled: this may run inside a notification
        } while (key.UnicodeChar != CHAR_CR);
        UINT64 columns = TextColumns(text.Get());
        CPoolBuffer<CHAR16> blanks = CPoolBuffer<CHAR16>(AllocateArray<CHAR16>(columns + 1));
        for (UINT64 i = 0; blanks && i < columns; ++i) {
            blanks[i] = u' ';
        }
        DrawString(column, row, blanks.Get(), ATTRIBUTE_KEEP);
    }
    return EFI_SUCCESS;
}

EFI_STATUS ReadMaskedLine(CHAR16* buffer, UINT64 maximum, UINT64 column, UINT64 row)
{
    if (ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* over = FindDisplayOverride()) {
        return over->ReadMaskedLine(buffer, maximum, column, row, 0);
    }
    if (!buffer || maximum == 0) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN bufferBytes = (maximum + 1) * sizeof(CHAR16);
    WipeMemory(buffer, bufferBytes);
    CPoolBuffer<CHAR16> mask = CPoolBuffer<CHAR16>(AllocateArray<CHAR16>(maximum + 1));
    if (!mask) {
        return EFI_OUT_OF_RESOURCES;
    }
    FillScreenRect(column, row, maximum, 1, ATTRIBUTE_PROMPT_INPUT);
    MarkRowsDirty(row, row);
    FlushScreenBuffer();
    PlaceCursor(column, row);

    UINT64 count = 0;
    while (true) {
        VENDOR_KEY_RECORD key;
        if (!ReadKeyRecord(&key)) {
            continue;
        }
        const EFI_INPUT_KEY k = key.Key.Key;
        if ((key.Key.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) && k.ScanCode == SCAN_NULL &&
            k.UnicodeChar == 0) {
            continue; // a shift or toggle key alone
        }
        if (k.UnicodeChar == 0) {
            if (k.ScanCode == SCAN_ESC) {
                ResetConsoleInput();
                WipeMemory(buffer, bufferBytes);
                return EFI_ABORTED;
            }
            if (k.ScanCode == SCAN_NULL) {
                RunHook(HOOK_INPUT_REJECTED, NoRejectHandler);
            }
        } else if (k.UnicodeChar == CHAR_BACKSPACE) {
            if (count > 0) {
                buffer[--count] = 0;
            }
        } else if (k.UnicodeChar == CHAR_CR) {
            ResetConsoleInput();
            return EFI_SUCCESS;
        } else if (k.UnicodeChar >= PRINTABLE_FIRST && k.UnicodeChar <= PRINTABLE_LAST && count < maximum) {
            buffer[count++] = k.UnicodeChar;
        }
        DrawMask(mask.Get(), count, maximum, column, row);
    }
}
