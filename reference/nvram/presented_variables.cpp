#include "reference/nvram/presented_variables.h"

#include <array>
#include <cstring>
#include <string_view>

#include "efi_globals.h"
#include "reference/board_guid.h"
#include "reference/nvram/global_variables.h"

namespace {

// The largest value a program may store under a presented name: a long language list.
constexpr size_t PRESENTED_VALUE_CAPACITY = 256;

struct PRESENTED_VARIABLE {
    const CHAR16* Name;
    UINT32 Attributes;
    size_t Size; // 0: deleted
    std::array<UINT8, PRESENTED_VALUE_CAPACITY> Value;
};

using GET_VARIABLE = decltype(EFI_RUNTIME_SERVICES::GetVariable);
using GET_NEXT_VARIABLE_NAME = decltype(EFI_RUNTIME_SERVICES::GetNextVariableName);
using SET_VARIABLE = decltype(EFI_RUNTIME_SERVICES::SetVariable);

struct PRESENTED_VARIABLES {
    std::array<PRESENTED_VARIABLE, 3> Variables;
    GET_VARIABLE GetVariable;
    GET_NEXT_VARIABLE_NAME GetNextVariableName;
    SET_VARIABLE SetVariable;
    // Lives as long as the driver: the firmware members come back when it fires.
    EFI_EVENT ExitBootServicesEvent;
    bool Active;
};

PRESENTED_VARIABLES gPresented;

template <typename T>
void Present(PRESENTED_VARIABLE& variable, const CHAR16* name, const T& value)
{
    static_assert(sizeof(T) <= PRESENTED_VALUE_CAPACITY);
    variable.Name = name;
    variable.Attributes = EFI_VARIABLE_BS_RT;
    variable.Size = sizeof(T);
    std::memcpy(variable.Value.data(), &value, sizeof(T));
}

std::u16string_view NameOf(const CHAR16* name)
{
    return name != nullptr ? std::u16string_view(name) : u"";
}

// A global name whose value the board stores under a name of its own. A mirrored one is written to
// the firmware's name too, and read from there while the board's name holds nothing.
struct REDIRECTED_VARIABLE {
    const CHAR16* Name;
    const CHAR16* StoredName;
    const EFI_GUID* StoredGuid;
    bool Mirrored;
};

constexpr const CHAR16* PLATFORM_LANGUAGE_VARIABLE = u"PlatformLang";

const REDIRECTED_VARIABLE REDIRECTED_VARIABLES[] = {
    {TIMEOUT_VARIABLE, BOARD_TIMEOUT_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, false},
    {PLATFORM_LANGUAGE_VARIABLE, BOARD_LANGUAGE_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, true},
};

const REDIRECTED_VARIABLE* FindRedirected(const CHAR16* name, const EFI_GUID* guid)
{
    if (name == nullptr || guid == nullptr || !(*guid == EFI_GLOBAL_VARIABLE_GUID)) {
        return nullptr;
    }
    for (const REDIRECTED_VARIABLE& variable : REDIRECTED_VARIABLES) {
        if (NameOf(variable.Name) == name) {
            return &variable;
        }
    }
    return nullptr;
}

PRESENTED_VARIABLE* FindPresented(const CHAR16* name, const EFI_GUID* guid)
{
    if (name == nullptr || guid == nullptr || !(*guid == EFI_GLOBAL_VARIABLE_GUID)) {
        return nullptr;
    }
    for (PRESENTED_VARIABLE& variable : gPresented.Variables) {
        if (NameOf(variable.Name) == name) {
            return &variable;
        }
    }
    return nullptr;
}

// Whether the firmware's own store has the name: the walk reports such names itself.
bool InFirmwareStore(const PRESENTED_VARIABLE& variable)
{
    UINTN size = 0;
    const EFI_STATUS status = gPresented.GetVariable(variable.Name, &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, nullptr);
    return status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS;
}

EFI_STATUS EFIAPI PresentedGetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes, UINTN* dataSize,
                                       void* data)
{
    if (const REDIRECTED_VARIABLE* redirected = FindRedirected(name, vendor)) {
        const EFI_STATUS status =
            gPresented.GetVariable(redirected->StoredName, redirected->StoredGuid, attributes, dataSize, data);
        if (status == EFI_NOT_FOUND && redirected->Mirrored) {
            return gPresented.GetVariable(name, vendor, attributes, dataSize, data);
        }
        return status;
    }
    const PRESENTED_VARIABLE* variable = FindPresented(name, vendor);
    if (variable == nullptr) {
        return gPresented.GetVariable(name, vendor, attributes, dataSize, data);
    }
    if (dataSize == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (variable->Size == 0) {
        return EFI_NOT_FOUND;
    }
    if (*dataSize < variable->Size) {
        *dataSize = variable->Size;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (data == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memcpy(data, variable->Value.data(), variable->Size);
    *dataSize = variable->Size;
    if (attributes != nullptr) {
        *attributes = variable->Attributes;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PresentedSetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32 attributes, UINTN dataSize,
                                       const void* data)
{
    if (const REDIRECTED_VARIABLE* redirected = FindRedirected(name, vendor)) {
        const EFI_STATUS status =
            gPresented.SetVariable(redirected->StoredName, redirected->StoredGuid, attributes, dataSize, data);
        if (!EFI_ERROR(status) && redirected->Mirrored) {
            // The firmware may refuse a language it does not know; the board's copy is the one kept.
            (void)gPresented.SetVariable(name, vendor, attributes, dataSize, data);
        }
        return status;
    }
    PRESENTED_VARIABLE* variable = FindPresented(name, vendor);
    if (variable == nullptr) {
        return gPresented.SetVariable(name, vendor, attributes, dataSize, data);
    }
    const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
    if ((dataSize == 0 && !append) || (attributes & EFI_VARIABLE_BS_RT) == 0) {
        if (variable->Size == 0) {
            return EFI_NOT_FOUND;
        }
        variable->Size = 0;
        return EFI_SUCCESS;
    }
    if (data == nullptr || (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
        return EFI_INVALID_PARAMETER;
    }
    const size_t start = append ? variable->Size : 0;
    if (dataSize > variable->Value.size() - start) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::memcpy(variable->Value.data() + start, data, dataSize);
    variable->Size = start + dataSize;
    // The names are volatile by definition; a request for non-volatile storage is kept for the
    // length of this boot like the others.
    variable->Attributes = attributes & EFI_VARIABLE_BS_RT;
    return EFI_SUCCESS;
}

// The next presented name, after the one at index, that the firmware's walk does not report.
const PRESENTED_VARIABLE* NextPresentedOnly(size_t index)
{
    for (size_t i = index; i < gPresented.Variables.size(); ++i) {
        const PRESENTED_VARIABLE& variable = gPresented.Variables[i];
        if (variable.Size != 0 && !InFirmwareStore(variable)) {
            return &variable;
        }
    }
    return nullptr;
}

EFI_STATUS ReportName(const PRESENTED_VARIABLE* variable, UINTN* nameSize, CHAR16* name, EFI_GUID* vendor)
{
    if (variable == nullptr) {
        return EFI_NOT_FOUND;
    }
    const size_t bytes = (NameOf(variable->Name).size() + 1) * sizeof(CHAR16);
    if (*nameSize < bytes) {
        *nameSize = bytes;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(name, variable->Name, bytes);
    *nameSize = bytes;
    *vendor = EFI_GLOBAL_VARIABLE_GUID;
    return EFI_SUCCESS;
}

// The firmware's walk first; then the presented names that its store lacks.
EFI_STATUS EFIAPI PresentedGetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* vendor)
{
    if (nameSize == nullptr || name == nullptr || vendor == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const PRESENTED_VARIABLE* current = FindPresented(name, vendor);
    if (current != nullptr && current->Size != 0 && !InFirmwareStore(*current)) {
        const size_t index = static_cast<size_t>(current - gPresented.Variables.data());
        return ReportName(NextPresentedOnly(index + 1), nameSize, name, vendor);
    }
    const EFI_STATUS status = gPresented.GetNextVariableName(nameSize, name, vendor);
    if (status != EFI_NOT_FOUND) {
        return status;
    }
    return ReportName(NextPresentedOnly(0), nameSize, name, vendor);
}

// Computed here rather than by the boot service: the table is also restored from the
// exit-boot-services notification, where the boot services are best left alone.
UINT32 Crc32(const UINT8* bytes, size_t size)
{
    constexpr UINT32 REFLECTED_POLYNOMIAL = 0xEDB88320;
    constexpr int BITS_PER_BYTE = 8;
    UINT32 crc = ~0U;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < BITS_PER_BYTE; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? REFLECTED_POLYNOMIAL : 0);
        }
    }
    return ~crc;
}

void UpdateRuntimeServicesCrc()
{
    gRT->Hdr.CRC32 = 0;
    gRT->Hdr.CRC32 = Crc32(reinterpret_cast<const UINT8*>(gRT), gRT->Hdr.HeaderSize);
}

void EFIAPI RestoreFirmwareVariables(EFI_EVENT event, void* context)
{
    (void)event;
    (void)context;
    gRT->GetVariable = gPresented.GetVariable;
    gRT->GetNextVariableName = gPresented.GetNextVariableName;
    gRT->SetVariable = gPresented.SetVariable;
    UpdateRuntimeServicesCrc();
    gPresented.Active = false;
}

} // namespace

EFI_STATUS PresentBoardVariables()
{
    if (gPresented.Active) {
        return EFI_SUCCESS;
    }
    Present(gPresented.Variables[0], PLATFORM_LANG_CODES_VARIABLE, BOARD_PLATFORM_LANG_CODES);
    Present(gPresented.Variables[1], OS_INDICATIONS_SUPPORTED_VARIABLE, BOARD_OS_INDICATIONS_SUPPORTED);
    Present(gPresented.Variables[2], BOOT_OPTION_SUPPORT_VARIABLE, BOARD_BOOT_OPTION_SUPPORT);

    const EFI_STATUS status = gBS->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, RestoreFirmwareVariables,
                                               nullptr, &gPresented.ExitBootServicesEvent);
    if (EFI_ERROR(status)) {
        return status;
    }
    gPresented.GetVariable = gRT->GetVariable;
    gPresented.GetNextVariableName = gRT->GetNextVariableName;
    gPresented.SetVariable = gRT->SetVariable;
    gRT->GetVariable = PresentedGetVariable;
    gRT->GetNextVariableName = PresentedGetNextVariableName;
    gRT->SetVariable = PresentedSetVariable;
    UpdateRuntimeServicesCrc();
    gPresented.Active = true;
    return EFI_SUCCESS;
}
