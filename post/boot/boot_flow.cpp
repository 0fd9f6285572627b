#include "post/boot/boot_flow.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/defaults/user_defaults.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "hardware.h"
#include "post/boot/boot_options.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/launch.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/platform_errors.h"
#include "post/console/post_screen.h"
#include "post/post_state.h"
#include "post/upcalls.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"
#include "textui/screen/post_text_area.h"
#include "textui/screen/timers.h"
#include "textui/services/firmware_info_strings.h"
#include "vendor/legacy_bios.h"

UINT32 gBootFlow = BOOT_FLOW_NORMAL;
UINT8 gEnterSetupRequested = 0;
UINT8 gStayInSetup = 0;
UINT8 gSetupRunning = 0;

namespace {

inline constexpr EFI_GUID BOOT_FLOW_GUID = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr EFI_GUID FLASH_UPDATE_REQUEST_GUID = {
    0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};
inline constexpr EFI_GUID BEFORE_ERROR_CHECK_GUID = {
    0xFEF8E123, 0x4A35, 0x404C, {0x94, 0x95, 0xDC, 0xCE, 0x76, 0x37, 0x11, 0xEF}};
inline constexpr EFI_GUID POST_WAIT_STARTED_GUID = {
    0x1CBFC9B6, 0x7F1E, 0x4E9E, {0x80, 0x1F, 0xFB, 0xCE, 0x4D, 0x92, 0xA7, 0x6D}};
inline constexpr EFI_GUID POST_WAIT_ENDED_GUID = {
    0xCAD40D6E, 0xC871, 0x4398, {0x91, 0x0D, 0x2D, 0x74, 0xEE, 0x94, 0x71, 0x1A}};
inline constexpr EFI_GUID SETUP_RETURNED_GUID = {
    0x03CCB061, 0xCDA8, 0x4C45, {0x96, 0x09, 0xEC, 0xDB, 0xCF, 0xD9, 0xE2, 0x39}};
inline constexpr EFI_GUID FIRST_BOOT_ATTEMPT_GUID = {
    0xC48D651C, 0x9D0E, 0x4CE7, {0xAD, 0x39, 0xED, 0xD1, 0xAB, 0x83, 0x6B, 0x30}};

inline constexpr CHAR16 BOOT_FLOW_NAME[] = u"BootFlow";
inline constexpr CHAR16 FLASH_UPDATE_REQUEST_NAME[] = u"EnterRynUpdate";
inline constexpr CHAR16 BOOT_NEXT_NAME[] = u"BootNext";
inline constexpr CHAR16 BOOT_ORDER_NAME[] = u"BootOrder";

constexpr UINT16 DEFAULT_TIMEOUT_SECONDS = 10;
constexpr UINT16 TIMEOUT_FOREVER_SECONDS = 0xFFFF;
constexpr UINT32 TICKS_PER_SECOND = 10;
constexpr UINT32 MAX_TICKS = 0xFFFE;
constexpr UINT64 TICK_100NS = 1000000;
constexpr UINTN ENGINE_SETTINGS_SIZE = 81;
constexpr EFI_STRING_ID STRING_NO_BOOT_OPTION = 18;
constexpr UINT16 LEGACY_ENTRY_HIGH_BYTE = 0xFF00;
// The keyboard controller's status port (bit 0: a byte is waiting) and the POST code port.
constexpr UINT16 KEYBOARD_STATUS_PORT = 0x64;
constexpr UINT8 KEYBOARD_OUTPUT_FULL = 0x01;
constexpr UINT16 POST_CODE_PORT = 0x80;
constexpr UINT64 HOT_KEY_POLL_100NS = 1000000;
constexpr UINTN FAST_FLOW_KEY_GRACE_US = 1000000;

UINT32 ReadBootFlowVariable()
{
    UINT32 flow = 0;
    UINTN size = sizeof(flow);
    if (EFI_ERROR(gRT->GetVariable(BOOT_FLOW_NAME, &BOOT_FLOW_GUID, nullptr, &size, &flow)) || size != sizeof(flow)) {
        return 0;
    }
    return flow;
}

void WriteBootFlowVariable(UINT32 flow)
{
    // A lost request only means the normal flow next time.
    (void)gRT->SetVariable(BOOT_FLOW_NAME, &BOOT_FLOW_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(flow), &flow);
}

void ReadFlashUpdateRequest()
{
    UINT8 request = 0;
    UINTN size = sizeof(request);
    if (!EFI_ERROR(gRT->GetVariable(FLASH_UPDATE_REQUEST_NAME, &FLASH_UPDATE_REQUEST_GUID, nullptr, &size, &request)) &&
        request == 1) {
        gBootFlow = BOOT_FLOW_FLASH_UPDATE;
    }
}

UINT32 ReadTimeoutTicks()
{
    UINT16 seconds = 0;
    if (EFI_ERROR(ReadCacheValue(VARIABLE_POST_TIMEOUT, 0, sizeof(seconds), &seconds, 0))) {
        seconds = DEFAULT_TIMEOUT_SECONDS;
        (void)SetVariableByIndex(VARIABLE_POST_TIMEOUT, &seconds, sizeof(seconds));
    }
    return TimeoutTicks(seconds);
}

EFI_STATUS PollHotKeysOnce()
{
    RunHookWithArgs(HOOK_POLL_HOT_KEYS, PollPostHotKeys, 0, 0);
    return EFI_SUCCESS;
}

void EFIAPI PollHotKeysFromTimer(EFI_EVENT, void*)
{
    (void)PollHotKeysOnce();
}

// The limited user's last resort: the legacy BIOS boots whatever its own order holds.
void TryLegacyBiosOrder()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&LEGACY_BIOS_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr) {
        return;
    }
    auto* bios = static_cast<LEGACY_BIOS_PROTOCOL*>(interface);
    const EFI_STATUS status = bios->LegacyBoot(bios, nullptr, 0, nullptr);
    DebugConsoleLineHex("post: legacy BIOS order returned ", status);
}

