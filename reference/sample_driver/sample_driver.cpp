#include "reference/sample_driver/sample_driver.h"

#include <string>
#include <vector>

#include "efi_globals.h"
#include "engine/config/config_string.h"
#include "forms/sample_forms.h"
#include "uefi/protocols/device_path.h"

namespace {

// The driver's own device path: one vendor hardware node and the end node.
#pragma pack(push, 1)
struct SAMPLE_DEVICE_PATH {
    EFI_DEVICE_PATH_PROTOCOL Vendor;
    EFI_GUID VendorGuid;
    EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(SAMPLE_DEVICE_PATH) == 24);

constexpr UINT8 kHardwarePath = 0x01;
constexpr UINT8 kVendorSubType = 0x04;
constexpr UINT8 kEndPath = 0x7F;
constexpr UINT8 kEndEntire = 0xFF;
constexpr EFI_GUID kDriverGuid = {0x3E0C6A52, 0x91D4, 0x4B7F, {0x8A, 0x26, 0x5D, 0xC1, 0x74, 0xE9, 0x0B, 0x38}};
constexpr UINT16 kModeTurbo = 3;
constexpr UINT8 kStringValueType = 7;       // the callback value is a string id
constexpr size_t kGuidFieldLength = 5 + 32; // "GUID=" and 32 digits

SAMPLE_DEVICE_PATH gDevicePath = {
    {kHardwarePath, kVendorSubType, {UINT8(sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID)), 0}},
    kDriverGuid,
    {kEndPath, kEndEntire, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}},
};

SAMPLE_SAMPLE_VARIABLE gStore = {};
UINT16 gFoo = 0;
SAMPLE_DRIVER_LOG gLog = {};
EFI_HANDLE gHandle = nullptr;
EFI_HII_HANDLE gHiiHandle = nullptr;

std::u16string_view Text(const CHAR16* text)
{
    size_t length = 0;
    while (text != nullptr && text[length] != 0) {
        ++length;
    }
    return std::u16string_view(text, length);
}

std::u16string Header(const CHAR16* name)
{
    const EFI_GUID& guid = std::u16string_view(name) == u"Foo"
                               ? EFI_GUID{0x7B2E9A14, 0x5D3C, 0x4F61, {0x8E, 0x0A, 0x92, 0xC4, 0xD1, 0xB7, 0xE3, 0x5F}}
                               : EFI_GUID{0x9D1E4C2A, 0x6B3F, 0x4A8E, {0x8F, 0x21, 0x3C, 0x7D, 0x5B, 0x90, 0xA4, 0xE6}};
    return BuildConfigHeader(guid, name,
                             std::span<const UINT8>(reinterpret_cast<const UINT8*>(&gDevicePath), sizeof(gDevicePath)));
}

// A number after key in text, in hex; false when absent.
bool HexField(std::u16string_view text, std::u16string_view key, UINTN& value)
{
    const size_t at = text.find(key);
    if (at == std::u16string_view::npos) {
        return false;
    }
    value = 0;
    for (size_t i = at + key.size(); i < text.size(); ++i) {
        const CHAR16 c = text[i];
        const int digit = (c >= u'0' && c <= u'9') ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : -1;
        if (digit < 0) {
            break;
        }
        value = value * 16 + UINTN(digit);
    }
    return true;
}

EFI_STATUS Answer(const std::u16string& text, CHAR16** results)
{
    void* buffer = nullptr;
    const UINTN size = (text.size() + 1) * sizeof(CHAR16);
    const EFI_STATUS status = gBS->AllocatePool(EfiBootServicesData, size, &buffer);
    if (EFI_ERROR(status)) {
        return status;
    }
    gBS->CopyMem(buffer, const_cast<CHAR16*>(text.c_str()), size);
    *results = static_cast<CHAR16*>(buffer);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* request, CHAR16** progress,
                                CHAR16** results)
{
    if (request == nullptr || progress == nullptr || results == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *progress = const_cast<CHAR16*>(request);
    const std::u16string_view text = Text(request);
    const std::u16string foo = Header(u"Foo");
    if (text.substr(0, kGuidFieldLength) == std::u16string_view(foo).substr(0, kGuidFieldLength)) {
        std::u16string pair = BuildNameValueWrite(
            u"", u"Foo", std::span<const UINT8>(reinterpret_cast<const UINT8*>(&gFoo), sizeof(gFoo)));
        pair.pop_back(); // an answer carries no closing "&"
        return Answer(foo + pair, results);
    }
    UINTN offset = 0;
    UINTN width = 0;
    if (!HexField(text, u"&OFFSET=", offset) || !HexField(text, u"&WIDTH=", width) || offset + width > sizeof(gStore)) {
        return EFI_NOT_FOUND;
    }
    std::u16string answer = Header(u"Sample");
    AppendOffsetWidth(answer, offset, width);
    const std::u16string value =
        BuildBlockWrite(u"", std::span<const UINT8>(reinterpret_cast<const UINT8*>(&gStore) + offset, width));
    answer += value.substr(value.find(u"&VALUE="));
    return Answer(answer, results);
}

EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, const CHAR16* configuration, CHAR16** progress)
{
    if (configuration == nullptr || progress == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *progress = const_cast<CHAR16*>(configuration);
    const std::u16string_view text = Text(configuration);
    ++gLog.RouteConfigs;
    std::vector<UINT8> bytes;
    if (text.find(u"&Foo=") != std::u16string_view::npos) {
        if (EFI_ERROR(ReadNameValue(text, u"Foo", sizeof(gFoo), bytes))) {
            return EFI_INVALID_PARAMETER;
        }
        gFoo = UINT16(bytes[0] | (bytes[1] << 8));
        return EFI_SUCCESS;
    }
    UINTN width = 0;
    if (!HexField(text, u"&WIDTH=", width) || width > sizeof(gStore) || EFI_ERROR(ReadBlockValue(text, width, bytes))) {
        return EFI_INVALID_PARAMETER;
    }
    gBS->CopyMem(&gStore, bytes.data(), width);
    return EFI_SUCCESS;
}

// Labels are upper case: the driver rewrites the string it was handed in place.
void UpperCaseLabel(EFI_STRING_ID id)
{
    constexpr UINTN kLabelChars = 32;
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &interface))) {
        return;
    }
    auto* strings = static_cast<EFI_HII_STRING_PROTOCOL*>(interface);
    CHAR16 text[kLabelChars] = {};
    UINTN size = sizeof(text);
    if (EFI_ERROR(strings->GetString(strings, "en-US", gHiiHandle, id, text, &size, nullptr))) {
        return;
    }
    text[kLabelChars - 1] = 0;
    for (CHAR16& c : text) {
        c = (c >= u'a' && c <= u'z') ? CHAR16(c - u'a' + u'A') : c;
    }
    (void)strings->SetString(strings, gHiiHandle, id, "en-US", text, nullptr); // a label stays as typed
}

