#include "post/boot/hot_keys.h"

#include "post/boot/boot_options.h"

std::vector<KEY_OPTION> gHotKeyOptions;

void LoadHotKeyOptions()
{
    std::vector<BOOT_OPTION> boot;
    std::vector<BOOT_OPTION> drivers;
    std::vector<KEY_OPTION> keys;
    (void)ReadLoadOptions(boot, drivers, keys); // what was read before a failure still counts
    gHotKeyOptions = std::move(keys);
}

std::optional<UINT16> FindHotKeyBootOption(const EFI_INPUT_KEY& key)
{
    for (const KEY_OPTION& option : gHotKeyOptions) {
        if (option.KeyCount == 1 && option.Keys[0].ScanCode == key.ScanCode &&
            option.Keys[0].UnicodeChar == key.UnicodeChar) {
            return option.BootOption;
        }
    }
    return std::nullopt;
}
