#include "textui/drive_security/hdd_unlock.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/lookups.h"
#include "engine/library/signal.h"
#include "engine/library/wide_string.h"
#include "engine/strings/hii_strings.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/password/password_encoding.h"
#include "textui/password/password_prompt.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/text_measure.h"
#include "textui/upcalls.h"

#include <cstring>

UINT8 gHddFrozen = 0;

namespace {

constexpr EFI_STRING_ID STRING_HDD_LOCKED = 157;
constexpr EFI_STRING_ID STRING_ENTER_USER = 159;
constexpr EFI_STRING_ID STRING_ENTER_MASTER = 160;
constexpr EFI_STRING_ID STRING_POWER_CYCLE = 161;
constexpr EFI_STRING_ID STRING_ESC_FOR_MASTER = 162;
constexpr UINT64 LABEL_MIN_COLUMNS = 32;
constexpr UINT64 MAX_USER_ATTEMPTS = 3;
constexpr UINT64 MAX_ATTEMPTS = 5;
constexpr UINT32 STATUS_CODE_ERROR_MAJOR = 0x80000002;
constexpr UINT8 ATTRIBUTE_CLEARED = 0x0F;

UINT64 StringColumns(EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, id, nullptr));
    return TextColumns(text.Get());
}

bool CountExpired(HDD_SECURITY_PROTOCOL* security)
{
    UINT16 status = 0;
    return !EFI_ERROR(security->GetSecurityStatus(security, &status)) && (status & HDD_STATUS_COUNT_EXPIRED);
}

struct UNLOCK_PROMPT {
    HDD_SECURITY_DEVICE* Device;
    EFI_STRING_ID TitleId;
    UINT64 Column = 0;
    UINT64 Row = 0;
    UINT64 Attempts = 0;
    CSecretBuffer<CHAR16> Input{HDD_PASSWORD_MAX_CHARS + 1};

    // The drive refuses every attempt until the next power cycle: say so and wait for Enter.
    void ShowPowerCycle()
    {
        const UINT64 width = StringColumns(STRING_POWER_CYCLE);
        (void)DrawPasswordPromptBox(TitleId, width, &Column, &Row);
        (void)ShowPasswordPromptLine(width, STRING_POWER_CYCLE, Column, Row, TRUE);
    }

    // One entry; EFI_ABORTED after Esc.
    EFI_STATUS Attempt(bool user)
    {
        EFI_STATUS status = ReadMaskedLine(Input.Get(), HDD_PASSWORD_MAX_CHARS, Column, Row);
        if (status == EFI_ABORTED) {
            return status;
        }
        status = UnlockHddWithPassword(Input.Get(), Device, user);
        Input.Wipe();
        return status;
    }
};

} // namespace

void BuildHddPasswordBuffer(const CHAR16* text, UINT8 (&buffer)[HDD_PASSWORD_BUFFER_SIZE])
{
    std::memset(buffer, 0, sizeof buffer);
    for (UINTN i = 0; text && i < HDD_PASSWORD_MAX_CHARS && text[i]; ++i) {
        buffer[i] = UINT8(text[i] & 0xFF);
    }
}

EFI_STATUS UnlockHddWithPassword(CHAR16* text, HDD_SECURITY_DEVICE* device, bool user)
{
    if (!device || !device->Interface) {
        return EFI_ACCESS_DENIED;
    }
    UpperCaseString(text, WideStringLength(text));
    UINT8 buffer[HDD_PASSWORD_BUFFER_SIZE];
    BuildHddPasswordBuffer(text, buffer);
    HDD_SECURITY_PROTOCOL* security = device->Interface;
    EFI_STATUS status = security->UnlockPassword(security, user ? HDD_CONTROL_USER : HDD_CONTROL_MASTER, buffer);
    if (!EFI_ERROR(status)) {
        std::memcpy(device->Password, buffer, sizeof buffer);
        device->Locked = 0;
        if (!user) {
            device->UnlockedWithMaster = 1;
        }
    }
    WipeMemory(buffer, sizeof buffer);
    return EFI_ERROR(status) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
}

