#include "textui/drive_security/hdd_config.h"

#include "efi_globals.h"
#include "engine/library/wide_string.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "textui/boxes/message_box.h"
#include "textui/drive_security/hdd_unlock.h"
#include "textui/password/password_encoding.h"
#include "textui/pool.h"
#include "textui/question_offset.h"

#include <cstring>

UINT8 gHddSecurityFirstPass = 0;

namespace {

constexpr EFI_STRING_ID STRING_NOT_SUPPORTED = 155;
constexpr UINTN BOARD_ITEM_CONTROL_SIZE = 35;
constexpr UINTN BOARD_ITEM_MASTER_BYTE = 21;
constexpr UINT8 VERIFY_PASSWORD = 1;

UINT16 Bit(UINT32 value, UINT32 mask)
{
    return (value & mask) ? 1 : 0;
}

bool AnyDriveAwaitsPrompt()
{
    for (UINT16 i = 0; gHddSecurityDevices && i < gHddSecurityDeviceCount; ++i) {
        if (gHddSecurityDevices[i].Locked && !gHddSecurityDevices[i].Prompted) {
            return true;
        }
    }
    return false;
}

void MarkScanEnd()
{
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (!EFI_ERROR(
            gBS->LocateHandleBuffer(ByProtocol, &HDD_SECURITY_SCAN_END_GUID, nullptr, &count, handles.Adopt())) &&
        count > 0) {
        (void)gBS->ReinstallProtocolInterface(handles[0], &HDD_SECURITY_SCAN_END_GUID, nullptr, nullptr);
        return;
    }
    EFI_HANDLE handle = nullptr;
    (void)gBS->InstallProtocolInterface(&handle, &HDD_SECURITY_SCAN_END_GUID, EFI_NATIVE_INTERFACE, nullptr);
}

} // namespace

void ReadHddSecurityStatus(HDD_SECURITY_CONFIG* config, UINT64 index)
{
    gHddSecurityCurrentDrive = index;
    HDD_SECURITY_DEVICE* device = GetHddSecurityDevice(index);
    if (!config || !device) {
        return;
    }
    HDD_SECURITY_PROTOCOL* security = device->Interface;
    UINT16 status = 0;
    if (EFI_ERROR(security->GetSecurityStatus(security, &status))) {
        status = 0;
    }
    config->Supported = Bit(status, HDD_STATUS_SUPPORTED);
    config->Enabled = Bit(status, HDD_STATUS_ENABLED);
    config->Locked = Bit(status, HDD_STATUS_LOCKED);
    config->Frozen = Bit(status, HDD_STATUS_FROZEN);
    UINT32 flags = 0;
    if (EFI_ERROR(security->GetPasswordFlags(security, &flags))) {
        return;
    }
    config->FlagBit17 = Bit(flags, HDD_FLAG_BIT17);
    config->MasterUsable = Bit(flags, HDD_FLAG_MASTER_USABLE);
    config->MasterState = (config->Locked || device->UnlockedWithMaster || !(flags & HDD_FLAG_BIT17)) ? 1 : 0;
    UINT8 board[BOARD_ITEM_CONTROL_SIZE] = {};
    UINTN size = sizeof board;
    if (!EFI_ERROR(gRT->GetVariable(u"SIBoardItemControl", &SI_BOARD_ITEM_CONTROL_GUID, nullptr, &size, board)) &&
        size > BOARD_ITEM_MASTER_BYTE && board[BOARD_ITEM_MASTER_BYTE] == 1) {
        config->BoardMaster = config->MasterUsable != 0;
    }
}

void RefreshHddSecurityVariable()
{
    if (GetVariableCount() <= VARIABLE_HDD_SECURITY) {
        return;
    }
    UINTN size = 0;
    void* copy = CopyWorkingCacheEntry(VARIABLE_HDD_SECURITY, &size);
    // A cached value shorter than the record is left alone.
    if (copy && size >= sizeof(HDD_SECURITY_CONFIG)) {
        ReadHddSecurityStatus(static_cast<HDD_SECURITY_CONFIG*>(copy), gHddSecurityCurrentDrive);
        (void)WriteCacheValue(VARIABLE_HDD_SECURITY, 0, size, copy);
    }
    FreeSecret(copy, size);
}

EFI_STRING_ID GetHddDriveNameId(UINT64 index)
{
    HDD_SECURITY_CONFIG config{};
    UINTN size = sizeof config;
    UINT32 attributes = 0;
    EFI_STATUS status = gRT->GetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, &attributes, &size, &config);
    if (!EFI_ERROR(status) && size >= sizeof config) {
        ReadHddSecurityStatus(&config, index);
        (void)gRT->SetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, EFI_VARIABLE_BOOTSERVICE_ACCESS, size, &config);
    }
    WipeMemory(&config, sizeof config);
    HDD_SECURITY_DEVICE* device = GetHddSecurityDevice(index);
    return device ? device->DisplayNameId : 0;
}

