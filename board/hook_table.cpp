// The build's hook table: every hook id in ascending order with its handlers in call order.
// A hook listed with no handlers is present: raising it runs nothing, not even its default.
// Handlers that later work provides are added to their lists as they are built.
#include "board/boot/boot_device_names.h"
#include "board/boot/save_boot_hooks.h"
#include "board/extension/reset_hooks.h"
#include "board/extension/setup_extension.h"
#include "board/password/password_hooks.h"
#include "board/post/post_hot_keys.h"
#include "board/secure_boot/secure_boot_state.h"
#include "engine/hooks/drive_settings.h"
#include "engine/hooks/hooks.h"
#include "post/boot/boot_menu.h"
#include "post/logo/video_mode.h"
#include "post/os_indications.h"
#include "post/post_control.h"
#include "textui/password/password_encoding.h"
#include "textui/services/boot_flow_services.h"
#include "textui/upcalls.h"

namespace {

constexpr HOOK_PLAIN_HANDLER EMPTY[] = {EmptyMethod};
constexpr HOOK_PAIR_HANDLER EMPTY_PAIR[] = {EmptyPairMethod};
constexpr HOOK_OBJECT_HANDLER SPARE[] = {ReturnSuccess};

constexpr HOOK_PLAIN_HANDLER BEFORE_SYSTEM_RESET[] = {ClearCmosFlagHook, EmptyMethod, EmptyMethod,
                                                      DisableDriveSettingsPreservation};
constexpr HOOK_PLAIN_HANDLER ENGINE_LOADED[] = {HandleEntryOsIndications, InstallPostControlProtocol};
constexpr HOOK_PLAIN_HANDLER DRAW_POST_SCREEN[] = {ShowPostMessage, ServicePendingResetRequest, DrawHighResPostLogo,
                                                   SignalConsoleReady, BlankHighResPostLogo};
constexpr HOOK_PLAIN_HANDLER CHECK_POST_PASSWORD[] = {CheckUserPasswordPolicy, RegisterHddSecurityNotify};
constexpr HOOK_PLAIN_HANDLER CHECK_SETUP_PASSWORD[] = {PromptSetupPassword, LabelDiskBootOptions,
                                                       NotifyOsLoaderHintOnSetup};
constexpr HOOK_PAIR_HANDLER POLL_HOT_KEYS[] = {PollPostHotKeys};
constexpr HOOK_PLAIN_HANDLER BEFORE_LEGACY_BOOT[] = {EmptyMethod, ClearLegacyTableCopies, SetVideoModeFromEdid};
constexpr HOOK_PLAIN_HANDLER AFTER_LEGACY_BOOT[] = {ForgetLastBoot, EmptyMethod, RetryLegacyBootGroup};
constexpr HOOK_PLAIN_HANDLER BEFORE_EFI_BOOT[] = {CancelPostTimer, PublishLegacyTableCopies, NotifyBoardBeforeEfiBoot,
                                                  LaunchVendorOsLoader};
constexpr HOOK_PLAIN_HANDLER AFTER_EFI_BOOT[] = {EmptyMethod, NotifyBoardAfterEfiBoot};
constexpr HOOK_PLAIN_HANDLER AFTER_SAVE_CHANGES[] = {EmptyMethod, CountSaves};
constexpr HOOK_PLAIN_HANDLER BOOT_MENU_SELECTION[] = {MarkBbsPopupAndBoot};
constexpr HOOK_KEY_HANDLER KEY_TO_ACTION[] = {TranslateKeyToAction};
constexpr HOOK_POINTER_HANDLER POINTER_TO_ACTION[] = {TranslatePointerToAction};
constexpr HOOK_PAIR_HANDLER ENCODE_PASSWORD[] = {EncodePasswordHandler};
constexpr HOOK_COLORS_HANDLER CONTROL_COLORS[] = {GetDefaultControlColors};
constexpr HOOK_PLAIN_HANDLER AFTER_LOAD_DEFAULTS[] = {EmptyMethod, CheckSecureBootVariables,
                                                      RestoreTpmSettingsAfterDefaults};
constexpr HOOK_PLAIN_HANDLER AFTER_DISCARD_CHANGES[] = {EmptyMethod, CheckSecureBootVariables};
constexpr HOOK_PLAIN_HANDLER FRONT_END_STARTED[] = {EmptyMethod, EmptyMethod, PrepareCsmSettingsWatch,
                                                    InstallSetupExtensionProtocol};
constexpr HOOK_PLAIN_HANDLER POST_SCREEN_RESET[] = {EmptyMethod, SignalConsoleReady};
constexpr HOOK_PLAIN_HANDLER BOOT_OVERRIDE[] = {ResetOnFlashUpdateBootMode, EmptyMethod};

constexpr HOOK_ENTRY Plain(HOOK_ID id, std::span<const HOOK_PLAIN_HANDLER> handlers = {})
{
    return {.Id = id, .Plain = handlers};
}
constexpr HOOK_ENTRY Pair(HOOK_ID id, std::span<const HOOK_PAIR_HANDLER> handlers = {})
{
    return {.Id = id, .Pair = handlers};
}
constexpr HOOK_ENTRY Object(HOOK_ID id, std::span<const HOOK_OBJECT_HANDLER> handlers)
{
    return {.Id = id, .Object = handlers};
}

constexpr HOOK_ENTRY HOOKS[] = {
    Plain(HOOK_DRAW_POST_SCREEN, DRAW_POST_SCREEN),
    Plain(HOOK_CHECK_POST_PASSWORD, CHECK_POST_PASSWORD),
    Plain(HOOK_CHECK_SETUP_PASSWORD, CHECK_SETUP_PASSWORD),
    Plain(HOOK_BEGIN_BOOT, EMPTY),
    Plain(HOOK_ENGINE_LOADED, ENGINE_LOADED),
    Plain(HOOK_POST_START, EMPTY),
    {.Id = HOOK_KEY_TO_ACTION, .Key = KEY_TO_ACTION},
    Pair(HOOK_POLL_HOT_KEYS, POLL_HOT_KEYS),
    Plain(HOOK_BEFORE_LEGACY_BOOT, BEFORE_LEGACY_BOOT),
    Plain(HOOK_AFTER_LEGACY_BOOT, AFTER_LEGACY_BOOT),
    Plain(HOOK_BEFORE_EFI_BOOT, BEFORE_EFI_BOOT),
    Plain(HOOK_AFTER_EFI_BOOT, AFTER_EFI_BOOT),
    Plain(HOOK_AFTER_SAVE_CHANGES, AFTER_SAVE_CHANGES),
    Plain(HOOK_AFTER_LOAD_DEFAULTS, AFTER_LOAD_DEFAULTS),
    Plain(HOOK_POST_WAIT_TICK, EMPTY),
    Object(HOOK_SPARE_10, SPARE),
    Object(HOOK_SPARE_11, SPARE),
    Object(HOOK_SPARE_12, SPARE),
    Object(HOOK_SPARE_13, SPARE),
    Pair(HOOK_ENCODE_PASSWORD, ENCODE_PASSWORD),
    {.Id = HOOK_GET_CONTROL_COLORS, .Colors = CONTROL_COLORS},
    Plain(HOOK_INPUT_REJECTED, EMPTY),
    Plain(HOOK_SETTINGS_RESTORED, EMPTY),
    Plain(HOOK_DEFAULTS_LOADED, EMPTY),
    Plain(HOOK_AFTER_DISCARD_CHANGES, AFTER_DISCARD_CHANGES),
    Plain(HOOK_VALUE_CHANGED, EMPTY),
    Plain(HOOK_SHOW_BOOT_MENU),
    Plain(HOOK_BOOT_MENU_SELECTION, BOOT_MENU_SELECTION),
    Pair(HOOK_LOAD_DEFAULTS),
    Plain(HOOK_BEFORE_SYSTEM_RESET, BEFORE_SYSTEM_RESET),
    {.Id = HOOK_POINTER_TO_ACTION, .Pointer = POINTER_TO_ACTION},
    Plain(HOOK_BOOT_OVERRIDE, BOOT_OVERRIDE),
    Plain(HOOK_POST_SCREEN_READY, EMPTY),
    Plain(HOOK_FRONT_END_PAGES),
    Plain(HOOK_POST_SCREEN_RESET, POST_SCREEN_RESET),
    Pair(HOOK_SPARE_24, EMPTY_PAIR),
    Plain(HOOK_LEAVE_QUIET_BOOT, EMPTY),
    Plain(HOOK_FRONT_END_STARTED, FRONT_END_STARTED),
    Plain(HOOK_SPARE_27),
};

} // namespace

const HOOK_TABLE gHookTable = HOOKS;

void EFIAPI RaisePollHotKeysHook(EFI_EVENT event, void* context)
{
    // The hook is in the table, so its handlers run and the default is not needed here.
    RunHookWithArgs(HOOK_POLL_HOT_KEYS, nullptr, reinterpret_cast<UINTN>(event), reinterpret_cast<UINTN>(context));
}
