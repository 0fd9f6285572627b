#include "post/boot/hot_keys.h"

#include "efi_globals.h"
#include "engine/input/input_actions.h"
#include "engine/library/nvram.h"
#include "post/boot/boot_options.h"

std::vector<HOT_KEY_OPTION> gHotKeyOptions;

namespace {

inline constexpr CHAR16 BOOT_OPTION_SUPPORT_NAME[] = u"BootOptionSupport";
constexpr UINT32 BOOT_OPTION_SUPPORT_KEY = 0x1;

// Modifier bits of a Key#### value's key data and the shift-state pairs they stand for.
struct MODIFIER {
    UINT32 KeyDataBit;
    UINT32 ShiftPair;
};
constexpr MODIFIER MODIFIERS[] = {
    {1u << 8, EFI_RIGHT_SHIFT_PRESSED | EFI_LEFT_SHIFT_PRESSED},
    {1u << 9, EFI_RIGHT_CONTROL_PRESSED | EFI_LEFT_CONTROL_PRESSED},
    {1u << 10, EFI_RIGHT_ALT_PRESSED | EFI_LEFT_ALT_PRESSED},
    {1u << 11, EFI_RIGHT_LOGO_PRESSED | EFI_LEFT_LOGO_PRESSED},
    {1u << 12, EFI_MENU_KEY_PRESSED},
    {1u << 13, EFI_SYS_REQ_PRESSED},
};

std::u16string BootOptionName(UINT16 number)
{
    static constexpr char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string name = u"Boot";
    for (int shift = 12; shift >= 0; shift -= 4) {
        name.push_back(DIGITS[(number >> shift) & 0xF]);
    }
    return name;
}

// The CRC-32 of the option's whole Boot#### value; 0 when there is no such option.
UINT32 BootOptionCrc(UINT16 number)
{
    std::vector<UINT8> value = ReadGlobalVariable(BootOptionName(number).c_str());
    UINT32 crc = 0;
    if (value.empty() || EFI_ERROR(gBS->CalculateCrc32(value.data(), value.size(), &crc))) {
        return 0;
    }
    return crc;
}

void MarkKeyOptionsSupported()
{
    UINT32 support = 0;
    UINT32 attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    UINTN size = sizeof(support);
    if (EFI_ERROR(
            gRT->GetVariable(BOOT_OPTION_SUPPORT_NAME, &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size, &support)) ||
        size != sizeof(support)) {
        support = 0;
    }
    support |= BOOT_OPTION_SUPPORT_KEY;
    // The platform may keep this variable read-only and answer for itself.
    (void)gRT->SetVariable(BOOT_OPTION_SUPPORT_NAME, &EFI_GLOBAL_VARIABLE_GUID, attributes, sizeof(support), &support);
}

} // namespace

void SetHotKeyOptions(std::span<const KEY_OPTION> keys)
{
    gHotKeyOptions.clear();
    for (const KEY_OPTION& key : keys) {
        const UINT32 crc = BootOptionCrc(key.BootOption);
        if (crc == 0 || crc != key.BootOptionCrc) {
            continue; // the option is gone or was changed since the key was stored
        }
        HOT_KEY_OPTION entry{};
        entry.ShiftState = EFI_SHIFT_STATE_VALID;
        for (const MODIFIER& modifier : MODIFIERS) {
            if ((key.KeyData & modifier.KeyDataBit) != 0) {
                entry.ShiftState |= modifier.ShiftPair;
            }
        }
        entry.BootOption = key.BootOption;
        entry.OptionCrc = crc;
        for (size_t i = key.KeyCount; i-- > 0;) {
            entry.ScanCode |= key.Keys[i].ScanCode;
            entry.Character = CHAR16(entry.Character | key.Keys[i].UnicodeChar);
        }
        gHotKeyOptions.push_back(entry);
    }
}

void LoadHotKeyOptions()
{
    MarkKeyOptionsSupported();
    std::vector<BOOT_OPTION> boot;
    std::vector<BOOT_OPTION> drivers;
    std::vector<KEY_OPTION> keys;
    (void)ReadLoadOptions(boot, drivers, keys); // what was read before a failure still counts
    SetHotKeyOptions(keys);
}

std::optional<UINT16> FindHotKeyBootOption(const EFI_KEY_DATA& key)
{
    for (const HOT_KEY_OPTION& option : gHotKeyOptions) {
        if (option.ScanCode == key.Key.ScanCode && option.Character == key.Key.UnicodeChar &&
            KeyStatesMatch(key.KeyState.KeyShiftState, option.ShiftState)) {
            return option.BootOption;
        }
    }
    return std::nullopt;
}