UINT8 SetHddPasswordOnDevice(UINT32 index, CHAR16* text, bool user)
{
    UpperCaseString(text, WideStringLengthN(text, HDD_PASSWORD_MAX_CHARS + 1));
    HDD_SECURITY_DEVICE* device = GetHddSecurityDevice(index);
    if (!device) {
        static const MESSAGE_RECORD notSupported = {0, 0, 0, ~UINT64(0), STRING_NOT_SUPPORTED, {}};
        (void)ShowSetupMessageBox(&notSupported, MESSAGE_BOX_OK);
        return 0;
    }
    HDD_SECURITY_PROTOCOL* security = device->Interface;
    UINT16 status = 0;
    if (EFI_ERROR(security->GetSecurityStatus(security, &status)) || (status & HDD_STATUS_LOCKED)) {
        return 0;
    }
    const UINT16 control = user ? HDD_CONTROL_USER : HDD_CONTROL_MASTER;
    EFI_STATUS result;
    if (text && text[0]) {
        UINT8 buffer[HDD_PASSWORD_BUFFER_SIZE];
        BuildHddPasswordBuffer(text, buffer);
        result = security->SetPassword(security, control, buffer, 0);
        WipeMemory(buffer, sizeof buffer);
    } else {
        result = security->DisablePassword(security, control, device->Password);
    }
    return EFI_ERROR(result) ? 0 : 1;
}

EFI_STATUS CheckHddPassword(const CONTROL_RECORD* question, CHAR16* text, UINT8 verify)
{
    UINTN size = 0;
    void* copy = CopyWorkingCacheEntry(VARIABLE_HDD_SECURITY, &size);
    if (!copy) {
        return EFI_NOT_FOUND;
    }
    HDD_SECURITY_CONFIG config{};
    std::memcpy(&config, copy, size < sizeof config ? size : sizeof config);
    FreeSecret(copy, size);
    const bool user = QuestionVariableOffset(*question) == HDD_USER_PASSWORD_OFFSET;
    EFI_STATUS result = EFI_SUCCESS;
    if (config.Enabled == 0 || (!user && config.MasterUsable == 0)) {
        result = EFI_UNSUPPORTED;
    } else if (verify == VERIFY_PASSWORD) {
        // Without a drive in view nothing is verified, and no drive is touched.
        HDD_SECURITY_DEVICE* device = gHddSecurityCurrentDrive < gHddSecurityDeviceCount
                                          ? &gHddSecurityDevices[gHddSecurityCurrentDrive]
                                          : nullptr;
        result = device && !EFI_ERROR(UnlockHddWithPassword(text, device, user)) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    }
    WipeMemory(&config, sizeof config);
    return result;
}

EFI_STATUS SetHddPassword(const CONTROL_RECORD* control, CHAR16* text)
{
    if (!control || control->VariableIndex != VARIABLE_HDD_SECURITY) {
        return EFI_UNSUPPORTED;
    }
    const bool user = QuestionVariableOffset(*control) == HDD_USER_PASSWORD_OFFSET;
    return SetHddPasswordOnDevice(UINT32(gHddSecurityCurrentDrive), text, user) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

void EFIAPI OnHddSecurityProtocol(EFI_EVENT /*event*/, void* context)
{
    if (!context) {
        return;
    }
    UINTN size = 0;
    if (gRT->GetVariable(u"IDESecDev", &IDE_SEC_DEV_GUID, nullptr, &size, nullptr) == EFI_NOT_FOUND) {
        WriteEmptyHddSecurityVariable(0);
    }
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    EFI_STATUS status;
    if (gHddSecurityFirstPass) {
        gHddSecurityFirstPass = 0;
        status =
            gBS->LocateHandleBuffer(ByProtocol, &HDD_SECURITY_READY_PROTOCOL_GUID, nullptr, &count, handles.Adopt());
    } else {
        // The key comes back from the registration after the event exists, so the event holds
        // where the key is kept.
        void* registration = *static_cast<void* const*>(context);
        status = gBS->LocateHandleBuffer(ByRegisterNotify, nullptr, registration, &count, handles.Adopt());
    }
    if (EFI_ERROR(status)) {
        return;
    }
    gHddSecurityDeviceCount = CollectHddSecurityDevices();
    if (AnyDriveAwaitsPrompt()) {
        PromptHddPasswords();
    } else {
        WriteEmptyHddSecurityVariable(gHddSecurityDeviceCount);
    }
    for (UINT16 i = 0; gHddSecurityDevices && i < gHddSecurityDeviceCount; ++i) {
        // File systems on unlocked drives appear now; a drive that stays locked connects nothing.
        (void)gBS->ConnectController(gHddSecurityDevices[i].Controller, nullptr, nullptr, TRUE);
    }
    for (UINTN i = 0; i < count; ++i) {
        EFI_HANDLE handle = handles[i];
        (void)gBS->InstallProtocolInterface(&handle, &HDD_SECURITY_HANDLED_GUID, EFI_NATIVE_INTERFACE, nullptr);
    }
    MarkScanEnd();
}