void PromptHddUnlock(EFI_STRING_ID titleId, HDD_SECURITY_DEVICE* device)
{
    if (!device || !device->Interface) {
        return;
    }
    RaisePollHotKeysHook(nullptr, nullptr);
    if (gST->ConIn) {
        (void)gST->ConIn->Reset(gST->ConIn, FALSE);
    }
    HDD_SECURITY_PROTOCOL* security = device->Interface;
    const UINT64 userWidth =
        StringColumns(STRING_ENTER_USER) > LABEL_MIN_COLUMNS ? StringColumns(STRING_ENTER_USER) : LABEL_MIN_COLUMNS;
    const UINT64 masterWidth =
        StringColumns(STRING_ENTER_MASTER) > LABEL_MIN_COLUMNS ? StringColumns(STRING_ENTER_MASTER) : LABEL_MIN_COLUMNS;
    const UINT64 hintWidth = StringColumns(STRING_ESC_FOR_MASTER);

    (void)SignalGuidEvent(&HDD_UNLOCK_PROMPT_START_GUID);
    DebugConsoleLine("drive security: password asked");
    UNLOCK_PROMPT prompt{device, titleId};
    (void)DrawPasswordPromptBox(titleId, hintWidth, &prompt.Column, &prompt.Row);
    bool expired = false;
    bool unlocked = false;
    EFI_STATUS ending = EFI_SUCCESS; // the step that ended the prompt

    while (prompt.Input && prompt.Attempts < MAX_USER_ATTEMPTS) {
        if (CountExpired(security)) {
            prompt.ShowPowerCycle();
            expired = true;
            break;
        }
        (void)ShowPasswordPromptLine(userWidth, STRING_ENTER_USER, prompt.Column, prompt.Row - 1, FALSE);
        (void)ShowPasswordPromptLine(hintWidth, STRING_ESC_FOR_MASTER, prompt.Column, prompt.Row + 1, FALSE);
        EFI_STATUS status = prompt.Attempt(true);
        if (status == EFI_ABORTED) {
            break;
        }
        if (!EFI_ERROR(status)) {
            unlocked = true;
            break;
        }
        ++prompt.Attempts;
        if (prompt.Attempts < MAX_USER_ATTEMPTS) {
            (void)ShowPasswordPromptLine(LABEL_MIN_COLUMNS, STRING_INVALID_PASSWORD, prompt.Column, prompt.Row, TRUE);
        }
    }
    if (!expired && !unlocked && prompt.Attempts == MAX_USER_ATTEMPTS) {
        (void)ShowPasswordPromptLine(LABEL_MIN_COLUMNS, STRING_INVALID_PASSWORD, prompt.Column, prompt.Row, TRUE);
    }

    if (!expired && !unlocked && prompt.Input) {
        UINT32 flags = 0;
        ending = security->GetPasswordFlags(security, &flags);
        if (!EFI_ERROR(ending) && (flags & HDD_FLAG_MASTER_USABLE) && prompt.Attempts < MAX_ATTEMPTS) {
            ClearScreen(ATTRIBUTE_DEFAULT);
            (void)DrawPasswordPromptBox(titleId, masterWidth, &prompt.Column, &prompt.Row);
            while (prompt.Attempts < MAX_ATTEMPTS) {
                if (CountExpired(security)) {
                    prompt.ShowPowerCycle();
                    expired = true;
                    break;
                }
                (void)ShowPasswordPromptLine(masterWidth, STRING_ENTER_MASTER, prompt.Column, prompt.Row - 1, FALSE);
                ending = prompt.Attempt(false);
                if (ending == EFI_ABORTED || !EFI_ERROR(ending)) {
                    break;
                }
                if (prompt.Attempts != MAX_ATTEMPTS - 1) {
                    (void)ShowPasswordPromptLine(LABEL_MIN_COLUMNS, STRING_INVALID_PASSWORD, prompt.Column, prompt.Row,
                                                 TRUE);
                }
                ++prompt.Attempts;
            }
        }
    }

    prompt.Input.Reset();
    if (!expired && !unlocked && (EFI_ERROR(ending) || prompt.Attempts >= MAX_ATTEMPTS)) {
        (void)ShowPasswordPromptLine(LABEL_MIN_COLUMNS, STRING_HDD_LOCKED, prompt.Column, prompt.Row, TRUE);
        (void)ReportStatus(STATUS_CODE_ERROR_MAJOR, STATUS_HDD_PASSWORD_REFUSED);
    }
    DebugConsoleLine(device->Locked ? "drive security: drive left locked" : "drive security: drive unlocked");
    (void)SignalGuidEvent(&HDD_UNLOCK_PROMPT_END_GUID);
    if (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut) {
        (void)out->EnableCursor(out, FALSE);
        (void)out->SetAttribute(out, ATTRIBUTE_CLEARED);
        (void)out->ClearScreen(out);
    }
}

void WriteEmptyHddSecurityVariable(UINT16 count)
{
    HDD_SECURITY_CONFIG config{};
    config.DriveCount = count;
    // Setup's drive page reads it; without it the page shows no drives, and nothing else depends on it.
    (void)gRT->SetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof config, &config);
}

void PromptHddPasswords()
{
    SaveGraphicsScreen();
    gHddSecurityDeviceCount = CollectHddSecurityDevices();
    if (gHddSecurityDeviceCount > 0 && !gHddFrozen) {
        for (UINT16 i = 0; i < gHddSecurityDeviceCount; ++i) {
            HDD_SECURITY_DEVICE& device = gHddSecurityDevices[i];
            if (device.Locked && !device.Prompted) {
                device.Prompted = 1;
                PromptHddUnlock(device.DisplayNameId, &device);
            }
        }
        WriteEmptyHddSecurityVariable(gHddSecurityDeviceCount);
    }
    RestoreGraphicsScreen();
}

void NotifyHddSecurityDevices()
{
    if (gHddFrozen) {
        return;
    }
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &HDD_SECURITY_PROTOCOL_GUID, nullptr, &count, handles.Adopt()))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->OpenProtocol(handles[i], &HDD_SECURITY_PROTOCOL_GUID, &interface, handles[i], nullptr,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
            continue;
        }
        auto* security = static_cast<HDD_SECURITY_PROTOCOL*>(interface);
        if (!EFI_ERROR(security->FreezeLock(security))) {
            gHddFrozen = 1;
        }
    }
}
