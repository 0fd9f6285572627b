// The reference board's legacy BIOS: a BBS table as a PC without a floppy drive reports it
// (two SATA hard disks, a SATA CD drive, a USB stick and the on-board network's boot ROM) with
// the IDE channels' information. The machine has no real-mode path, so LegacyBoot refuses and
// the boot flow moves on to the next option.
#pragma once

#include <array>

#include "uefi.h"
#include "vendor/legacy_bios.h"

class CBoardLegacyBios {
public:
    // The BBS indexes of the board's devices; the others are unused.
    static constexpr UINT16 FIRST_HARD_DISK = 1;
    static constexpr UINT16 SECOND_HARD_DISK = 2;
    static constexpr UINT16 CD_DRIVE = 3;
    static constexpr UINT16 USB_STICK = 4;
    static constexpr UINT16 NETWORK_ROM = 5;
    static constexpr UINT16 BBS_ENTRIES = 8;
    static constexpr UINT16 IDE_CHANNELS = 2;

    CBoardLegacyBios();

    LEGACY_BIOS_PROTOCOL* Interface() { return &mInterface.Protocol; }
    BBS_TABLE_ENTRY& Entry(UINT16 index) { return mBbs[index]; }
    UINT32 BootAttempts() const { return mBootAttempts; }

private:
    struct INTERFACE {
        LEGACY_BIOS_PROTOCOL Protocol;
        CBoardLegacyBios* Bios;
    };

    static EFI_STATUS EFIAPI LegacyBoot(LEGACY_BIOS_PROTOCOL* self, void* bootOption, UINT32 loadOptionsSize,
                                        void* loadOptions);
    static EFI_STATUS EFIAPI GetBbsInfo(LEGACY_BIOS_PROTOCOL* self, UINT16* hddCount, HDD_INFO** hddInfo,
                                        UINT16* bbsCount, BBS_TABLE_ENTRY** bbsTable);
    static CBoardLegacyBios* From(LEGACY_BIOS_PROTOCOL* self);

    void AddDevice(UINT16 index, UINT16 type, UINT32 device, UINT32 function, UINT8 drive);

    INTERFACE mInterface{};
    std::array<BBS_TABLE_ENTRY, BBS_ENTRIES> mBbs{};
    std::array<HDD_INFO, IDE_CHANNELS> mHdd{};
    UINT32 mBootAttempts = 0;
};

// The board's one legacy BIOS.
CBoardLegacyBios& BoardLegacyBios();
// Installs it on a handle of its own.
[[nodiscard]] EFI_STATUS InstallBoardLegacyBios();
