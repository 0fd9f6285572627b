#include "engine/health/driver_health.h"

#include <string>

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/forms/formset_loading.h"
#include "engine/health/upcalls.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "pool_buffer.h"
#include "resources/string_ids.h"
#include "uefi/protocols/component_name.h"
#include "uefi/protocols/device_path.h"
#include "vendor/post_services.h"

HEALTH_ENTRY* gHealthEntries = nullptr;
EFI_HANDLE gHealthDriverHandle = nullptr;
EFI_DRIVER_HEALTH_PROTOCOL* gHealthDriverProtocol = nullptr;

namespace {

constexpr const CHAR16* kStatusTexts[] = {u"Healthy", u"Repair Required",    u"Configuration Required",
                                          u"Failed",  u"Reconnect Required", u"Reboot Required"};
constexpr std::u16string_view kNameGap = u"     ";
constexpr UINT8 kBoxOk = 1;
constexpr UINT8 kBoxOkCancel = 2;
constexpr UINT8 kSelectedOk = 0;
constexpr EFI_STRING_ID kNoMessageText = 0xFFFF;
// A language list is read up to this many characters.
constexpr size_t kLanguageListLimit = 256;

ZUL_POST_SERVICES_PROTOCOL* gPostServices = nullptr;

// The handles that carry the driver-health protocol; freed by the caller.
CPoolBuffer<EFI_HANDLE> HealthHandles(UINTN& count)
{
    EFI_HANDLE* handles = nullptr;
    count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_DRIVER_HEALTH_PROTOCOL_GUID, nullptr, &count, &handles))) {
        count = 0;
    }
    return CPoolBuffer<EFI_HANDLE>(handles);
}

// The index-th driver whose protocol opens, counted in handle-buffer order.
bool FindHealthDriver(UINTN index, EFI_HANDLE& handle, EFI_DRIVER_HEALTH_PROTOCOL*& protocol)
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles = HealthHandles(count);
    UINTN seen = 0;
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &interface))) {
            continue;
        }
        if (seen++ == index) {
            handle = handles[i];
            protocol = static_cast<EFI_DRIVER_HEALTH_PROTOCOL*>(interface);
            return true;
        }
    }
    return false;
}

EFI_COMPONENT_NAME2_PROTOCOL* ComponentName(EFI_HANDLE handle)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_COMPONENT_NAME2_PROTOCOL_GUID, &interface))) {
        return nullptr;
    }
    return static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(interface);
}

// The first code of a component name's language list ("en-US;fr-FR" gives "en-US").
std::string FirstLanguage(const EFI_COMPONENT_NAME2_PROTOCOL& names)
{
    std::string language;
    for (size_t i = 0; names.SupportedLanguages != nullptr && i < kLanguageListLimit; ++i) {
        const CHAR8 c = names.SupportedLanguages[i];
        if (c == 0 || c == ';') {
            break;
        }
        language.push_back(c);
    }
    return language;
}

std::u16string HexText(UINT64 value)
{
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    do {
        text.insert(text.begin(), kDigits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::u16string Bounded(const CHAR16* text)
{
    std::u16string copy;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i < kLanguageListLimit; ++i) {
        copy.push_back(text[i]);
    }
    return copy;
}

// A pool copy of the text; NULL when no memory is left.
CHAR16* PoolText(const std::u16string& text)
{
    auto* copy = static_cast<CHAR16*>(AllocPool((text.size() + 1) * sizeof(CHAR16)));
    if (copy != nullptr) {
        gBS->CopyMem(copy, const_cast<char16_t*>(text.data()), text.size() * sizeof(CHAR16));
        copy[text.size()] = 0;
    }
    return copy;
}

// "<name>     <status>"; an unknown status gives the name alone.
std::u16string WithStatus(const std::u16string& name, EFI_DRIVER_HEALTH_STATUS status)
{
    if (status >= sizeof(kStatusTexts) / sizeof(kStatusTexts[0])) {
        return name;
    }
    return name + std::u16string(kNameGap) + kStatusTexts[status];
}

std::u16string DriverName(EFI_HANDLE handle)
{
    if (EFI_COMPONENT_NAME2_PROTOCOL* names = ComponentName(handle)) {
        const std::string language = FirstLanguage(*names);
        CHAR16* name = nullptr;
        if (!EFI_ERROR(names->GetDriverName(names, language.c_str(), &name)) && name != nullptr) {
            return Bounded(name); // the driver owns the text
        }
    }
    void* path = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) {
        return u"Driver At Handle " + HexText(reinterpret_cast<UINTN>(handle));
    }
    CPoolBuffer<CHAR16> text(DevicePathShortTextAlloc(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path)));
    return Bounded(text.Get());
}

