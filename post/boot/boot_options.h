// The boot and driver options of this POST: read from their load-option variables, with the
// numbers that stand for "Disabled" in edited orders, and BootOrder and DriverOrder written
// back in their normal form.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "post/boot/boot_order.h"
#include "post/boot/load_option.h"
#include "uefi.h"

struct BBS_GROUP_DEVICE {
    UINT16 BbsIndex;
    std::u16string Name;
};

struct BOOT_OPTION {
    UINT16 Number;
    UINT32 Attributes;
    std::u16string Description;   // for disks, followed by the size text
    std::vector<UINT8> FilePaths; // the whole list, every instance
    std::vector<UINT8> OptionalData;
    // Legacy group options only: where the group lies in LegacyDevOrder and its devices.
    UINT64 GroupOffset = 0;
    std::vector<BBS_GROUP_DEVICE> GroupDevices;

    bool Active() const { return (Attributes & LOAD_OPTION_ACTIVE) != 0; }
};

extern std::vector<BOOT_OPTION> gBootOptions;
extern std::vector<BOOT_OPTION> gDriverOptions;
// False while the lists hold only what the fast flow read: setup needs every option, since a
// save turns the edited orders back into every option's attributes.
extern bool gBootOptionListComplete;
extern UINT16 gDisabledBootMarker;
extern UINT16 gDisabledDriverMarker;

// Reads every Boot####, Driver#### and Key#### again; unless the fast flow is on, writes
// BootOrder and DriverOrder in normal form. The fast flow reads only the first BootOrder entry.
EFI_STATUS BuildBootOptionList(bool fastFlow);

const BOOT_OPTION* FindBootOption(UINT16 number);
// The name an option is shown by: a legacy group option's group name (GetLegacyDeviceName),
// else its description. NULL when a group cannot be read.
const CHAR16* GetBootOptionName(const BOOT_OPTION& option);
const BOOT_OPTION* FindDriverOption(UINT16 number);

std::vector<ORDER_OPTION> OrderOptionsOf(std::span<const BOOT_OPTION> options);

// " (<size>MB) " for a path that names a disk whose media is present; empty otherwise.
std::u16string DiskSizeText(std::span<const UINT8> path);

// A whole variable of the global namespace; empty when it is missing.
std::vector<UINT8> ReadGlobalVariable(const CHAR16* name, bool* found = nullptr);

// The options' records from the variables reported by GetNextVariableName; one record per
// number, malformed values skipped. Key#### values go to keys.
EFI_STATUS ReadLoadOptions(std::vector<BOOT_OPTION>& boot, std::vector<BOOT_OPTION>& drivers,
                           std::vector<KEY_OPTION>& keys);
