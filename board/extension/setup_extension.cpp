#include "board/extension/setup_extension.h"

#include "efi_globals.h"
#include "engine/hooks/hooks.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "post/exit/exit_actions.h"
#include "vendor/post_services.h"

namespace {

constexpr UINT8 MESSAGE_BOX_FAILED = 255;
constexpr UINTN RECORD_NAME_CHARS = sizeof(VARIABLE_RECORD::Name) / sizeof(CHAR16);

EFI_STATUS EFIAPI GetCacheTables(SETUP_CACHE_TABLES* tables)
{
    if (tables == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    tables->Cache = gVariableCache;
    tables->VariableOffsetTable = gSetupData.VariableTable;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariableByIndexSlot(UINT32 index, const void* data, UINTN size)
{
    return SetVariableByIndex(index, data, size);
}

void* EFIAPI GetVariableByIndexSlot(UINT32 index, UINTN* size)
{
    return GetVariableByIndex(index, size);
}

// The best-language text of id, in a pool buffer the caller frees; NULL when there is none.
CHAR16* ReadHiiString(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    UINTN size = 0;
    if (HiiGetStringBest(handle, id, &size, nullptr) != EFI_BUFFER_TOO_SMALL || size == 0) {
        return nullptr;
    }
    auto* text = static_cast<CHAR16*>(AllocZeroedPool(size + sizeof(CHAR16)));
    if (text != nullptr && EFI_ERROR(HiiGetStringBest(handle, id, &size, text))) {
        (void)FreeAndClear(&text);
    }
    return text;
}

UINT8 EFIAPI ShowHiiMessageBox(const HII_MESSAGE_REQUEST* request, UINT8 type)
{
    static ZUL_POST_SERVICES_PROTOCOL* services = nullptr;
    if (services == nullptr) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
            return MESSAGE_BOX_FAILED;
        }
        services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    }
    if (request == nullptr) {
        return MESSAGE_BOX_FAILED;
    }
    const auto handle = reinterpret_cast<EFI_HII_HANDLE>(request->HiiHandle);
    CHAR16* title = ReadHiiString(handle, request->TitleId);
    CHAR16* message = ReadHiiString(handle, request->MessageId);
    UINT8 selection = 0;
    const EFI_STATUS status = services->ShowPostMessageBox(title, message, type, &selection);
    (void)FreeAndClear(&title);
    (void)FreeAndClear(&message);
    return EFI_ERROR(status) ? MESSAGE_BOX_FAILED : selection;
}

// GAP: this build's edit box keeps no step-direction mark, so no step is reported.
UINT64 EFIAPI GetEditStepFlags()
{
    return 0;
}

EFI_STATUS EFIAPI ReturnSuccessSlot()
{
    return EFI_SUCCESS;
}

TEXT_INPUT_RUNNER gTextInputRunner = nullptr;

// The buffer holds maxLength characters and a terminator; the box never edits more than it can
// count.
void EFIAPI ShowExtensionTextInput(EFI_HII_HANDLE handle, EFI_STRING_ID title, EFI_STRING_ID prompt, CHAR16* buffer,
                                   UINTN maxLength)
{
    if (gTextInputRunner == nullptr || buffer == nullptr) {
        return;
    }
    const UINT16 maximum = maxLength < UINT16_MAX ? static_cast<UINT16>(maxLength) : UINT16_MAX;
    gTextInputRunner(handle, title, prompt, buffer, maximum);
}

OC_PROFILE_PAGE_RUNNER gOcProfilePageRunner = nullptr;

EFI_STATUS EFIAPI LaunchOcProfile(OC_PROFILE_CALLBACK profileCallback)
{
    if (gOcProfilePageRunner == nullptr || profileCallback == nullptr) {
        return EFI_NOT_READY;
    }
    return gOcProfilePageRunner(profileCallback);
}

EFI_STATUS EFIAPI LoadStdDefaultsForExtension()
{
    if (gStdDefaultsCache == nullptr || gVariableCache == nullptr) {
        return EFI_NOT_READY;
    }
    return LoadDefaultValues(gStdDefaultsCache, nullptr);
}

constexpr VEXA_SETUP_EXTENSION_PROTOCOL EXTENSION = {
    .GetCacheTables = GetCacheTables,
    .SetVariableByIndex = SetVariableByIndexSlot,
    .GetVariableByIndex = GetVariableByIndexSlot,
    .ShowHiiMessageBox = ShowHiiMessageBox,
    .FindWorkingVariable = FindWorkingVariable,
    .GetEditStepFlags = GetEditStepFlags,
    .ReturnSuccess = ReturnSuccessSlot,
    .ShowExtensionTextInput = ShowExtensionTextInput,
    .LaunchOcProfile = LaunchOcProfile,
    .LoadStdDefaultsForExtension = LoadStdDefaultsForExtension,
};

bool RecordNameEquals(const VARIABLE_RECORD& record, const CHAR16* name)
{
    for (UINTN i = 0; i < RECORD_NAME_CHARS; ++i) {
        if (record.Name[i] != name[i]) {
            return false;
        }
        if (name[i] == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

const VEXA_SETUP_EXTENSION_PROTOCOL& SetupExtensionProtocol()
{
    return EXTENSION;
}

EFI_STATUS EFIAPI FindWorkingVariable(const CHAR16* name, const EFI_GUID* guid, void** buffer, UINTN* size)
{
    if (name == nullptr || guid == nullptr || buffer == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (gVariableCache == nullptr) {
        return EFI_NOT_FOUND;
    }
    const UINT32 count = GetVariableCount();
    for (UINT32 index = 0; index < count && index < gVariableCacheCount; ++index) {
        const VARIABLE_RECORD* record = GetVariableRecord(index);
        if (record == nullptr || !(record->Guid == *guid) || !RecordNameEquals(*record, name)) {
            continue;
        }
        const VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
        if (entry.Buffer == nullptr || entry.Size == 0) {
            return EFI_NOT_FOUND;
        }
        *buffer = entry.Buffer;
        *size = UINTN(entry.Size);
        return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}

void SetOcProfilePageRunner(OC_PROFILE_PAGE_RUNNER runner)
{
    gOcProfilePageRunner = runner;
}

void SetTextInputRunner(TEXT_INPUT_RUNNER runner)
{
    gTextInputRunner = runner;
}

EFI_STATUS InstallSetupExtensionProtocol()
{
    EFI_HANDLE handle = gImageHandle;
    // A second start of the front end finds the protocol installed; only the announcement
    // is repeated.
    (void)gBS->InstallProtocolInterface(&handle, &VEXA_SETUP_EXTENSION_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                        const_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(&EXTENSION));
    return SignalGuidEvent(&VEXA_SETUP_EXTENSION_READY_GUID);
}