bool LocatePostServices()
{
    if (gPostServices != nullptr) {
        return true;
    }
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return false;
    }
    gPostServices = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    return true;
}

// The entry's status again, with its messages (shown, then freed) and its form.
EFI_STATUS ReadEntryStatus(HEALTH_ENTRY& entry, EFI_DRIVER_HEALTH_STATUS& status, EFI_HII_HANDLE& form, bool show)
{
    EFI_DRIVER_HEALTH_HII_MESSAGE* messages = nullptr;
    form = nullptr;
    const EFI_STATUS result = gHealthDriverProtocol->GetHealthStatus(gHealthDriverProtocol, entry.Controller,
                                                                     entry.Child, &status, &messages, &form);
    CPoolBuffer<EFI_DRIVER_HEALTH_HII_MESSAGE> owned(messages);
    if (!EFI_ERROR(result) && show && messages != nullptr) {
        ShowHealthMessages(messages);
    }
    return result;
}

// A configuration form of the driver: the control becomes a link to its first page.
void LinkConfigurationForm(CONTROL_RECORD* control, EFI_HII_HANDLE form)
{
    CFormTables* tables = GetFormTables();
    if (control == nullptr || tables == nullptr || form == nullptr) {
        return;
    }
    for (UINT16 number = 1; number < tables->PageCount(); ++number) {
        PAGE_BUILD& page = *tables->Page(number);
        if (page.Header.HiiHandle != reinterpret_cast<UINT64>(form)) {
            continue;
        }
        control->DestinationPage = number;
        page.Header.Flags &= ~PAGE_FLAG_NOT_ROOT;
        page.Header.ParentPage = control->PageNumber;
        PAGE_RECORD* published = nullptr;
        if (!EFI_ERROR(GetPageByIndex(number, &published)) && published->HiiHandle == page.Header.HiiHandle) {
            published->Flags = page.Header.Flags; // the merged table's copy of the same page
            published->ParentPage = page.Header.ParentPage;
        }
        return;
    }
}

// Asks with an Ok/Cancel box; true on Ok.
bool Confirmed(EFI_STRING_ID text)
{
    CPoolBuffer<CHAR16> title(GetHiiString(gEngineHiiHandle, STR_DRIVER_HEALTH_MESSAGES, nullptr));
    CPoolBuffer<CHAR16> question(GetHiiString(gEngineHiiHandle, text, nullptr));
    UINT8 selected = kBoxOkCancel;
    if (EFI_ERROR(gPostServices->ShowPostMessageBox(title.Get(), question.Get(), kBoxOkCancel, &selected))) {
        return false;
    }
    return selected == kSelectedOk;
}

} // namespace

CHAR16* GetDriverHealthLine(UINTN driverIndex)
{
    EFI_HANDLE handle = nullptr;
    EFI_DRIVER_HEALTH_PROTOCOL* protocol = nullptr;
    if (!FindHealthDriver(driverIndex, handle, protocol)) {
        return nullptr;
    }
    EFI_DRIVER_HEALTH_STATUS status = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    const EFI_STATUS result = protocol->GetHealthStatus(protocol, nullptr, nullptr, &status, nullptr, nullptr);
    const std::u16string name = DriverName(handle);
    return PoolText(EFI_ERROR(result) ? name : WithStatus(name, status));
}

