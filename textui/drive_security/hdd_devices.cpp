#include "textui/drive_security/hdd_devices.h"

#include "efi_globals.h"
#include "engine/library/wide_string.h"
#include "engine/strings/hii_strings.h"
#include "engine/strings/upcalls.h"
#include "textui/pool.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/disk_info.h"

#include <cstring>

HDD_SECURITY_DEVICE* gHddSecurityDevices = nullptr;
UINT16 gHddSecurityDeviceCount = 0;
UINT64 gHddSecurityCurrentDrive = 0;

namespace {

constexpr EFI_STRING_ID STRING_HDD = 158;
constexpr UINTN DISPLAY_NAME_MAX_CHARS = 59;
// A device path longer than this is not walked to its end.
constexpr UINTN DEVICE_PATH_MAX_BYTES = 4096;

EFI_HANDLE* gHddSecurityHandles = nullptr;
UINTN gHddSecurityHandleCount = 0;
UINT8 gHddPortNumbersKnown = 0;
UINT32 gHddLastPort = 0;

void* ReadPointer(const void* record, UINTN offset)
{
    void* pointer;
    std::memcpy(&pointer, static_cast<const UINT8*>(record) + offset, sizeof pointer);
    return pointer;
}

// Walks the path to its end node with every node's length checked; true when a PCI node is on it.
bool PathHasPciNode(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    const UINT8* node = reinterpret_cast<const UINT8*>(path);
    for (UINTN walked = 0; node && walked + END_DEVICE_PATH_LENGTH <= DEVICE_PATH_MAX_BYTES;) {
        const UINT8 type = node[0];
        const UINT16 length = UINT16(node[2] | (node[3] << 8));
        if (type == END_DEVICE_PATH_TYPE) {
            return false;
        }
        if (length < END_DEVICE_PATH_LENGTH) {
            return false;
        }
        if (type == HARDWARE_DEVICE_PATH && node[1] == HW_PCI_DP) {
            return true;
        }
        walked += length;
        node += length;
    }
    return false;
}

const HDD_SECURITY_DEVICE* PreviousRecord(EFI_HANDLE handle)
{
    for (UINT16 i = 0; gHddSecurityDevices && i < gHddSecurityDeviceCount; ++i) {
        if (gHddSecurityDevices[i].Controller == handle) {
            return &gHddSecurityDevices[i];
        }
    }
    return nullptr;
}

bool SameHandleSet(const EFI_HANDLE* handles, UINTN count)
{
    if (!gHddSecurityDevices || gHddSecurityDeviceCount == 0 || count != gHddSecurityHandleCount) {
        return false;
    }
    for (UINTN i = 0; i < gHddSecurityHandleCount; ++i) {
        bool found = false;
        for (UINTN k = 0; k < count && !found; ++k) {
            found = handles[k] == gHddSecurityHandles[i];
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

void NameDrive(HDD_SECURITY_DEVICE& record, EFI_HANDLE handle, UINT32 busType, UINT16 accepted)
{
    CPoolBuffer<CHAR16> model;
    if (!GetHddModelName(handle, model.Adopt())) {
        return;
    }
    record.ModelNameId = NewDeviceNameString(model.Get());
    CHAR16 name[DISPLAY_NAME_MAX_CHARS + 1] = {};
    UINTN n = 0;
    auto put = [&](const CHAR16* text) {
        for (UINTN i = 0; text && text[i] && n < DISPLAY_NAME_MAX_CHARS; ++i) {
            name[n++] = text[i];
        }
    };
    auto putNumber = [&](UINT32 value) {
        CHAR16 digits[11] = {};
        UINTN d = 10;
        do {
            digits[--d] = CHAR16(u'0' + value % 10);
            value /= 10;
        } while (value && d > 0);
        put(digits + d);
    };
    if (busType != HDD_BUS_TYPE_2) {
        if (gHddPortNumbersKnown) {
            put(u"P");
            putNumber(gHddLastPort);
        } else {
            CPoolBuffer<CHAR16> hdd(GetHiiString(ENGINE_PACKAGE_LIST, STRING_HDD, nullptr));
            put(hdd.Get());
            putNumber(accepted);
        }
        put(u":");
    }
    put(model.Get());
    record.DisplayNameId = NewDeviceNameString(name);
}

// Opens a drive not seen before; false when it is left out of the table.
bool AcceptNewDrive(EFI_HANDLE handle, HDD_SECURITY_DEVICE& record, UINT16 accepted)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(handle, &HDD_SECURITY_PROTOCOL_GUID, &interface, gImageHandle, handle,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
        return false;
    }
    auto* security = static_cast<HDD_SECURITY_PROTOCOL*>(interface);
    security->DeviceCount = &gHddSecurityDeviceCount;
    security->Devices = reinterpret_cast<void**>(&gHddSecurityDevices);
    void* diskInfo = nullptr;
    if (security->BusType == HDD_BUS_TYPE_IDE &&
        EFI_ERROR(gBS->OpenProtocol(handle, &EFI_DISK_INFO_PROTOCOL_GUID, &diskInfo, gImageHandle, handle,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
        return false;
    }
    void* path = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path, gImageHandle, handle,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
        !PathHasPciNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path))) {
        return false;
    }
    if (security->BusType == HDD_BUS_TYPE_IDE) {
        auto* disk = static_cast<EFI_DISK_INFO_PROTOCOL*>(diskInfo);
        UINT32 channel = 0;
        UINT32 device = 0;
        if (!EFI_ERROR(disk->WhichIde(disk, &channel, &device))) {
            gHddLastPort = channel;
            gHddPortNumbersKnown = 1;
        }
    }
    UINT16 status = 0;
    if (EFI_ERROR(security->GetSecurityStatus(security, &status))) {
        return false;
    }
    record = {};
    record.Interface = security;
    record.Locked = (status & HDD_STATUS_LOCKED) ? 1 : 0;
    record.HiiHandle = ENGINE_PACKAGE_LIST;
    record.Controller = handle;
    NameDrive(record, handle, security->BusType, accepted);
    return true;
}

} // namespace

EFI_STRING_ID NewDeviceNameString(const CHAR16* text)
{
    return NewHiiStringAllLanguages(ENGINE_PACKAGE_LIST, text);
}

bool GetHddModelName(EFI_HANDLE drive, CHAR16** model)
{
    *model = nullptr;
    void* interface = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(drive, &HDD_SECURITY_PROTOCOL_GUID, &interface))) {
        return false;
    }
    auto* security = static_cast<HDD_SECURITY_PROTOCOL*>(interface);
    const void* bus = security->BusDeviceRecord;
    if (!bus) {
        return false;
    }
    const void* names = nullptr;
    switch (security->BusType) {
    case HDD_BUS_TYPE_0:
        names = ReadPointer(bus, HDD_BUS0_NAME_RECORD_OFFSET);
        break;
    case HDD_BUS_TYPE_IDE:
        names = ReadPointer(bus, HDD_BUS1_NAME_RECORD_OFFSET);
        break;
    case HDD_BUS_TYPE_2: {
        const void* child = ReadPointer(bus, HDD_BUS2_CHILD_RECORD_OFFSET);
        names = child ? ReadPointer(child, HDD_BUS2_NAME_RECORD_OFFSET) : nullptr;
        break;
    }
    default:
        return false;
    }
    const auto* text = names ? static_cast<const CHAR16*>(ReadPointer(names, HDD_NAME_RECORD_MODEL_OFFSET)) : nullptr;
    if (!text) {
        return false;
    }
    // The model field is 40 characters padded with blanks; trim within the text's own length.
    UINTN length = WideStringLengthN(text, HDD_MODEL_CHARS);
    while (length > 0 && text[length - 1] == u' ') {
        --length;
    }
    CHAR16* copy = AllocateArray<CHAR16>(length + 1);
    if (!copy) {
        return false;
    }
    std::memcpy(copy, text, length * sizeof(CHAR16));
    *model = copy;
    return true;
}

