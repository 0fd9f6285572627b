// The overview's storage panel: the board's four SATA ports (SATA6G_1 to SATA6G_4) and its M.2
// slot, each with the model and size of the drive found there. Which controller and connector
// a drive is on follows from the processor model, the drive's device path, the controller's
// mode and its port, through small tables per processor model.
#pragma once

#include <span>

#include "uefi.h"
#include "uefi/protocols/device_path.h"

inline constexpr UINT32 STORAGE_PORT_COUNT = 5;
inline constexpr UINT32 STORAGE_PORT_M2 = 4;
inline constexpr UINT32 STORAGE_PORT_NONE = 255;
inline constexpr UINTN STORAGE_TEXT_CHARS = 128;

// Builds the five lines; called once when the front end starts.
void ListStoragePorts();
// The line of a port (0-4), shared: the caller must not free it. No text for another port.
EFI_STATUS GetStoragePortText(UINTN port, CHAR16** text);
// A controller that is neither the chipset's own SATA controller nor anything but SATA or NVMe.
bool IsAddOnStorageController(const EFI_DEVICE_PATH_PROTOCOL* devicePath);

// Chipset SATA controller: its port p is the board's connector CHIPSET_PORT_MAP[p] - 1.
inline constexpr UINT8 CHIPSET_PORT_MAP[8] = {1, 2, 5, 6, 3, 4, 7, 8};
// Whether a PCI vendor and device id is the chipset's own SATA controller.
bool IsChipsetSataController(UINT32 vendorDevice);
// What the overview shows of a drive's IDENTIFY data: its model (bytes of each word swapped,
// trailing blanks removed) and, for an ATA drive, its size in bytes.
inline constexpr UINTN IDENTIFY_MODEL_CHARS = 40;
struct IDENTIFY_SUMMARY {
    CHAR8 Model[IDENTIFY_MODEL_CHARS + 1];
    bool Atapi;
    UINT64 Bytes;
};
// False for data shorter than the 512 bytes of IDENTIFY.
bool ParseIdentifyData(std::span<const UINT8> data, IDENTIFY_SUMMARY* summary);

// For the host build's tests: forget the lines of an earlier run.
void ResetStoragePorts();