HEALTH_ENTRY* AddHealthEntry(EFI_HANDLE controller, EFI_HANDLE child, EFI_DRIVER_HEALTH_STATUS status)
{
    auto* entry = static_cast<HEALTH_ENTRY*>(AllocZeroedPool(sizeof(HEALTH_ENTRY)));
    if (entry == nullptr) {
        return nullptr;
    }
    entry->Controller = controller;
    entry->Child = child;
    entry->Status = status;
    HEALTH_ENTRY** tail = &gHealthEntries;
    while (*tail != nullptr) {
        tail = &(*tail)->Next;
    }
    *tail = entry;
    return entry;
}

UINT16 CollectControllerHealth(UINTN driverIndex)
{
    if (!FindHealthDriver(driverIndex, gHealthDriverHandle, gHealthDriverProtocol)) {
        return 0;
    }
    UINTN count = 0;
    EFI_HANDLE* all = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &all))) {
        return 0;
    }
    CPoolBuffer<EFI_HANDLE> handles(all);
    UINT16 added = 0;
    for (UINTN c = 0; c < count; ++c) {
        EFI_DRIVER_HEALTH_STATUS status = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
        if (!EFI_ERROR(gHealthDriverProtocol->GetHealthStatus(gHealthDriverProtocol, handles[c], nullptr, &status,
                                                              nullptr, nullptr))) {
            if (AddHealthEntry(handles[c], nullptr, status) == nullptr) {
                return added;
            }
            ++added;
        }
        for (UINTN h = 0; h < count; ++h) {
            if (EFI_ERROR(gHealthDriverProtocol->GetHealthStatus(gHealthDriverProtocol, handles[c], handles[h], &status,
                                                                 nullptr, nullptr))) {
                continue;
            }
            if (AddHealthEntry(handles[c], handles[h], status) == nullptr) {
                return added;
            }
            ++added;
        }
    }
    return added;
}

CHAR16* GetControllerHealthLine(HEALTH_ENTRY* entry)
{
    if (entry == nullptr || gHealthDriverProtocol == nullptr) {
        return nullptr;
    }
    EFI_DRIVER_HEALTH_STATUS status = EFI_DRIVER_HEALTH_STATUS_HEALTHY;
    if (EFI_ERROR(gHealthDriverProtocol->GetHealthStatus(gHealthDriverProtocol, entry->Controller, entry->Child,
                                                         &status, nullptr, nullptr))) {
        return nullptr;
    }
    entry->Status = status;
    std::u16string name;
    if (EFI_COMPONENT_NAME2_PROTOCOL* names = ComponentName(gHealthDriverHandle)) {
        const std::string language = FirstLanguage(*names); // one code, not the whole list
        CHAR16* text = nullptr;
        if (!EFI_ERROR(names->GetControllerName(names, entry->Controller, entry->Child, language.c_str(), &text)) &&
            text != nullptr) {
            name = Bounded(text);
        }
    }
    if (name.empty()) {
        name = u"Controller " + HexText(reinterpret_cast<UINTN>(entry->Controller)) + u" Child " +
               HexText(reinterpret_cast<UINTN>(entry->Child));
    }
    return PoolText(WithStatus(name, status));
}

void FreeHealthEntries()
{
    while (gHealthEntries != nullptr) {
        HEALTH_ENTRY* next = gHealthEntries->Next;
        gBS->FreePool(gHealthEntries);
        gHealthEntries = next;
    }
}

HEALTH_ENTRY* GetHealthEntry(UINTN index)
{
    HEALTH_ENTRY* entry = gHealthEntries;
    for (UINTN i = 0; entry != nullptr && i < index; ++i) {
        entry = entry->Next;
    }
    return entry;
}

UINT16 CountHealthDrivers()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles = HealthHandles(count);
    UINT16 opening = 0;
    for (UINTN i = 0; i < count && opening < UINT16_MAX; ++i) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DRIVER_HEALTH_PROTOCOL_GUID, &interface))) {
            ++opening;
        }
    }
    return opening;
}

