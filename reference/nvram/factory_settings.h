// The NVRAM of a factory-new board: the settings that the setup engine reads at start, each
// at its full size, so that a later write of a few bytes into one finds the whole record.
#pragma once

#include <span>

#include "uefi.h"

inline constexpr EFI_GUID SETUP_VARIABLE_GUID = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr EFI_GUID ENGINE_SETTINGS_VARIABLE_GUID = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr EFI_GUID BOARD_ITEM_CONTROL_VARIABLE_GUID = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
inline constexpr EFI_GUID NETWORK_STACK_VARIABLE_GUID = {
    0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};

inline constexpr const CHAR16* SETUP_VARIABLE = u"Setup";
inline constexpr const CHAR16* ENGINE_SETTINGS_VARIABLE = u"ZULVEYSetup";
inline constexpr const CHAR16* BOARD_ITEM_CONTROL_VARIABLE = u"SIBoardItemControl";
inline constexpr const CHAR16* NETWORK_STACK_VARIABLE = u"NetworkStackVar";

// The board's setup settings. Their bytes belong to the board's forms; the factory state is
// all zeros, the first choice of every question.
inline constexpr size_t SETUP_VARIABLE_SIZE = 459;

// The quiet-boot byte of the engine's settings.
enum QUIET_BOOT_MODE : UINT8 {
    QuietBootText = 0,
    QuietBootLogo = 1,
    QuietBootScaledLogo = 2,
};

inline constexpr size_t PASSWORD_DATA_SIZE = 80;

// The engine's own settings: two password blocks, empty on a new board, and the quiet-boot mode.
struct ENGINE_SETTINGS_RECORD {
    UINT8 PasswordData[PASSWORD_DATA_SIZE];
    UINT8 QuietBoot;
};
static_assert(sizeof(ENGINE_SETTINGS_RECORD) == 81);
static_assert(offsetof(ENGINE_SETTINGS_RECORD, QuietBoot) == 80);

inline constexpr size_t BOARD_ITEM_CONTROL_SIZE = 35;
inline constexpr size_t BOARD_ITEM_PROMPT_LINE = 7;
inline constexpr size_t BOARD_ITEM_ONLINE_UPDATE = 24;

// Switches of the board's own items; byte 7 shows the setup prompt line under the POST logo,
// byte 24 offers the online update in the flash utility (the board has a network card).
struct BOARD_ITEM_CONTROL_RECORD {
    UINT8 Items[BOARD_ITEM_CONTROL_SIZE];
};
static_assert(sizeof(BOARD_ITEM_CONTROL_RECORD) == 35);

// The firmware's network stack switch: byte 0 is 1 while the stack runs, as it always does on
// this board.
struct NETWORK_STACK_RECORD {
    UINT8 Enabled;
    UINT8 Reserved[7];
};
static_assert(sizeof(NETWORK_STACK_RECORD) == 8);

inline constexpr QUIET_BOOT_MODE FACTORY_QUIET_BOOT = QuietBootLogo;
// Seconds of the POST wait for the setup and boot-menu keys.
inline constexpr UINT16 FACTORY_POST_TIMEOUT = 3;
inline constexpr char FACTORY_PLATFORM_LANG[] = "en-US";

struct FACTORY_VARIABLE {
    const CHAR16* Name;
    const EFI_GUID* Guid;
    UINT32 Attributes;
    std::span<const UINT8> Value;
};

// In the order they are written. "Setup" comes last: its presence marks a board whose NVRAM
// was seeded completely.
[[nodiscard]] std::span<const FACTORY_VARIABLE> FactoryVariables();

// Writes the factory settings when the board has none ("Setup" is missing). Variables that the
// stock firmware created before us are overwritten: on a new board the factory values hold.
// EFI_ALREADY_STARTED when the board was seeded before.
[[nodiscard]] EFI_STATUS SeedFactorySettings();