void FreeHddSecurityDevices()
{
    FreeSecret(gHddSecurityDevices, sizeof(HDD_SECURITY_DEVICE) * gHddSecurityDeviceCount);
    gHddSecurityDevices = nullptr;
    gHddSecurityDeviceCount = 0;
    FreeTextPool(gHddSecurityHandles);
    gHddSecurityHandles = nullptr;
    gHddSecurityHandleCount = 0;
}

UINT16 CollectHddSecurityDevices()
{
    CPoolBuffer<EFI_HANDLE> handles;
    UINTN count = 0;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &HDD_SECURITY_PROTOCOL_GUID, nullptr, &count, handles.Adopt()))) {
        count = 0;
    }
    if (count > 0 && SameHandleSet(handles.Get(), count)) {
        return gHddSecurityDeviceCount;
    }
    HDD_SECURITY_DEVICE* table = count ? AllocateArray<HDD_SECURITY_DEVICE>(count) : nullptr;
    EFI_HANDLE* kept = count ? AllocateArray<EFI_HANDLE>(count) : nullptr;
    if (count && (!table || !kept)) {
        FreeTextPool(table);
        FreeTextPool(kept);
        return gHddSecurityDeviceCount;
    }
    UINT16 accepted = 0;
    for (UINTN i = 0; i < count; ++i) {
        kept[i] = handles[i];
        // A drive known before keeps its record, matched by its handle (the old table skips drives).
        if (const HDD_SECURITY_DEVICE* previous = PreviousRecord(handles[i])) {
            table[accepted++] = *previous;
        } else if (AcceptNewDrive(handles[i], table[accepted], accepted)) {
            ++accepted;
        }
    }
    FreeHddSecurityDevices();
    if (accepted == 0) {
        FreeTextPool(table);
        table = nullptr;
    }
    gHddSecurityDevices = table;
    gHddSecurityDeviceCount = accepted;
    gHddSecurityHandles = kept;
    gHddSecurityHandleCount = count;
    return accepted;
}

HDD_SECURITY_DEVICE* GetHddSecurityDevice(UINT64 index)
{
    if (gHddSecurityDeviceCount == 0 || !gHddSecurityDevices) {
        (void)CollectHddSecurityDevices();
    }
    return index < gHddSecurityDeviceCount ? &gHddSecurityDevices[index] : nullptr;
}
