#include "reference/boot/boot_manager.h"

#include <string>

#include "debug_console.h"
#include "efi_globals.h"
#include "pool_buffer.h"
#include "reference/boot/boot_disk_option.h"
#include "reference/boot/load_option.h"
#include "reference/console/console_control.h"
#include "reference/console/display_modes.h"
#include "reference/console/key_code_protocol.h"
#include "vendor/post_services.h"

namespace {

void StopWatchdog()
{
    // The firmware arms five minutes for every boot option; setup may well take longer.
    const EFI_STATUS status = gBS->SetWatchdogTimer(0, 0, 0, nullptr);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("board: watchdog not stopped, status ", status);
        return;
    }
    DebugConsoleLine("board: watchdog stopped");
}

void ConnectAllControllers()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, handles.Adopt()))) {
        DebugConsoleLine("board: no handles to connect");
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        // Most handles have no driver to start: that is no failure of the boot.
        (void)gBS->ConnectController(handles[i], nullptr, nullptr, TRUE);
    }
    DebugConsoleLine("board: controllers connected");
}

// Consoles and displays may first appear when the controllers are connected.
void CompleteConsoles()
{
    if (EFI_ERROR(InstallConsoleControl())) {
        DebugConsoleLine("board: no console control");
    }
    if (EFI_ERROR(InstallKeyCodeProtocol())) {
        DebugConsoleLine("board: no key-code protocol");
    }
    if (OrderDisplayModes() != 0) {
        DebugConsoleLine("board: 1024x768 is the first 1024-wide display mode");
    }
}

void AppendBootOptionName(std::string& line, UINT16 number)
{
    for (CHAR16 c : BootOptionName(number)) {
        line.push_back(static_cast<char>(c));
    }
}

void PrepareBootDisk()
{
    UINT16 number = 0;
    const EFI_STATUS status = EnsureBootDiskOption(number);
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("board: no boot disk option, status ", status);
        return;
    }
    std::string line = "board: boot disk option ";
    AppendBootOptionName(line, number);
    DebugConsoleLine(line);
    line = "board: boot order";
    for (UINT16 entry : ReadBootOrder()) {
        line.push_back(' ');
        AppendBootOptionName(line, entry);
    }
    DebugConsoleLine(line);
}

EFI_STATUS RunPostServices()
{
    void* interface = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) {
        DebugConsoleLine("board: no post services");
        return status;
    }
    DebugConsoleLine("board: post services found");
    const EFI_STATUS result = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface)->RunPostAndBootFlow();
    DebugConsoleLineHex("board: post and boot flow returned, status ", result);
    return result;
}

EFI_STATUS EFIAPI RunBootManager(VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* self);

VENDOR_BOARD_BOOT_MANAGER_PROTOCOL gBootManager = {.RunBootManager = RunBootManager};

EFI_STATUS EFIAPI RunBootManager(VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* self)
{
    if (self != &gBootManager) {
        return EFI_INVALID_PARAMETER;
    }
    DebugConsoleLine("board: boot manager started");
    StopWatchdog();
    ConnectAllControllers();
    CompleteConsoles();
    PrepareBootDisk();
    return RunPostServices();
}

} // namespace

VENDOR_BOARD_BOOT_MANAGER_PROTOCOL* BoardBootManager()
{
    return &gBootManager;
}
