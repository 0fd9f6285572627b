// The launcher: the board's first application, started by the firmware ahead of every boot
// option. It plays the part that a real board's flash plays: it takes our drivers and the
// setup volume from the firmware disk and hands them to the firmware, then gives control to
// the board's boot manager.
//
// The firmware disk (a FAT volume) holds:
//   \VEXA\SETUP.FV           the setup volume, handed to the DXE dispatcher
//   \VEXA\DRIVERS\*.EFI      boot-service drivers, started in name order before that
//                            (the board's own driver is named to sort first)
//
// Each step is a line on the debug console; the QEMU tests wait on them.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "uefi/dxe_services.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"
#include "vendor/board_boot_manager.h"

#include "reference/launcher/launcher_files.h"

namespace {

constexpr const CHAR16* SETUP_VOLUME_PATH = u"\\VEXA\\SETUP.FV";
constexpr const CHAR16* DRIVER_FOLDER_PATH = u"\\VEXA\\DRIVERS";
constexpr UINTN MAX_DRIVERS = 64;

// Connects every controller to its drivers, so that each disk's file system is there.
void ConnectAllControllers()
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &handles))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        static_cast<void>(gBS->ConnectController(handles[i], nullptr, nullptr, TRUE)); // many have no driver
    }
    static_cast<void>(gBS->FreePool(handles));
}

// The first file system that holds the setup volume.
bool FindFirmwareDisk(CFirmwareDisk* disk)
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(
            gBS->LocateHandleBuffer(ByProtocol, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, nullptr, &count, &handles))) {
        return false;
    }
    bool found = false;
    for (UINTN i = 0; i < count && !found; ++i) {
        found = disk->Open(handles[i]) && disk->Exists(SETUP_VOLUME_PATH);
    }
    static_cast<void>(gBS->FreePool(handles));
    return found;
}

void StartDriver(CFirmwareDisk& disk, const CHAR16* name)
{
    CLogLine line("launcher: driver ");
    line.Append(name);
    CPoolBytes image;
    EFI_STATUS status = disk.ReadFile(DRIVER_FOLDER_PATH, name, &image);
    EFI_HANDLE imageHandle = nullptr;
    if (!EFI_ERROR(status)) {
        CPoolBytes path = disk.FilePath(DRIVER_FOLDER_PATH, name);
        status = gBS->LoadImage(FALSE, gImageHandle, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.Data()),
                                image.Data(), image.Size(), &imageHandle);
    }
    if (!EFI_ERROR(status)) {
        status = gBS->StartImage(imageHandle, nullptr, nullptr);
    }
    line.Append(EFI_ERROR(status) ? ": failed " : ": started ");
    line.AppendHex(status);
    line.Write();
}

void StartDrivers(CFirmwareDisk& disk)
{
    CHAR16* names[MAX_DRIVERS];
    CPoolBytes storage;
    const UINTN count = disk.ListDrivers(DRIVER_FOLDER_PATH, names, MAX_DRIVERS, &storage);
    for (UINTN i = 0; i < count; ++i) {
        StartDriver(disk, names[i]);
    }
}

DXE_SERVICES* FindDxeServices()
{
    for (UINTN i = 0; i < gST->NumberOfTableEntries; ++i) {
        if (gST->ConfigurationTable[i].VendorGuid == DXE_SERVICES_TABLE_GUID) {
            return static_cast<DXE_SERVICES*>(gST->ConfigurationTable[i].VendorTable);
        }
    }
    return nullptr;
}

// The volume stays in its pages for good: the firmware reads its files from there.
bool DispatchSetupVolume(CFirmwareDisk& disk)
{
    DXE_SERVICES* dxe = FindDxeServices();
    if (dxe == nullptr) {
        DebugConsoleLine("launcher: no DXE services table");
        return false;
    }
    void* volume = nullptr;
    UINTN size = 0;
    EFI_STATUS status = disk.ReadFileIntoPages(SETUP_VOLUME_PATH, &volume, &size);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("launcher: setup volume unreadable ", status);
        return false;
    }
    EFI_HANDLE volumeHandle = nullptr;
    status = dxe->ProcessFirmwareVolume(volume, size, &volumeHandle);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("launcher: setup volume refused ", status);
        return false;
    }
    status = dxe->Dispatch();
    // EFI_NOT_FOUND: nothing was left to dispatch, which is fine when the volume's driver was
    // already scheduled by the volume's arrival.
    DebugConsoleLineHex("launcher: setup volume dispatched ", status);
    return true;
}

EFI_STATUS RunBoardBootManager()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VENDOR_BOARD_BOOT_MANAGER_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("launcher: no board boot manager, returning to the firmware");
        return EFI_SUCCESS;
    }
    DebugConsoleLine("launcher: running the board boot manager");
    auto* bootManager = static_cast<VENDOR_BOARD_BOOT_MANAGER_PROTOCOL*>(interface);
    const EFI_STATUS status = bootManager->RunBootManager(bootManager);
    DebugConsoleLineHex("launcher: board boot manager returned ", status);
    return status;
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    DebugConsoleLine("launcher: started");
    CFirmwareDisk disk;
    if (!FindFirmwareDisk(&disk)) {
        ConnectAllControllers();
        if (!FindFirmwareDisk(&disk)) {
            DebugConsoleLine("launcher: no firmware disk holds \\VEXA\\SETUP.FV");
            return EFI_NOT_FOUND;
        }
    }
    DebugConsoleLine("launcher: firmware disk found");
    StartDrivers(disk);
    if (!DispatchSetupVolume(disk)) {
        return EFI_LOAD_ERROR;
    }
    return RunBoardBootManager();
}
