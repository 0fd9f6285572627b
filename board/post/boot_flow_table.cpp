// The board's boot flows: what a POST does besides the normal boot, chosen by the value that
// hot keys, other drivers or the operating system leave in "BootFlow" (or "TPMBootFlow").
#include "board/post/post_hot_keys.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/library/signal.h"
#include "post/boot/boot_flow.h"
#include "post/boot/launch.h"
#include "post/logo/boot_logo.h"
#include "post/os_indications.h"
#include "post/post_state.h"
#include "post/upcalls.h"
#include "textui/password/password_data.h"
#include "textui/password/password_prompt.h"
#include "textui/screen/post_text_area.h"

namespace {

inline constexpr EFI_GUID BOOT_FLOW_GUID = {
    0xEF152FB4, 0x7B2F, 0x427D, {0xBD, 0xB4, 0x7E, 0x0A, 0x05, 0x82, 0x6E, 0x64}};
inline constexpr EFI_GUID TPM_BOOT_FLOW_GUID = {
    0xB6460A49, 0x0AC1, 0x484F, {0xAE, 0x58, 0xF1, 0x6E, 0xB2, 0x39, 0xDB, 0x3D}};
inline constexpr EFI_GUID REMOVABLE_MEDIA_TRIED_GUID = {
    0x06449BC5, 0x4494, 0x4F8C, {0x87, 0x73, 0x1D, 0x24, 0x64, 0xC0, 0xE7, 0xEC}};
inline constexpr EFI_GUID SHELL_FILE_GUID = {
    0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};
inline constexpr EFI_GUID EFI_GLOBAL_GUID = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

inline constexpr CHAR16 BOOT_FLOW_NAME[] = u"BootFlow";
inline constexpr CHAR16 TPM_BOOT_FLOW_NAME[] = u"TPMBootFlow";
inline constexpr CHAR16 OS_INDICATIONS_NAME[] = u"OsIndications";
inline constexpr CHAR16 OS_INDICATIONS_SUPPORTED_NAME[] = u"OsIndicationsSupported";
inline constexpr CHAR16 REMOVABLE_MEDIA_FILE[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

constexpr UINT64 OS_INDICATION_BOOT_TO_FW_UI = 0x1;
constexpr UINT32 BOOT_FLOW_ENTER_SETUP_PAGE = 4;
constexpr UINT32 PASSWORD_USER_INSTALLED = 0x1;
constexpr UINT32 PASSWORD_BOTH_INSTALLED = 0x3;

using BOOT_FLOW_CALLBACK = EFI_STATUS (*)();

struct BOOT_FLOW_ENTRY {
    UINT32 Value;
    UINT16 FormsetClass;
    UINT16 FormId;
    bool OpenPage;
    bool Handled;
    bool NotStarted;
    bool Launch;
    bool CancelSetup;
    BOOT_FLOW_CALLBACK Callback;
};

EFI_STATUS RequestSetupForPasswordState()
{
    const UINT32 installed = GetPasswordInstalledState() & PASSWORD_BOTH_INSTALLED;
    if (installed == PASSWORD_USER_INSTALLED ||
        (installed == PASSWORD_BOTH_INSTALLED && gPasswordType == PASSWORD_LEVEL_USER)) {
        return EFI_SUCCESS;
    }
    gPostState = POST_STATE_BOOT_MENU;
    gEnterSetupRequested = 1;
    return EFI_SUCCESS;
}

EFI_STATUS RequestFirstOptionBootFlow()
{
    gBootFlow = BOOT_FLOW_FIRST_OPTION;
    return EFI_SUCCESS;
}

EFI_STATUS BootRememberedHotKeyOption()
{
    if (gHotKeyBootOption == ~UINT64(0)) {
        return EFI_NOT_FOUND;
    }
    return BootOptionByNumber(UINT16(gHotKeyBootOption));
}

constexpr UINT16 SETUP_CLASS = 1;
constexpr UINT16 SETUP_MAIN_FORM = 10004;

constexpr BOOT_FLOW_ENTRY BOOT_FLOW_TABLE[] = {
    {0, 0, 0, false, true, false, false, false, nullptr},
    {0xA001, SETUP_CLASS, SETUP_MAIN_FORM, true, true, false, false, false, nullptr},
    {0xA002, SETUP_CLASS, SETUP_MAIN_FORM, true, true, false, false, false, nullptr},
    {1, 0xF00C, 1, true, false, false, true, false, nullptr},
    {2, 0x40, 1, true, true, false, true, false, nullptr},
    {9, 0x79, 1, true, true, false, true, false, nullptr},
    {4, SETUP_CLASS, SETUP_MAIN_FORM, true, true, false, true, false, nullptr},
    {0xB, 0, 0, false, true, false, false, false, ShowBootFlowImage},
    {0xA, 0, 0, false, true, false, false, false, BootRememberedHotKeyOption},
    {6, 0, 0, false, true, false, false, false, RequestSetupForPasswordState},
    {0x1005, 0, 0, false, true, false, false, false, nullptr},
    {5, 0, 0, false, true, true, false, true, nullptr},
    {7, 0, 0, false, true, false, true, true, RequestFirstOptionBootFlow},
};

UINT32 ReadFlow(const CHAR16* name, const EFI_GUID& guid)
{
    UINT32 value = 0;
    UINTN size = sizeof(value);
    if (EFI_ERROR(gRT->GetVariable(name, &guid, nullptr, &size, &value)) || size != sizeof(value)) {
        return 0;
    }
    return value;
}

// The row of the stored flow; a present, non-zero "TPMBootFlow" wins.
const BOOT_FLOW_ENTRY* CurrentBootFlowRow()
{
    const UINT32 tpm = ReadFlow(TPM_BOOT_FLOW_NAME, TPM_BOOT_FLOW_GUID);
    const UINT32 value = tpm != 0 ? tpm : ReadFlow(BOOT_FLOW_NAME, BOOT_FLOW_GUID);
    for (const BOOT_FLOW_ENTRY& row : BOOT_FLOW_TABLE) {
        if (row.Value == value) {
            return &row;
        }
    }
    return nullptr;
}

// Setup pages are chosen by class once the parsed page table can be searched at POST; until
// then a row that opens a page requests setup at its first page.
void OpenSetupPage(const BOOT_FLOW_ENTRY& row)
{
    if (row.OpenPage && row.FormsetClass != 0) {
        gEnterSetupRequested = 1;
    }
}

} // namespace

EFI_STATUS RunBootFlowAction()
{
    const BOOT_FLOW_ENTRY* row = CurrentBootFlowRow();
    if (row == nullptr) {
        return EFI_SUCCESS;
    }
    EFI_STATUS result = row->Callback != nullptr ? row->Callback() : EFI_SUCCESS;
    if (!row->Handled) {
        result = EFI_UNSUPPORTED;
    }
    OpenSetupPage(*row);
    if (row->CancelSetup) {
        gEnterSetupRequested = 0;
        return EFI_NOT_STARTED;
    }
    return result;
}

EFI_STATUS RunBootFlowTarget()
{
    const BOOT_FLOW_ENTRY* row = CurrentBootFlowRow();
    if (row == nullptr) {
        return EFI_SUCCESS;
    }
    if (row->FormsetClass != 0) {
        OpenSetupPage(*row);
        return EFI_NOT_STARTED;
    }
    const EFI_STATUS result = row->NotStarted ? EFI_NOT_STARTED : EFI_UNSUPPORTED;
    if (row->Launch) {
        (void)LaunchDevicePath(REMOVABLE_MEDIA_FILE);
        (void)SignalGuidEvent(&REMOVABLE_MEDIA_TRIED_GUID);
        (void)LaunchFvFile(SHELL_FILE_GUID);
    }
    return result;
}

EFI_STATUS HandleEntryOsIndications()
{
    DebugConsoleLine("board: checking the OS indications");
    InitPostTextArea();
    // The platform may have set other bits of what it supports: only ours is added.
    UINT64 supported = 0;
    UINTN size = sizeof(supported);
    if (EFI_ERROR(gRT->GetVariable(OS_INDICATIONS_SUPPORTED_NAME, &EFI_GLOBAL_GUID, nullptr, &size, &supported)) ||
        size != sizeof(supported)) {
        supported = 0;
    }
    supported |= OS_INDICATION_BOOT_TO_FW_UI;
    EFI_STATUS status =
        gRT->SetVariable(OS_INDICATIONS_SUPPORTED_NAME, &EFI_GLOBAL_GUID,
                         EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(supported), &supported);
    if (EFI_ERROR(status)) {
        return status;
    }
    UINT64 indications = 0;
    UINT32 attributes = 0;
    size = sizeof(indications);
    status = gRT->GetVariable(OS_INDICATIONS_NAME, &EFI_GLOBAL_GUID, &attributes, &size, &indications);
    if (status == EFI_NOT_FOUND) {
        indications = 0;
        return gRT->SetVariable(OS_INDICATIONS_NAME, &EFI_GLOBAL_GUID, EFI_VARIABLE_NV_BS_RT, sizeof(indications),
                                &indications);
    }
    if (EFI_ERROR(status) || size != sizeof(indications) || (indications & OS_INDICATION_BOOT_TO_FW_UI) == 0) {
        return EFI_ERROR(status) ? status : EFI_SUCCESS;
    }
    const UINT32 flow = BOOT_FLOW_ENTER_SETUP_PAGE;
    (void)gRT->SetVariable(BOOT_FLOW_NAME, &BOOT_FLOW_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(flow), &flow);
    indications &= ~OS_INDICATION_BOOT_TO_FW_UI;
    return gRT->SetVariable(OS_INDICATIONS_NAME, &EFI_GLOBAL_GUID, attributes, sizeof(indications), &indications);
}
