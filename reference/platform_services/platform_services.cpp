#include "reference/platform_services/platform_services.h"

#include <array>

#include "debug_console.h"
#include "efi_globals.h"
#include "vendor/boot_hooks.h"

namespace {

EFI_STATUS EFIAPI BeforeEfiBoot()
{
    DebugConsoleLine("board: efi boot announced");
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AfterEfiBoot()
{
    DebugConsoleLine("board: efi boot returned");
    return EFI_SUCCESS;
}

VEXA_BOOT_NOTIFY_PROTOCOL gBootNotify = {BeforeEfiBoot, AfterEfiBoot};

// The PCR banks a TPM driver found, left for setup at every start: SHA-1 and SHA-256.
constexpr EFI_GUID PCR_BITMAP_GUID = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr UINTN PCR_BITMAP_SIZE = 20;
constexpr UINT8 PCR_BANKS_SHA1_SHA256 = 0x03;

} // namespace

EFI_STATUS InstallPlatformServices()
{
    std::array<UINT8, PCR_BITMAP_SIZE> banks{};
    banks[0] = PCR_BANKS_SHA1_SHA256;
    (void)gRT->SetVariable(u"PCRBitmap", &PCR_BITMAP_GUID,
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, banks.size(), banks.data());
    EFI_HANDLE handle = nullptr;
    return gBS->InstallProtocolInterface(&handle, &VEXA_BOOT_NOTIFY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gBootNotify);
}
