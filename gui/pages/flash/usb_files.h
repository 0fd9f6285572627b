// The file-system volumes of the machine, for the tools that read and write files on USB sticks
// (the flash utility, screen capture, OC profiles). Each volume is named "fs%d:\" by its place
// among all simple-file-system handles and marked when it sits on USB; paths are a volume name
// followed by a file path, such as fs0:\DIR\FILE.BMP.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "uefi.h"
#include "uefi/protocols/simple_file_system.h"

struct USB_VOLUME_LIST {
    UINT64 VolumeCount = 0;
    UINT64 UsbVolumeCount = 0;
    std::vector<UINT64> UsbVolumeNumbers; // the volume number of the n-th USB volume
    std::vector<UINT8> UsbFlags;          // per volume: 1 on USB
    std::vector<EFI_HANDLE> Handles;      // per volume
    std::vector<std::u16string> Names;    // per volume: "fs%d:\"
    // Per volume: "fs%d:\ [%d MB]", or the plain name when the size cannot be read.
    std::vector<std::u16string> DisplayNames;
    std::vector<std::u16string> UsbNames; // per USB volume: its plain name, for paths
    // Per USB volume: "fs%d:\ [USB %d MB]" with the place among the USB volumes.
    std::vector<std::u16string> UsbDisplayNames;
};
extern USB_VOLUME_LIST gUsbVolumes;

struct FILE_LIST_ENTRY {
    std::u16string Name;
    bool Directory = false;
    UINT64 Size = 0; // 0 for directories
    EFI_TIME Modified{};
};
struct FILE_LIST {
    std::vector<FILE_LIST_ENTRY> Entries;
};

struct USB_FILE_CLOSER {
    void operator()(EFI_FILE_PROTOCOL* file) const { (void)file->Close(file); }
};
using USB_FILE = std::unique_ptr<EFI_FILE_PROTOCOL, USB_FILE_CLOSER>;

constexpr UINT64 USB_OPEN_READ = 0x1;
constexpr UINT64 USB_OPEN_CREATE = 0x8000000000000003ULL;

// Empties the list and fills it again; EFI_SUCCESS when any file-system handle exists (callers
// look at the USB count themselves), else EFI_UNSUPPORTED.
[[nodiscard]] EFI_STATUS ListUsbFileSystems();
void FreeUsbFileSystemList();
bool EnumerateUsbVolumes(USB_VOLUME_LIST& list);

// NULL when the volume is not in the list, the path names no file, or the open fails.
USB_FILE OpenUsbFile(const USB_VOLUME_LIST& list, const CHAR16* path, UINT64 mode);
// A whole file as read, owned.
struct USB_FILE_BYTES {
    std::unique_ptr<UINT8[]> Bytes;
    UINTN Size = 0;
    const UINT8* Data() const { return Bytes.get(); }
    std::vector<UINT8> Copy() const { return std::vector<UINT8>(Bytes.get(), Bytes.get() + Size); }
};
// The whole file into data, at most maxSize bytes; the bytes read, 0 on any failure (a file
// larger than maxSize, memory that runs out, or a read that returns less than the file holds).
UINTN ReadWholeUsbFile(EFI_FILE_PROTOCOL* file, USB_FILE_BYTES& data, UINTN maxSize);
// The bytes written from the start of the file, 0 when the write fails.
UINTN WriteWholeUsbFile(EFI_FILE_PROTOCOL* file, const void* buffer, UINTN size);
// The folder's entries: folders (".." included, "." not) and files whose name contains either
// pattern (case-sensitive). NULL when the folder cannot be opened.
std::unique_ptr<FILE_LIST> ListUsbDirectory(const USB_VOLUME_LIST& list, const CHAR16* path, const CHAR16* pattern1,
                                            const CHAR16* pattern2);

// The number of the volume that a path begins with; all ones when it overflows 64 bits.
UINT64 ParseVolumeNumber(const CHAR16* text);
// Removes leading and trailing runs of the character in place.
void TrimCharacter(CHAR16* text, CHAR16 character);
