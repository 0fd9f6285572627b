// The engine's hooks: numbered events at which the engine calls a list of handlers fixed at
// build time. The board layer overrides engine behaviour by listing its handlers in the hook
// table. Each raise passes a default, which runs only when the hook id is absent from the
// table; a present hook runs its handlers instead, in table order, even when it lists none.
#pragma once

#include <span>

#include "engine/input/input_actions.h"
#include "uefi.h"

enum HOOK_ID : UINT32 {
    HOOK_DRAW_POST_SCREEN = 0xFFFF0001,
    HOOK_CHECK_POST_PASSWORD = 0xFFFF0002,
    HOOK_CHECK_SETUP_PASSWORD = 0xFFFF0003,
    HOOK_BEGIN_BOOT = 0xFFFF0004,
    HOOK_ENGINE_LOADED = 0xFFFF0005,
    HOOK_POST_START = 0xFFFF0006,
    HOOK_KEY_TO_ACTION = 0xFFFF0007,
    HOOK_POLL_HOT_KEYS = 0xFFFF0008,
    HOOK_BEFORE_LEGACY_BOOT = 0xFFFF0009,
    HOOK_AFTER_LEGACY_BOOT = 0xFFFF000A,
    HOOK_BEFORE_EFI_BOOT = 0xFFFF000B,
    HOOK_AFTER_EFI_BOOT = 0xFFFF000C,
    HOOK_AFTER_SAVE_CHANGES = 0xFFFF000D,
    HOOK_AFTER_LOAD_DEFAULTS = 0xFFFF000E,
    HOOK_POST_WAIT_TICK = 0xFFFF000F,
    HOOK_SPARE_10 = 0xFFFF0010,
    HOOK_SPARE_11 = 0xFFFF0011,
    HOOK_SPARE_12 = 0xFFFF0012,
    HOOK_SPARE_13 = 0xFFFF0013,
    HOOK_ENCODE_PASSWORD = 0xFFFF0014,
    HOOK_GET_CONTROL_COLORS = 0xFFFF0015,
    HOOK_INPUT_REJECTED = 0xFFFF0016,
    HOOK_SETTINGS_RESTORED = 0xFFFF0017,
    HOOK_DEFAULTS_LOADED = 0xFFFF0018,
    HOOK_AFTER_DISCARD_CHANGES = 0xFFFF0019,
    HOOK_VALUE_CHANGED = 0xFFFF001A,
    HOOK_SHOW_BOOT_MENU = 0xFFFF001B,
    HOOK_BOOT_MENU_SELECTION = 0xFFFF001C,
    HOOK_LOAD_DEFAULTS = 0xFFFF001D,
    HOOK_BEFORE_SYSTEM_RESET = 0xFFFF001E,
    HOOK_POINTER_TO_ACTION = 0xFFFF001F,
    HOOK_BOOT_OVERRIDE = 0xFFFF0020,
    HOOK_POST_SCREEN_READY = 0xFFFF0021,
    HOOK_FRONT_END_PAGES = 0xFFFF0022,
    HOOK_POST_SCREEN_RESET = 0xFFFF0023,
    HOOK_SPARE_24 = 0xFFFF0024,
    HOOK_LEAVE_QUIET_BOOT = 0xFFFF0025,
    HOOK_FRONT_END_STARTED = 0xFFFF0026,
    HOOK_SPARE_27 = 0xFFFF0027,
};

constexpr UINT32 HOOK_CONTROL_COLOR_COUNT = 15;

// Handler signatures by the form of their hook. Plain and pair results are not read; the
// password check ORs the low bytes of its handlers' results.
using HOOK_PLAIN_HANDLER = EFI_STATUS (*)();
using HOOK_PAIR_HANDLER = EFI_STATUS (*)(UINTN first, UINTN second);
using HOOK_OBJECT_HANDLER = UINT64 (*)(void* object);
using HOOK_KEY_HANDLER = UINT32 (*)(VENDOR_KEY_RECORD key);
using HOOK_COLORS_HANDLER = UINT64 (*)(UINT8* const colors[HOOK_CONTROL_COLOR_COUNT]);
using HOOK_POINTER_HANDLER = UINT32 (*)(const POINTER_EVENT_RECORD* event);

// One hook of the table: its id and its handlers, in call order, in the list of its form.
// A hook uses one list; the others stay empty.
struct HOOK_ENTRY {
    HOOK_ID Id;
    std::span<const HOOK_PLAIN_HANDLER> Plain;
    std::span<const HOOK_PAIR_HANDLER> Pair;
    std::span<const HOOK_OBJECT_HANDLER> Object;
    std::span<const HOOK_KEY_HANDLER> Key;
    std::span<const HOOK_COLORS_HANDLER> Colors;
    std::span<const HOOK_POINTER_HANDLER> Pointer;
};

using HOOK_TABLE = std::span<const HOOK_ENTRY>;

// The build's hook table, in ascending id order; defined by the board layer.
extern const HOOK_TABLE gHookTable;

// The entry of id, or NULL when the id is absent.
const HOOK_ENTRY* FindHookOverrides(HOOK_TABLE table, UINT32 id);

// The raisers, over a given table (for tests) and over gHookTable.
void RunHookIn(HOOK_TABLE table, UINT32 id, HOOK_PLAIN_HANDLER fallback);
void RunHookWithArgsIn(HOOK_TABLE table, UINT32 id, HOOK_PAIR_HANDLER fallback, UINTN first, UINTN second);
UINT64 RunHookWithObjectIn(HOOK_TABLE table, UINT32 id, HOOK_OBJECT_HANDLER fallback, void* object);
UINT8 RunPostPasswordHookIn(HOOK_TABLE table, HOOK_PLAIN_HANDLER fallback);
UINT32 MapKeyToActionIn(HOOK_TABLE table, VENDOR_KEY_RECORD key);
UINT64 GetControlColorsIn(HOOK_TABLE table, UINT8* const colors[HOOK_CONTROL_COLOR_COUNT],
                          HOOK_COLORS_HANDLER fallback);
UINT32 MapMouseToActionIn(HOOK_TABLE table, const POINTER_EVENT_RECORD* event);

void RunHook(UINT32 id, HOOK_PLAIN_HANDLER fallback);
void RunHookWithArgs(UINT32 id, HOOK_PAIR_HANDLER fallback, UINTN first, UINTN second);
UINT64 RunHookWithObject(UINT32 id, HOOK_OBJECT_HANDLER fallback, void* object);
// HOOK_CHECK_POST_PASSWORD: the low bytes of the handlers' results ORed. The raise site passes
// the board's PromptPostPassword as the default.
UINT8 RunPostPasswordHook(HOOK_PLAIN_HANDLER fallback);
// HOOK_GET_CONTROL_COLORS: every handler fills the same 15 colour bytes. The raise site passes
// the board's GetDefaultControlColors as the default.
UINT64 GetControlColors(UINT8* const colors[HOOK_CONTROL_COLOR_COUNT], HOOK_COLORS_HANDLER fallback);

// HOOK_POLL_HOT_KEYS raised as the notify function of the POST timers: its handlers get the
// event and the context. Defined with the hook table, which knows the hook's default.
void EFIAPI RaisePollHotKeysHook(EFI_EVENT event, void* context);

// Handlers that do nothing, for hooks whose list names them.
EFI_STATUS EmptyMethod();
EFI_STATUS EmptyPairMethod(UINTN first, UINTN second);
UINT64 ReturnSuccess(void* object);