// A hot key or the board asked for a flow before the wait: agree with what NVRAM says.
bool ReconcileBootFlow()
{
    if (gBootFlow == BOOT_FLOW_NORMAL && gEnterSetupRequested != 1) {
        return true;
    }
    const UINT32 stored = ReadBootFlowVariable();
    if (stored == BOOT_FLOW_FIRST_OPTION) {
        if (gBootFlow == BOOT_FLOW_FIRST_OPTION && gEnterSetupRequested != 1) {
            gBootFlow = BOOT_FLOW_NORMAL;
            return true;
        }
        return false;
    }
    if (stored == BOOT_FLOW_NORMAL) {
        WriteBootFlowVariable(gBootFlow);
    } else {
        gBootFlow = BOOT_FLOW_NORMAL;
    }
    return true;
}

// Busy until the timer, a hot key or the board's flow ends the wait.
void WaitForTimeoutOrHotKey(UINT32 ticks)
{
    UINT8 stop = ticks == 0 ? 1 : 0;
    EFI_EVENT timer = nullptr;
    if (ticks != POST_WAIT_FOREVER && stop == 0 &&
        EFI_ERROR(CreateTimerEvent(&timer, SetFlagCallback, &stop, TimerRelative, ticks * TICK_100NS, TPL_CALLBACK))) {
        stop = 1; // without a timer the wait could never end by itself
    }
    (void)SignalGuidEvent(&POST_WAIT_STARTED_GUID);
    while (stop == 0) {
        if (gEnterSetupRequested != 0 || gBootFlow != BOOT_FLOW_NORMAL) {
            break;
        }
        (void)PollHotKeysOnce();
        RunHook(HOOK_POST_WAIT_TICK, EmptyMethod);
    }
    (void)SignalGuidEvent(&POST_WAIT_ENDED_GUID);
    CloseEventAndClear(&timer);
}

