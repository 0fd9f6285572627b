// Images on the simulated firmware: LoadImage and StartImage of fake images that a test
// registers by device path, and the loading of a driver under test from a firmware volume.
#pragma once

#include "uefi.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/loaded_image.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// What a fake image does when started: its entry point, given its handle and the system table.
using SIM_IMAGE_ENTRY = std::function<EFI_STATUS(EFI_HANDLE image, EFI_SYSTEM_TABLE* systemTable)>;

struct SIM_FAKE_IMAGE {
    std::vector<uint8_t> devicePath;     // the whole path, end node included
    EFI_STATUS loadStatus = EFI_SUCCESS; // EFI_SECURITY_VIOLATION still gives a handle, as on real firmware
    SIM_IMAGE_ENTRY entry;               // empty: StartImage returns EFI_SUCCESS at once
    std::vector<uint8_t> contents;       // matched instead of the path when LoadImage gets a buffer
};

// One section of a firmware-volume file, its contents after the 4-byte common header.
struct SIM_FV_SECTION {
    EFI_SECTION_TYPE type = EFI_SECTION_RAW;
    std::vector<uint8_t> contents;
};

struct SIM_FV_FILE {
    EFI_GUID name{};
    EFI_FV_FILETYPE type = EFI_FV_FILETYPE_DRIVER;
    std::vector<SIM_FV_SECTION> sections;
};

// A freeform section whose contents start with its sub-type GUID.
[[nodiscard]] SIM_FV_SECTION FreeformSubtypeSection(const EFI_GUID& subtype, std::span<const uint8_t> payload);

// A driver under test: its own file in a volume, and the package list of its resource section.
struct SIM_DRIVER {
    SIM_FV_FILE file;
    std::vector<SIM_FV_FILE> otherFiles; // more files in the same volume (logos, fonts...)
    std::vector<uint8_t> hiiPackageList; // empty: no package-list protocol on the image
};

struct SIM_LOADED_DRIVER {
    EFI_HANDLE imageHandle = nullptr;
    EFI_HANDLE volumeHandle = nullptr;
    EFI_STATUS entryStatus = EFI_SUCCESS;
};

struct SIM_IMAGE;
struct SIM_VOLUME;

class CImageService {
public:
    CImageService();
    ~CImageService();
    CImageService(const CImageService&) = delete;
    CImageService& operator=(const CImageService&) = delete;

    void Install(EFI_BOOT_SERVICES& bs);

    void RegisterImage(SIM_FAKE_IMAGE image);
    // The images started so far, by their device path.
    [[nodiscard]] const std::vector<std::vector<uint8_t>>& StartedImages() const { return m_started; }
    [[nodiscard]] size_t LoadedImageCount() const;

    // Publishes a volume with the driver's file, an image handle for it, and calls the entry.
    // When the entry fails, the image is unloaded as the dispatcher would unload it.
    SIM_LOADED_DRIVER LoadDriver(const SIM_DRIVER& driver, EFI_IMAGE_ENTRY_POINT entry);
    // Just a firmware volume on a fresh handle (the board's other volumes).
    EFI_HANDLE AddVolume(std::vector<SIM_FV_FILE> files);

    static EFI_STATUS EFIAPI LoadImage(BOOLEAN bootPolicy, EFI_HANDLE parentImage, EFI_DEVICE_PATH_PROTOCOL* devicePath,
                                       void* sourceBuffer, UINTN sourceSize, EFI_HANDLE* imageHandle);
    static EFI_STATUS EFIAPI StartImage(EFI_HANDLE imageHandle, UINTN* exitDataSize, CHAR16** exitData);
    static EFI_STATUS EFIAPI Exit(EFI_HANDLE imageHandle, EFI_STATUS exitStatus, UINTN exitDataSize, CHAR16* exitData);
    static EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE imageHandle);

    // An image handle with a loaded-image protocol; `fake` (may be null) gives its entry.
    EFI_HANDLE CreateImage(EFI_HANDLE parent, EFI_HANDLE device, std::vector<uint8_t> filePath,
                           const SIM_FAKE_IMAGE* fake, EFI_STATUS startStatus);
    [[nodiscard]] bool IsImage(EFI_HANDLE handle) const { return ImageOf(handle) != nullptr; }

private:
    SIM_IMAGE* ImageOf(EFI_HANDLE handle) const;
    EFI_STATUS Load(EFI_HANDLE parentImage, EFI_DEVICE_PATH_PROTOCOL* devicePath, std::span<const uint8_t> source,
                    EFI_HANDLE* imageHandle);
    EFI_STATUS Start(EFI_HANDLE imageHandle);
    EFI_STATUS Unload(EFI_HANDLE imageHandle);
    void UnloadFailedDriver(EFI_HANDLE imageHandle);

    std::vector<SIM_FAKE_IMAGE> m_fakes;
    std::vector<std::unique_ptr<SIM_IMAGE>> m_images;
    std::vector<std::unique_ptr<SIM_VOLUME>> m_volumes;
    std::vector<std::vector<uint8_t>> m_started;
};
