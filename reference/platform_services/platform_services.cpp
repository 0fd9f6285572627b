#include "reference/platform_services/platform_services.h"

#include <array>

#include "debug_console.h"
#include "efi_globals.h"
#include "vendor/boot_hooks.h"

namespace {

// The TPM driver's defaults by record byte: the security device on with its SHA-256 bank,
// the three hierarchies enabled, no operation pending, a TPM 2.0 device. Byte 13 is also the
// tuning preset's core-voltage choice in "Setup", 0 in the standard preset.
constexpr std::array<UINT8, TCG_SETUP_DEFAULTS_SIZE> TcgDefaults()
{
    std::array<UINT8, TCG_SETUP_DEFAULTS_SIZE> record{};
    record[3] = 1;    // security device support
    record[4] = 1;    // SHA-256 bank
    record[8] = 1;    // device enabled
    record[9] = 0;    // pending operation: none
    record[10] = 1;   // platform hierarchy
    record[11] = 1;   // storage hierarchy
    record[12] = 1;   // endorsement hierarchy
    record[13] = 0;   // core-voltage choice of the standard preset
    record[14] = 0;   // physical presence asks before clearing
    record[0x13] = 2; // device family: TPM 2.0
    record[0x17] = 0; // no measurement of the legacy boot
    return record;
}
std::array<UINT8, TCG_SETUP_DEFAULTS_SIZE> gTcgDefaults = TcgDefaults();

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

// The PCR banks the TPM driver found, left for setup at every start: SHA-1 and SHA-256.
constexpr EFI_GUID PCR_BITMAP_GUID = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr UINTN PCR_BITMAP_SIZE = 20;
constexpr UINT8 PCR_BANKS_SHA1_SHA256 = 0x03;

} // namespace

EFI_STATUS InstallPlatformServices()
{
    EFI_HANDLE handle = nullptr;
    const EFI_STATUS status = gBS->InstallProtocolInterface(&handle, &TCG_SETUP_DEFAULTS_PROTOCOL_GUID,
                                                            EFI_NATIVE_INTERFACE, gTcgDefaults.data());
    if (EFI_ERROR(status)) {
        return status;
    }
    std::array<UINT8, PCR_BITMAP_SIZE> banks{};
    banks[0] = PCR_BANKS_SHA1_SHA256;
    (void)gRT->SetVariable(u"PCRBitmap", &PCR_BITMAP_GUID,
                           EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, banks.size(), banks.data());
    return gBS->InstallProtocolInterface(&handle, &VEXA_BOOT_NOTIFY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gBootNotify);
}