// Setup, when it was asked for and the password entered allows it; its status, or
// EFI_UNSUPPORTED when it did not run.
EFI_STATUS EnterSetupWhenRequested(bool requested)
{
    if (gPasswordType == PASSWORD_LEVEL_USER) {
        requested = false;
    }
    gEnterSetupRequested = requested ? 1 : 0;
    if (!requested) {
        return EFI_UNSUPPORTED;
    }
    gPostTextAllowed = 0;
    gSetupRunning = 1;
    if (gPostState != POST_STATE_BOOT_MENU) {
        gPostState = POST_STATE_ENTERING_SETUP;
    }
    if (gST->ConIn != nullptr) {
        (void)gST->ConIn->Reset(gST->ConIn, FALSE);
    }
    if (!gBootOptionListComplete) {
        (void)BuildBootOptionList(false); // a missing option is simply not listed
    }
    DebugConsoleLineHex("post: entering setup, POST state ", gPostState);
    const EFI_STATUS status = EnterGraphicalSetup();
    DebugConsoleLineHex("post: setup returned ", status);
    (void)SignalGuidEvent(&SETUP_RETURNED_GUID);
    gSetupRunning = 0;
    gPostTextAllowed = 1;
    return status;
}

// Setup that refused to run or has nothing to show must not spin: wait for a key first.
void WaitForKey()
{
    if (gST->ConIn == nullptr || gST->ConIn->WaitForKey == nullptr) {
        return;
    }
    UINTN index = 0;
    (void)gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
    EFI_INPUT_KEY key{};
    (void)gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
}

// A legacy group is booted only when its first device is enabled and its group is sound.
bool LegacyGroupBootable(const BOOT_OPTION& option)
{
    UINTN size = 0;
    void* value = ReadVariableCachedFirst(VARIABLE_LEGACY_DEV_ORDER, &size);
    const std::span<const UINT8> bytes(static_cast<const UINT8*>(value), value == nullptr ? 0 : size);
    const auto group = ReadLegacyGroupAt(bytes, option.GroupOffset, LEGACY_ENTRY_INDEX_MASK + 1);
    (void)FreeAndClear(&value);
    return group && !group->Entries.empty() && (group->Entries[0] & LEGACY_ENTRY_HIGH_BYTE) == 0;
}

void ShowNoBootOption()
{
    if (gST->ConOut == nullptr) {
        return;
    }
    CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, STRING_NO_BOOT_OPTION, nullptr);
    if (text != nullptr) {
        (void)gST->ConOut->OutputString(gST->ConOut, text);
    }
    (void)FreeAndClear(&text);
}

enum class BOOT_OUTCOME {
    RETURN,      // the fast flow ended: the status goes back to the caller
    ENTER_SETUP, // nothing booted, or a hot key asked for setup
    SETUP_ASKED, // setup was asked for during the run
};

struct BOOT_RESULT {
    BOOT_OUTCOME Outcome;
    EFI_STATUS Status;
};

BOOT_RESULT BootNextOnce()
{
    UINT16 number = 0;
    UINTN size = sizeof(number);
    // A BootNext of any other size is not ours to consume.
    const EFI_STATUS read = gRT->GetVariable(BOOT_NEXT_NAME, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, &number);
    if (EFI_ERROR(read) || size != sizeof(number)) {
        return {BOOT_OUTCOME::ENTER_SETUP, EFI_NOT_FOUND};
    }
    if (gBootFlow == BOOT_FLOW_FIRST_OPTION) {
        // The fast flow hands the boot to the platform: BootNext stays for the next start.
        ClearBootFlow();
        return {BOOT_OUTCOME::RETURN, EFI_UNSUPPORTED};
    }
    // Used once: deleted before the attempt, so a failing BootNext is not tried again.
    (void)gRT->SetVariable(BOOT_NEXT_NAME, &EFI_GLOBAL_VARIABLE_GUID, 0, 0, nullptr);
    return {BOOT_OUTCOME::ENTER_SETUP, BootOptionByNumber(number)};
}

BOOT_RESULT AskBoardForTarget()
{
    while (RunBootFlowTarget() == EFI_NOT_STARTED) {
        ShowNoBootOption();
        WaitForKey();
        (void)PollHotKeysOnce();
        if (gEnterSetupRequested == 1) {
            return {BOOT_OUTCOME::SETUP_ASKED, EFI_SUCCESS};
        }
        gBootFlow = BOOT_FLOW_NORMAL;
    }
    return {BOOT_OUTCOME::ENTER_SETUP, EFI_NOT_FOUND};
}

