#include "board/post/post_hot_keys.h"

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/input/input_actions.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "post/boot/boot_flow.h"
#include "post/boot/hot_keys.h"
#include "post/console/post_screen.h"
#include "post/logo/boot_logo.h"
#include "post/post_services.h"
#include "textui/screen/post_text_area.h"
#include "vendor/key_code.h"

UINT64 gHotKeyBootOption = ~UINT64(0);

namespace {

constexpr UINT32 BOOT_FLOW_BOOT_MENU = 6;
constexpr UINT32 BOOT_FLOW_HOT_KEY_OPTION = 0xA;
constexpr EFI_STRING_ID STRING_ENTERING_BOOT_MENU = 23;
constexpr CHAR16 SETUP_CHARACTER = u'.';
constexpr CHAR16 TAB_CHARACTER = u'\t';
constexpr UINT32 NO_MODIFIERS = 0;

bool gBootMenuMessageShown = false;

bool IsPartialKey(const VENDOR_KEY_RECORD& record)
{
    return (record.Key.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0 && record.Key.Key.ScanCode == SCAN_NULL &&
           record.Key.Key.UnicodeChar == 0;
}

VENDOR_KEY_CODE_PROTOCOL* KeyCodeProtocol()
{
    void* interface = nullptr;
    if (gST->ConsoleInHandle == nullptr ||
        EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &VENDOR_KEY_CODE_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    return static_cast<VENDOR_KEY_CODE_PROTOCOL*>(interface);
}

bool IsSetupKey(const EFI_INPUT_KEY& key)
{
    return (key.UnicodeChar == 0 && (key.ScanCode == SCAN_DELETE || key.ScanCode == SCAN_F2)) ||
           (key.UnicodeChar == SETUP_CHARACTER && key.ScanCode == SCAN_NULL);
}

void RequestBootMenu()
{
    if (!gBootMenuMessageShown) {
        gBootMenuMessageShown = true;
        CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, STRING_ENTERING_BOOT_MENU, nullptr);
        if (text != nullptr) {
            (void)gPostServices.ShowPostText(text); // the request stands even when nothing is shown
        }
        (void)FreeAndClear(&text);
    }
    gBootFlow = BOOT_FLOW_BOOT_MENU;
}

void LeaveQuietBoot()
{
    gQuietBoot = 0;
    ClearGraphicsScreen();
    InvalidateBootLogoTable();
    RunHook(HOOK_LEAVE_QUIET_BOOT, EmptyMethod);
    ResetPostScreen();
}

void ClassifyKey(const VENDOR_KEY_RECORD& record)
{
    const EFI_INPUT_KEY& key = record.Key.Key;
    const UINT32 shift = record.Key.KeyState.KeyShiftState;
    const bool plain = KeyStatesMatch(shift, NO_MODIFIERS);
    if (plain && IsSetupKey(key)) {
        gEnterSetupRequested = 1;
        return;
    }
    if (plain && key.UnicodeChar == 0 && key.ScanCode == SCAN_F8) {
        RequestBootMenu();
        return;
    }
    if (const std::optional<UINT16> option = FindHotKeyBootOption(record.Key)) {
        gBootFlow = BOOT_FLOW_HOT_KEY_OPTION;
        gHotKeyBootOption = *option;
        return;
    }
    if (key.UnicodeChar == TAB_CHARACTER && key.ScanCode == SCAN_NULL && gQuietBoot != 0) {
        LeaveQuietBoot();
    }
}

} // namespace

EFI_STATUS PollPostHotKeys(UINTN, UINTN)
{
    VENDOR_KEY_CODE_PROTOCOL* keys = KeyCodeProtocol();
    if (keys == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (gST->ConIn == nullptr || gEnterSetupRequested != 0 || gBootFlow != 0) {
        return EFI_SUCCESS;
    }
    while (true) {
        VENDOR_KEY_RECORD first{};
        EFI_STATUS status = keys->ReadKey(keys, &first);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (IsPartialKey(first)) {
            return EFI_NOT_READY;
        }
        // Only the first key of a poll counts: a held key must not queue several requests.
        VENDOR_KEY_RECORD dropped{};
        while (!EFI_ERROR(keys->ReadKey(keys, &dropped)) && !IsPartialKey(dropped)) {
        }
        ClassifyKey(first);
    }
}

EFI_STATUS CancelPostTimer()
{
    StopPostRefreshTimer();
    return EFI_SUCCESS;
}
