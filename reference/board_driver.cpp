#include "reference/board_driver.h"

#include "debug_console.h"
#include "efi_globals.h"
#include "reference/boot/boot_manager.h"
#include "reference/boot/legacy_bios.h"
#include "reference/console/console_control.h"
#include "reference/console/display_modes.h"
#include "reference/console/key_code_protocol.h"
#include "reference/console/on_screen_keyboard.h"
#include "reference/drive_security/lockable_drive.h"
#include "reference/flash/flash_part.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "reference/gui/tablet_pointer.h"
#include "reference/hardware/board_hardware.h"
#include "reference/network/ip4_config.h"
#include "reference/network/pppoe_link.h"
#include "reference/nvram/factory_settings.h"
#include "reference/nvram/presented_variables.h"
#include "reference/platform_services/platform_services.h"
#include "reference/profile/profile_launcher.h"
#include "reference/sensors/board_sensors.h"
#include "reference/storage/chipset_info.h"
#include "reference/update/image_verifier.h"
#include "vendor/board_variables.h"

namespace {

void LogStep(EFI_STATUS status, std::string_view done, std::string_view failed)
{
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex(failed, status);
        return;
    }
    DebugConsoleLine(done);
}

// Before the factory settings: the presented names must answer for the engine's first read.
void StartNvram()
{
    LogStep(PresentBoardVariables(), "board: write-protected names presented",
            "board: write-protected names not presented, status ");
    const EFI_STATUS status = SeedFactorySettings();
    if (status == EFI_ALREADY_STARTED) {
        DebugConsoleLine("board: settings kept");
        return;
    }
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("board: factory settings not written, status ", status);
        return;
    }
    DebugConsoleLine("board: factory settings written");
}

// The keyboard on the screen is offered when setup switched it on, from the start after that.
bool OnScreenKeyboardChosen()
{
    UINT8 setup[BOARD_SETUP_SIZE] = {};
    UINTN size = sizeof(setup);
    return !EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(BOARD_SETUP_NAME), const_cast<EFI_GUID*>(&BOARD_SETUP_GUID),
                                       nullptr, &size, setup)) &&
           size == sizeof(setup) && setup[SetupOnScreenKeyboard] == 1;
}

void StartConsoles()
{
    LogStep(InstallConsoleControl(), "board: console control installed", "board: no console control, status ");
    const EFI_STATUS status = InstallKeyCodeProtocol();
    // Without a console input yet, the boot manager installs it after connecting.
    if (status != EFI_NOT_READY) {
        LogStep(status, "board: key-code protocol installed", "board: no key-code protocol, status ");
    }
    LogStep(InstallTabletPointer(), "board: tablet pointer installed", "board: no tablet pointer, status ");
    if (OnScreenKeyboardChosen()) {
        LogStep(InstallOnScreenKeyboard(), "board: on-screen keyboard installed",
                "board: no on-screen keyboard, status ");
    } else {
        DebugConsoleLine("board: on-screen keyboard off in setup");
    }
    LogStep(InstallImageResource(), "board: resource images installed", "board: no resource images, status ");
    if (OrderDisplayModes() != 0) {
        DebugConsoleLine("board: 1024x768 is the first 1024-wide display mode");
    }
}

} // namespace

EFI_STATUS StartReferenceBoard(EFI_HANDLE imageHandle)
{
    EFI_HANDLE handle = imageHandle;
    const EFI_STATUS status = gBS->InstallProtocolInterface(&handle, &VENDOR_BOARD_BOOT_MANAGER_PROTOCOL_GUID,
                                                            EFI_NATIVE_INTERFACE, BoardBootManager());
    if (EFI_ERROR(status)) {
        DebugConsoleLineHex("board: boot manager not installed, status ", status);
        return status;
    }
    LogStep(InstallBoardHardware(), "board: hardware access installed", "board: no hardware access, status ");
    StartNvram();
    StartConsoles();
    LogStep(InstallBoardLockableDrive(), "board: lockable drive installed", "board: no lockable drive, status ");
    LogStep(InstallBoardLegacyBios(), "board: legacy BIOS installed", "board: no legacy BIOS, status ");
    LogStep(InstallFlashPart(), "board: flash part installed", "board: no flash part, status ");
    LogStep(InstallImageVerifier(), "board: image verifier installed", "board: no image verifier, status ");
    LogStep(InstallBoardSensors(), "board: sensors installed", "board: no sensors, status ");
    EFI_HII_HANDLE forms = nullptr;
    LogStep(PublishBoardForms(imageHandle, &forms), "board: setup forms published", "board: no setup forms, status ");
    LogStep(InstallProfileLauncher(imageHandle), "board: profile launcher installed",
            "board: no profile launcher, status ");
    LogStep(InstallPlatformServices(), "board: platform services installed", "board: no platform services, status ");
    LogStep(InstallChipsetInfo(), "board: chipset information installed", "board: no chipset information, status ");
    LogStep(InstallIp4ConfigProtocols(), "board: IPv4 configuration watched", "board: no IPv4 configuration, status ");
    LogStep(InstallPppoeLink(), "board: PPPoE link watched", "board: no PPPoE link, status ");
    DebugConsoleLine("board: ready");
    return EFI_SUCCESS;
}