BOOT_RESULT BootOrderRun()
{
    const std::vector<UINT16> order = ReadStoredOrder(ReadGlobalVariable(BOOT_ORDER_NAME));
    const std::vector<UINT16> run = LeadingActiveRun(order, OrderOptionsOf(gBootOptions));
    if (run.empty()) {
        return AskBoardForTarget();
    }
    bool firstAttempt = true;
    while (true) {
        for (size_t i = 0; i < run.size(); ++i) {
            const BOOT_OPTION* option = FindBootOption(run[i]);
            if (option == nullptr || !option->Active() ||
                (IsLegacyDevicePath(option->FilePaths) && !LegacyGroupBootable(*option))) {
                continue;
            }
            // A failed option falls through to the next one of the run.
            const EFI_STATUS status = BootOptionByNumber(run[i], std::span(run).subspan(i));
            if (firstAttempt) {
                firstAttempt = false;
                (void)SignalGuidEvent(&FIRST_BOOT_ATTEMPT_GUID);
                if (gBootFlow == BOOT_FLOW_FIRST_OPTION) {
                    ClearBootFlow();
                    return {BOOT_OUTCOME::RETURN, status};
                }
            }
        }
        if (RunBootFlowTarget() != EFI_NOT_STARTED) {
            return {BOOT_OUTCOME::ENTER_SETUP, EFI_NOT_FOUND};
        }
        (void)PollHotKeysOnce();
        if (gEnterSetupRequested == 1) {
            return {BOOT_OUTCOME::SETUP_ASKED, EFI_SUCCESS};
        }
    }
}

void PrepareBoot()
{
    UINTN size = 0;
    void* settings = GetVariableByIndex(VARIABLE_ENGINE_SETTINGS, &size);
    (void)FreeAndClear(&settings);
    if (size < ENGINE_SETTINGS_SIZE) {
        (void)EntryCleanup(ReloadEngineState()); // the boot goes on whatever the reload gave
    }
    gPostState = POST_STATE_BOOTING;
    RunHook(HOOK_BEGIN_BOOT, EmptyMethod);
}

// Boots until something takes over; returns only for the fast flow.
EFI_STATUS AlternateBootAndSetup(bool setupRequested)
{
    while (true) {
        const bool setupAsked = setupRequested || gStayInSetup != 0;
        const EFI_STATUS setup = EnterSetupWhenRequested(setupAsked);
        // A setup that cannot run must not turn this loop into a spin.
        if (gEnterSetupRequested != 0 && EFI_ERROR(setup)) {
            WaitForKey();
        }
        if (gStayInSetup != 0) {
            setupRequested = true;
            continue;
        }
        PrepareBoot();
        BOOT_RESULT result = BootNextOnce();
        if (result.Outcome == BOOT_OUTCOME::RETURN) {
            return result.Status;
        }
        result = BootOrderRun();
        if (result.Outcome == BOOT_OUTCOME::RETURN) {
            return result.Status;
        }
        // Nothing booted: setup, except for the limited user, whose setup stays refused; that
        // user tries again after a key.
        setupRequested = result.Outcome == BOOT_OUTCOME::SETUP_ASKED || gPasswordType != PASSWORD_LEVEL_USER;
        if (gPasswordType == PASSWORD_LEVEL_USER) {
            TryLegacyBiosOrder();
            WaitForKey();
        }
    }
}

} // namespace

void ReadKeyTypedBeforeFastFlow()
{
    if (gEnterSetupRequested != 0 || ReadBootFlowVariable() != BOOT_FLOW_FIRST_OPTION) {
        return;
    }
    const UINT8 status = PortRead8(KEYBOARD_STATUS_PORT);
    if ((status & KEYBOARD_OUTPUT_FULL) == 0) {
        return;
    }
    EFI_EVENT timer = nullptr;
    if (EFI_ERROR(
            CreateTimerEvent(&timer, PollHotKeysFromTimer, nullptr, TimerPeriodic, HOT_KEY_POLL_100NS, TPL_CALLBACK))) {
        timer = nullptr; // the last poll below still reads the key
    }
    PortWrite8(POST_CODE_PORT, status);
    (void)gBS->Stall(FAST_FLOW_KEY_GRACE_US);
    (void)PollHotKeysOnce();
    CloseEventAndClear(&timer);
}