EFI_STATUS EFIAPI Callback(const EFI_HII_CONFIG_ACCESS_PROTOCOL*, EFI_BROWSER_ACTION action, EFI_QUESTION_ID question,
                           UINT8 type, EFI_IFR_TYPE_VALUE* value, EFI_BROWSER_ACTION_REQUEST* request)
{
    ++gLog.Callbacks;
    gLog.LastAction = action;
    gLog.LastQuestion = question;
    gLog.LastValue = 0;
    if (value != nullptr) {
        gBS->CopyMem(&gLog.LastValue, value, sizeof(gLog.LastValue));
    }
    if (action != EFI_BROWSER_ACTION_CHANGING && action != EFI_BROWSER_ACTION_CHANGED) {
        return EFI_UNSUPPORTED; // nothing to do when forms open, close or load defaults
    }
    if (question == SAMPLE_QUESTION_APPLY && action == EFI_BROWSER_ACTION_CHANGED && request != nullptr) {
        *request = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
    }
    if (question == SAMPLE_QUESTION_SAMPLE_LABEL && action == EFI_BROWSER_ACTION_CHANGING && type == kStringValueType &&
        value != nullptr) {
        EFI_STRING_ID id = 0; // a string value's first member
        gBS->CopyMem(&id, value, sizeof(id));
        UpperCaseLabel(id);
    }
    // Turbo needs the device enabled: a driver may correct the value it is given.
    if (question == SAMPLE_QUESTION_SAMPLE_MODE && UINT16(gLog.LastValue) == kModeTurbo && gStore.Enable == 0) {
        gStore.Enable = 1;
    }
    return EFI_SUCCESS;
}

EFI_HII_CONFIG_ACCESS_PROTOCOL gConfigAccess = {ExtractConfig, RouteConfig, Callback};

} // namespace

EFI_STATUS StartSampleDriver(EFI_HII_HANDLE* hiiHandle)
{
    if (hiiHandle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    gStore = SAMPLE_SAMPLE_VARIABLE{};
    gStore.Mode = 1;
    gStore.Level = 5;
    gFoo = 0;
    gLog = SAMPLE_DRIVER_LOG{};
    EFI_STATUS status =
        gBS->InstallMultipleProtocolInterfaces(&gHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &gDevicePath,
                                               &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &gConfigAccess, nullptr);
    if (EFI_ERROR(status)) {
        return status;
    }
    void* database = nullptr;
    status = gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database);
    if (!EFI_ERROR(status)) {
        auto* hii = static_cast<EFI_HII_DATABASE_PROTOCOL*>(database);
        status = hii->NewPackageList(hii, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(SAMPLE_PACKAGE_LIST),
                                     gHandle, &gHiiHandle);
    }
    if (EFI_ERROR(status)) {
        StopSampleDriver();
        return status;
    }
    *hiiHandle = gHiiHandle;
    return EFI_SUCCESS;
}

void StopSampleDriver()
{
    void* database = nullptr;
    if (gHiiHandle != nullptr && !EFI_ERROR(gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &database))) {
        auto* hii = static_cast<EFI_HII_DATABASE_PROTOCOL*>(database);
        (void)hii->RemovePackageList(hii, gHiiHandle); // the list goes with the driver either way
    }
    gHiiHandle = nullptr;
    if (gHandle != nullptr) {
        (void)gBS->UninstallMultipleProtocolInterfaces(gHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &gDevicePath,
                                                       &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &gConfigAccess, nullptr);
        gHandle = nullptr;
    }
}

UINT8* SampleStoreBytes()
{
    return reinterpret_cast<UINT8*>(&gStore);
}
UINTN SampleStoreSize()
{
    return sizeof(gStore);
}
UINT16 SampleFooValue()
{
    return gFoo;
}
const SAMPLE_DRIVER_LOG& SampleDriverLog()
{
    return gLog;
}
