#include "board/extension/reset_hooks.h"

#include "efi_globals.h"
#include "engine/library/nvram.h"
#include "hardware.h"
#include "post/boot/boot_options.h"
#include "post/boot/legacy_groups.h"
#include "uefi/protocols/device_path.h"
#include "vendor/legacy_bios.h"

namespace {

constexpr UINT16 EXTENDED_CMOS_INDEX_PORT = 0x72;
constexpr UINT16 EXTENDED_CMOS_DATA_PORT = 0x73;
constexpr UINT8 BOARD_FLAG_REGISTER = 0x84;
constexpr UINT8 BOARD_FLAG_BIT = 1u << 1;
constexpr UINT8 DEVICE_PATH_TYPE_MASK = 0x7F;

} // namespace

EFI_STATUS ClearCmosFlagHook()
{
    PortWrite8(EXTENDED_CMOS_INDEX_PORT, BOARD_FLAG_REGISTER);
    const UINT8 flags = PortRead8(EXTENDED_CMOS_DATA_PORT);
    PortWrite8(EXTENDED_CMOS_DATA_PORT, UINT8(flags & ~BOARD_FLAG_BIT));
    return EFI_SUCCESS;
}

EFI_STATUS RetryLegacyBootGroup()
{
    LEGACY_BIOS_PROTOCOL* legacy = LocateLegacyBios();
    UINT16 hddCount = 0;
    HDD_INFO* hddInfo = nullptr;
    UINT16 bbsCount = 0;
    BBS_TABLE_ENTRY* bbsTable = nullptr;
    if (legacy == nullptr || EFI_ERROR(legacy->GetBbsInfo(legacy, &hddCount, &hddInfo, &bbsCount, &bbsTable))) {
        return EFI_SUCCESS;
    }
    UINT16 current = 0;
    UINTN size = sizeof(current);
    if (EFI_ERROR(gRT->GetVariable(u"BootCurrent", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, &current)) ||
        size != sizeof(current)) {
        return EFI_SUCCESS;
    }
    const BOOT_OPTION* option = FindBootOption(current);
    if (option == nullptr || option->FilePaths.size() < sizeof(EFI_DEVICE_PATH_PROTOCOL) ||
        (option->FilePaths[0] & DEVICE_PATH_TYPE_MASK) != BBS_DEVICE_PATH || option->FilePaths[1] != BBS_BBS_DP) {
        return EFI_SUCCESS;
    }
    // Copied: a boot that comes back may have rebuilt the option list.
    std::vector<UINT8> path = option->FilePaths;
    const UINTN devices = option->GroupDevices.size();
    for (UINTN attempt = 1; attempt < devices; ++attempt) {
        if (LEGACY_BIOS_PROTOCOL* bios = LocateLegacyBios()) {
            (void)bios->LegacyBoot(bios, path.data(), 0, nullptr);
        }
    }
    return EFI_SUCCESS;
}