EFI_STATUS BootNextThenOrder()
{
    BOOT_RESULT result = BootNextOnce();
    if (result.Outcome == BOOT_OUTCOME::RETURN) {
        return result.Status;
    }
    result = BootOrderRun();
    return result.Outcome == BOOT_OUTCOME::RETURN ? result.Status : EFI_NOT_FOUND;
}

UINT32 TimeoutTicks(UINT16 seconds)
{
    if (seconds == TIMEOUT_FOREVER_SECONDS) {
        return POST_WAIT_FOREVER;
    }
    const UINT32 ticks = UINT32(seconds) * TICKS_PER_SECOND;
    return ticks > MAX_TICKS ? MAX_TICKS : ticks;
}

void ClearBootFlow()
{
    gBootFlow = BOOT_FLOW_NORMAL;
    if (gPostNesting > 0) {
        --gPostNesting;
    }
    WriteBootFlowVariable(BOOT_FLOW_NORMAL);
}

void StopPostRefreshTimer()
{
    StopScreenRefreshTimer();
}

EFI_STATUS EFIAPI RunPostAndBootFlow()
{
    if (gPostNesting++ != 0) {
        // A driver that runs during setup asked again: only setup, and never setup in setup.
        const EFI_STATUS status = gSetupRunning != 0 ? EFI_UNSUPPORTED : EnterSetupWhenRequested(true);
        --gPostNesting;
        return status;
    }
    DebugConsoleLine("post: flow started");
    ReadFlashUpdateRequest();
    RunHook(HOOK_POST_START, EmptyMethod);
    if (gConsoleControl == nullptr) {
        InitPostScreen();
    }
    if (gVariableCache == nullptr) {
        (void)RebuildVariableCache(nullptr, 0);
    }
    StopPostRefreshTimer();
    ReadKeyTypedBeforeFastFlow();
    (void)gBS->RaiseTPL(TPL_HIGH_LEVEL);
    gBS->RestoreTPL(TPL_APPLICATION);

    (void)BuildBootOptionList(ReadBootFlowVariable() == BOOT_FLOW_FIRST_OPTION);
    RefreshCacheEntry(VARIABLE_BOOT_ORDER);
    RefreshCacheEntry(VARIABLE_LEGACY_DEV_ORDER);
    RefreshCacheEntry(VARIABLE_DRIVER_ORDER);
    InitPlatformLanguages();
    UpdateFirmwareInfoStrings();
    gPostState = POST_STATE_POST_WAIT;

    UINT32 ticks = ReadTimeoutTicks();
    (void)PollHotKeysOnce();
    if (!ReconcileBootFlow()) {
        ClearBootFlow();
        return EFI_UNSUPPORTED;
    }
    (void)SignalGuidEvent(&BEFORE_ERROR_CHECK_GUID);
    CheckPlatformPostErrors();
    const EFI_STATUS action = RunBootFlowAction();
    if (action == EFI_UNSUPPORTED) {
        gStayInSetup = 1;
        ticks = POST_WAIT_FOREVER;
    } else if (action == EFI_NOT_STARTED) {
        ticks = 0;
    }
    if (gBootFlow == BOOT_FLOW_FIRST_OPTION) {
        if (gPasswordType == PASSWORD_LEVEL_NONE && (GetPasswordInstalledState() & 1) != 0) {
            ClearBootFlow();
            return EFI_UNSUPPORTED;
        }
    } else {
        gBootFlow = BOOT_FLOW_NORMAL;
    }
    DebugConsoleLineHex("post: waiting for hot keys, ticks ", ticks);
    WaitForTimeoutOrHotKey(ticks);
    if (gStayInSetup == 0 && gBootFlow != BOOT_FLOW_NORMAL) {
        // A hot key chose a flow during the wait.
        WriteBootFlowVariable(gBootFlow);
        (void)RunBootFlowAction();
    }
    return AlternateBootAndSetup(gEnterSetupRequested != 0);
}
