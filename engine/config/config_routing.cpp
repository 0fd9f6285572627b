// Variables of other drivers, read and written through HII config routing (block stores) or
// the owning driver's config access (name/value stores). A package list without a driver
// handle or device path cannot be addressed: that is no data, never an error that stops a save.
#include <string>
#include <vector>

#include "engine/config/config_routing.h"
#include "engine/config/config_string.h"
#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/library/device_path.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/upcalls.h"
#include "pool_buffer.h"
#include "uefi/protocols/device_path.h"

namespace {

// A record named thus of the network driver's GUID holds data that must never be written back.
constexpr EFI_GUID kUndiGuid = {0xA31ABB16, 0xC627, 0x475B, {0x98, 0x8E, 0x7E, 0xE0, 0x77, 0x67, 0x40, 0xF3}};
constexpr char16_t kUndiName[] = u"UndiNVData";

std::u16string RecordName(const VARIABLE_RECORD& record)
{
    std::u16string name;
    for (size_t i = 0; i < VARIABLE_NAME_MAX_CHARS && record.Name[i] != 0; ++i) {
        name.push_back(record.Name[i]);
    }
    return name;
}

bool IsNameValue(const VARIABLE_RECORD& record)
{
    return (record.Flags & VARIABLE_FLAG_NAME_VALUE) != 0;
}

EFI_STATUS DriverOf(const VARIABLE_RECORD& record, EFI_HANDLE* driver)
{
    if (record.HiiHandle == 0 || EFI_ERROR(LocateHiiProtocols()) || gHiiDatabase == nullptr) {
        return EFI_NOT_FOUND;
    }
    return gHiiDatabase->GetPackageListHandle(gHiiDatabase, reinterpret_cast<EFI_HII_HANDLE>(record.HiiHandle), driver);
}

EFI_STATUS Extract(const VARIABLE_RECORD& record, UINT32 index, const std::u16string& request,
                   CPoolBuffer<CHAR16>& response)
{
    const EFI_HII_HANDLE hiiHandle = reinterpret_cast<EFI_HII_HANDLE>(record.HiiHandle);
    if (EFI_ERROR(PushCallbackContext(hiiHandle, index))) {
        return EFI_OUT_OF_RESOURCES;
    }
    EFI_STATUS status = EFI_NOT_FOUND;
    CHAR16* progress = nullptr;
    {
        CCallbackRunningScope running;
        if (IsNameValue(record)) {
            EFI_HANDLE driver = nullptr;
            void* access = nullptr;
            status = DriverOf(record, &driver);
            if (!EFI_ERROR(status)) {
                status = gBS->HandleProtocol(driver, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &access);
            }
            if (!EFI_ERROR(status)) {
                auto* protocol = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(access);
                status = protocol->ExtractConfig(protocol, request.c_str(), &progress, response.Adopt());
            }
        } else if (gHiiConfigRouting != nullptr) {
            status = gHiiConfigRouting->ExtractConfig(gHiiConfigRouting, request.c_str(), &progress, response.Adopt());
        }
    }
    PopCallbackContext();
    if (!EFI_ERROR(status) && response.Get() == nullptr) {
        status = EFI_NOT_FOUND;
    }
    return status;
}

// The response as a view bounded by its terminator; a driver's text is not trusted further.
std::u16string_view ResponseText(const CHAR16* response)
{
    constexpr size_t kMaxResponseChars = 0x100000;
    size_t length = 0;
    while (length < kMaxResponseChars && response[length] != 0) {
        ++length;
    }
    return std::u16string_view(response, length);
}

} // namespace

EFI_STATUS BuildConfigRequestHeader(const VARIABLE_RECORD& record, std::u16string& header)
{
    EFI_HANDLE driver = nullptr;
    EFI_STATUS status = DriverOf(record, &driver);
    if (EFI_ERROR(status)) {
        return status;
    }
    void* path = nullptr;
    status = gBS->HandleProtocol(driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path);
    if (EFI_ERROR(status)) {
        return status;
    }
    const UINTN length = DevicePathLength(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path));
    const std::u16string name = RecordName(record);
    header =
        BuildConfigHeader(record.Guid, name.c_str(), std::span<const UINT8>(static_cast<const UINT8*>(path), length));
    return EFI_SUCCESS;
}

void* ReadRoutedVariable(UINT32 index, UINTN offset, UINTN* size)
{
    if (size == nullptr) {
        return nullptr;
    }
    const UINTN width = *size;
    *size = 0;
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    std::u16string request;
    if (record == nullptr || width == 0 || EFI_ERROR(BuildConfigRequestHeader(*record, request))) {
        return nullptr;
    }
    const std::u16string name = RecordName(*record);
    if (IsNameValue(*record)) {
        request += u"&";
        request += name;
    } else {
        AppendOffsetWidth(request, offset, width);
    }
    CPoolBuffer<CHAR16> response;
    if (EFI_ERROR(Extract(*record, index, request, response))) {
        return nullptr;
    }
    const std::u16string_view text = ResponseText(response.Get());
    std::vector<UINT8> bytes;
    EFI_STATUS status = ValidateConfigString(text, IsNameValue(*record));
    if (!EFI_ERROR(status)) {
        status = IsNameValue(*record) ? ReadNameValue(text, name, width, bytes) : ReadBlockValue(text, width, bytes);
    }
    if (EFI_ERROR(status)) {
        return nullptr;
    }
    void* value = AllocZeroedPool(width);
    if (value == nullptr) {
        return nullptr;
    }
    for (UINTN i = 0; i < width; ++i) {
        static_cast<UINT8*>(value)[i] = bytes[i];
    }
    *size = width;
    return value;
}

EFI_STATUS WriteRoutedVariable(UINT32 index, UINTN offset, UINTN size, const void* data)
{
    (void)offset; // a routed store is always written whole, from offset 0
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr || (data == nullptr && size != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    const std::u16string name = RecordName(*record);
    if (record->Guid == kUndiGuid && name == kUndiName) {
        return EFI_SUCCESS;
    }
    std::u16string header;
    EFI_STATUS status = BuildConfigRequestHeader(*record, header);
    if (EFI_ERROR(status)) {
        return status;
    }
    const std::span<const UINT8> bytes(static_cast<const UINT8*>(data), size);
    const std::u16string text =
        IsNameValue(*record) ? BuildNameValueWrite(header, name, bytes) : BuildBlockWrite(header, bytes);
    if (gHiiConfigRouting == nullptr) {
        return EFI_NOT_READY;
    }
    CHAR16* progress = nullptr;
    CCallbackRunningScope running;
    return gHiiConfigRouting->RouteConfig(gHiiConfigRouting, text.c_str(), &progress);
}
