// The stored forms of boot and driver options, their hot keys and the variable names that
// hold them. Every value comes from NVRAM, which other programs write: a value that does not
// parse is skipped, never trusted in part.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "uefi.h"

constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;

// A parsed load option; the spans borrow from the variable's bytes.
struct LOAD_OPTION_VIEW {
    UINT32 Attributes;
    std::u16string Description;
    std::span<const UINT8> FilePathList;
    std::span<const UINT8> OptionalData;
};

// Nothing when the description is not terminated, the file-path list does not fit, or a node
// of the list is damaged or no end node closes it.
std::optional<LOAD_OPTION_VIEW> ParseLoadOption(std::span<const UINT8> value);

enum class LOAD_OPTION_KIND : UINT8 {
    BOOT,
    DRIVER,
    KEY,
};

struct LOAD_OPTION_NAME {
    LOAD_OPTION_KIND Kind;
    UINT16 Number;
};

// "Boot####", "Driver####" or "Key####" with four hexadecimal digits, in any case.
std::optional<LOAD_OPTION_NAME> ParseLoadOptionName(std::u16string_view name);

constexpr size_t KEY_OPTION_MAX_KEYS = 3;

struct KEY_OPTION {
    UINT32 KeyData;
    UINT32 BootOptionCrc;
    UINT16 BootOption;
    UINT8 KeyCount;
    EFI_INPUT_KEY Keys[KEY_OPTION_MAX_KEYS];
};

// A Key#### value: the keys follow the 10-byte header; a value too short for the count of
// keys its header names is refused.
std::optional<KEY_OPTION> ParseKeyOption(std::span<const UINT8> value);
