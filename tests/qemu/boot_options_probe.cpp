// A driver that prepares the boot options of a board that has booted once. Started before the
// POST, it adds an option that cannot start (the loader's path, on the firmware disk, which has
// no loader), puts it first in BootOrder and sets BootNext to what BootOrder named first. It
// does so once: a variable of its own marks that it did, so that the machine's next start runs
// on what the POST left.
#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "pool_buffer.h"
#include "reference/boot/boot_disk_option.h"
#include "reference/boot/load_option.h"
#include "reference/nvram/global_variables.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"
#include "volume_file.h"

namespace {

inline constexpr EFI_GUID PROBE_VARIABLE_GUID = {
    0x5E2B7C41, 0x93A6, 0x4F0D, {0xB1, 0x58, 0x2C, 0x7E, 0x4A, 0x90, 0xD3, 0x16}};
inline constexpr const CHAR16* PROBE_DONE_VARIABLE = u"BootOptionsProbeDone";
inline constexpr const CHAR16* BOOT_NEXT_VARIABLE = u"BootNext";
inline constexpr const CHAR16* FIRMWARE_DISK_MARKER = u"\\VEXA\\SETUP.FV";
inline constexpr const CHAR16* DEAD_DESCRIPTION = u"Missing Loader";
constexpr UINT16 DEAD_OPTION = 0x0007;
constexpr size_t MAX_PATH_SIZE = 4096;

// The loader's path on the firmware disk's file system.
std::vector<UINT8> DeadLoaderPath()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count,
                                          handles.Adopt()))) {
        return {};
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (!VolumeHasFile(handles[i], FIRMWARE_DISK_MARKER) ||
            EFI_ERROR(gBS->HandleProtocol(handles[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &interface))) {
            continue;
        }
        const std::span<const UINT8> bytes(static_cast<const UINT8*>(interface), MAX_PATH_SIZE);
        const std::optional<size_t> size = MeasureDevicePath(bytes);
        if (size) {
            return AppendFilePath(bytes.first(*size), DEFAULT_LOADER_PATH);
        }
    }
    return {};
}

EFI_STATUS SetGlobal(const CHAR16* name, const void* data, size_t size)
{
    return gRT->SetVariable(name, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT, size, const_cast<void*>(data));
}

EFI_STATUS PrepareOptions()
{
    std::vector<UINT16> order = ReadBootOrder();
    if (order.empty()) {
        DebugConsoleLine("boot options probe: no BootOrder yet");
        return EFI_NOT_READY;
    }
    const std::vector<UINT8> path = DeadLoaderPath();
    if (path.empty()) {
        DebugConsoleLine("boot options probe: no firmware disk");
        return EFI_NOT_FOUND;
    }
    const std::vector<UINT8> option = BuildLoadOption(LOAD_OPTION_ACTIVE, DEAD_DESCRIPTION, path);
    EFI_STATUS status = SetGlobal(BootOptionName(DEAD_OPTION).c_str(), option.data(), option.size());
    if (EFI_ERROR(status)) {
        return status;
    }
    const UINT16 next = order.front();
    order.insert(order.begin(), DEAD_OPTION);
    status = SetGlobal(BOOT_ORDER_VARIABLE, order.data(), order.size() * sizeof(UINT16));
    if (EFI_ERROR(status)) {
        return status;
    }
    status = SetGlobal(BOOT_NEXT_VARIABLE, &next, sizeof(next));
    if (EFI_ERROR(status)) {
        return status;
    }
    DebugConsoleLineHex("boot options probe: dead option first, BootNext ", next);
    return EFI_SUCCESS;
}

bool AlreadyDone()
{
    UINT8 done = 0;
    UINTN size = sizeof(done);
    return !EFI_ERROR(gRT->GetVariable(PROBE_DONE_VARIABLE, &PROBE_VARIABLE_GUID, nullptr, &size, &done));
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    if (AlreadyDone()) {
        DebugConsoleLine("boot options probe: already done");
        return EFI_SUCCESS;
    }
    const EFI_STATUS status = PrepareOptions();
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("boot options probe: failed, status ", status);
        return EFI_SUCCESS;
    }
    UINT8 done = 1;
    (void)gRT->SetVariable(PROBE_DONE_VARIABLE, &PROBE_VARIABLE_GUID, EFI_VARIABLE_NV_BS, sizeof(done), &done);
    return EFI_SUCCESS;
}