EFI_STATUS UpdateDriverHealthCount(UINTN driverIndex)
{
    FreeHealthEntries();
    UINT64 count = CollectControllerHealth(driverIndex);
    return gRT->SetVariable(DRIVER_HEALTH_COUNT_NAME, &DRIVER_HEALTH_COUNT_GUID, DRIVER_HEALTH_COUNT_ATTRIBUTES,
                            sizeof(count), &count);
}

void ShowHealthMessages(const EFI_DRIVER_HEALTH_HII_MESSAGE* messages)
{
    if (messages == nullptr || !LocatePostServices()) {
        return;
    }
    std::u16string text;
    for (size_t i = 0; i < DRIVER_HEALTH_MESSAGE_LIMIT && messages[i].HiiHandle != nullptr; ++i) {
        if (messages[i].StringId == kNoMessageText) {
            continue;
        }
        CPoolBuffer<CHAR16> line(GetHiiString(messages[i].HiiHandle, messages[i].StringId, nullptr));
        if (line) {
            text += Bounded(line.Get());
            text += u"\n";
        }
    }
    if (text.empty()) {
        return;
    }
    CPoolBuffer<CHAR16> title(GetHiiString(gEngineHiiHandle, STR_DRIVER_HEALTH_MESSAGES, nullptr));
    (void)gPostServices->ShowPostMessageBox(title.Get(), text.c_str(), kBoxOk, nullptr); // a notice
}

void RunDriverHealthRepair(CONTROL_RECORD* control, UINTN entryIndex)
{
    HEALTH_ENTRY* entry = GetHealthEntry(entryIndex);
    if (!LocatePostServices() || entry == nullptr || gHealthDriverProtocol == nullptr) {
        return;
    }
    EFI_DRIVER_HEALTH_STATUS status = entry->Status;
    EFI_HII_HANDLE form = nullptr;
    bool formRead = false;
    switch (entry->Status) {
    case EFI_DRIVER_HEALTH_STATUS_HEALTHY:
    case EFI_DRIVER_HEALTH_STATUS_FAILED:
        formRead = !EFI_ERROR(ReadEntryStatus(*entry, status, form, true)) &&
                   status == EFI_DRIVER_HEALTH_STATUS_CONFIGURATION_REQUIRED;
        break;
    case EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED:
        if (!EFI_ERROR(
                gHealthDriverProtocol->Repair(gHealthDriverProtocol, entry->Controller, entry->Child, nullptr))) {
            formRead = !EFI_ERROR(ReadEntryStatus(*entry, status, form, true)) &&
                       status == EFI_DRIVER_HEALTH_STATUS_CONFIGURATION_REQUIRED;
        }
        break;
    case EFI_DRIVER_HEALTH_STATUS_CONFIGURATION_REQUIRED:
        formRead = !EFI_ERROR(ReadEntryStatus(*entry, status, form, true));
        break;
    case EFI_DRIVER_HEALTH_STATUS_RECONNECT_REQUIRED:
        if (Confirmed(STR_DRIVER_HEALTH_RECONNECT)) {
            (void)gBS->DisconnectController(entry->Controller, nullptr, nullptr); // best effort
            (void)gBS->ConnectController(entry->Controller, nullptr, nullptr, TRUE);
        }
        return;
    case EFI_DRIVER_HEALTH_STATUS_REBOOT_REQUIRED:
        if (Confirmed(STR_DRIVER_HEALTH_REBOOT)) {
            for (HEALTH_ENTRY* at = gHealthEntries; at != nullptr; at = at->Next) {
                if (at->Status == EFI_DRIVER_HEALTH_STATUS_REPAIR_REQUIRED) {
                    (void)gHealthDriverProtocol->Repair(gHealthDriverProtocol, at->Controller, at->Child, nullptr);
                }
            }
            FreeHealthEntries();
            gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
        }
        return;
    default:
        return; // a status of no known kind asks for nothing
    }
    if (formRead) {
        LinkConfigurationForm(control, form);
    }
}
