/*
 * Plays the image and firmware-volume services of a simulated UEFI firmware. The boot-service
 * callbacks check the boot phase and the TPL, then hand over to the current CImageService, which
 * matches a load request against the registered fakes, builds a SIM_IMAGE with a loaded-image
 * protocol and later runs its entry. A driver under test takes another route: LoadDriver publishes
 * a volume, creates an image whose device is that volume and calls the entry directly. The
 * protocol database is given raw pointers into the heap records of m_images and m_volumes, so an
 * image is unpublished before its record is destroyed.
 */
#include "tests/simulator/image_service.h"

#include "tests/simulator/simulated_firmware.h"

#include "efi_globals.h"
#include "uefi/protocols/hii.h"

#include <algorithm>
#include <cstring>

// Lives behind a unique_ptr and stays at one address: the protocol database is given the address
// of `loaded` and of the bytes in `packageList`, and `loaded.FilePath` points into `filePath`.
// Once the image is published, neither vector may be resized.
struct SIM_IMAGE {
    EFI_LOADED_IMAGE_PROTOCOL loaded{};
    EFI_HANDLE handle = nullptr;
    std::vector<uint8_t> filePath;
    SIM_IMAGE_ENTRY entry;
    // The load status carried over to Start, which refuses to run the image when it is
    // EFI_SECURITY_VIOLATION.
    EFI_STATUS startStatus = EFI_SUCCESS;
    std::vector<uint8_t> devicePathKey; // the registered path, for StartedImages
    std::vector<uint8_t> packageList;   // what the resource section of a driver under test holds
    // Set before the entry runs. Start refuses a second run because of it, and Exit accepts an
    // image only when it is set.
    bool started = false;
};

// The protocol comes first: the firmware hands its address to the driver as `self`.
struct SIM_VOLUME {
    EFI_FIRMWARE_VOLUME2_PROTOCOL protocol{};
    std::vector<SIM_FV_FILE> files;
    // Published by address, so the bytes stay unchanged once AddVolume has registered them.
    std::vector<uint8_t> devicePath;
};

namespace {

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

constexpr UINT32 LOADED_IMAGE_REVISION = 0x1000;
constexpr size_t COMMON_SECTION_HEADER_SIZE = 4;
constexpr size_t SECTION_ALIGNMENT = 4;
constexpr EFI_FV_FILE_ATTRIBUTES FV_FILE_ATTRIBUTES = 0;
// A 4-byte device path header followed by a 16-byte GUID.
constexpr UINT8 MEDIA_PIWG_FW_VOL_NODE_LENGTH = 20;

// A fake image's exit, unwinding from Exit() back to the StartImage that started it.
struct SIM_IMAGE_EXIT {
    EFI_HANDLE image;
    EFI_STATUS status;
};

// Besides closing longer paths, this node alone is the file path of an image that was loaded from
// a buffer without a device path.
std::vector<uint8_t> EndNode()
{
    return {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0};
}

// Serves both the volume node and the file node, which differ only in `subType`. The length takes
// two bytes, low byte first; 20 fits in the low one, and the high one keeps the zero from the
// vector's initialisation.
std::vector<uint8_t> GuidNode(UINT8 subType, const EFI_GUID& guid)
{
    std::vector<uint8_t> node(MEDIA_PIWG_FW_VOL_NODE_LENGTH);
    node[0] = MEDIA_DEVICE_PATH;
    node[1] = subType;
    node[2] = MEDIA_PIWG_FW_VOL_NODE_LENGTH;
    std::memcpy(node.data() + sizeof(EFI_DEVICE_PATH_PROTOCOL), &guid, sizeof(guid));
    return node;
}

// Copies the path out of the caller's memory. An empty result means the size could not be
// determined, and Load reports that as a malformed path.
std::vector<uint8_t> PathBytes(const EFI_DEVICE_PATH_PROTOCOL* path)
{
    std::optional<size_t> size = SimDevicePathSize(path);
    if (!size) {
        return {};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    return std::vector<uint8_t>(bytes, bytes + *size);
}

// The cast holds only while `protocol` is the first member of SIM_VOLUME and `self` is a protocol
// that AddVolume published. A member placed before it would shift what the volume callbacks read.
SIM_VOLUME* VolumeOf(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self)
{
    return reinterpret_cast<SIM_VOLUME*>(const_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(self));
}

// The first file of that name wins. LoadDriver puts the driver's own file at the front, so it
// takes precedence over a namesake among the other files.
const SIM_FV_FILE* FindFile(const SIM_VOLUME& volume, const EFI_GUID* name)
{
    for (const SIM_FV_FILE& file : volume.files) {
        if (file.name == *name) {
            return &file;
        }
    }
    return nullptr;
}

// The whole file as the volume stores it: each section behind its common header, 4-byte aligned.
std::vector<uint8_t> FileImage(const SIM_FV_FILE& file)
{
    std::vector<uint8_t> image;
    for (const SIM_FV_SECTION& section : file.sections) {
        // Padding goes in front of a section, never after the last one. With 5 bytes of contents
        // the first section takes 9 bytes, three zeros follow, and the second starts at offset 12.
        while (image.size() % SECTION_ALIGNMENT != 0) {
            image.push_back(0);
        }
        // The stored size counts the header but not the padding, and is written as 24 bits, low
        // byte first. For 300 bytes of contents it is 304, or 0x130, stored as 30 01 00.
        const size_t size = COMMON_SECTION_HEADER_SIZE + section.contents.size();
        image.push_back(static_cast<uint8_t>(size));
        image.push_back(static_cast<uint8_t>(size >> 8));
        image.push_back(static_cast<uint8_t>(size >> 16));
        image.push_back(section.type);
        image.insert(image.end(), section.contents.begin(), section.contents.end());
    }
    return image;
}

// Hands `bytes` out the way the volume protocol does: into a fresh pool block when *buffer is
// NULL, otherwise into the caller's buffer, truncated with a warning when it is too small.
EFI_STATUS DeliverBytes(const std::vector<uint8_t>& bytes, void** buffer, UINTN* bufferSize)
{
    if (*buffer == nullptr) {
        // The block belongs to the caller from here on. On failure neither `*buffer` nor
        // `*bufferSize` has been touched.
        void* out = Fw().Memory().AllocateForCaller(bytes.size());
        if (out == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
        std::memcpy(out, bytes.data(), bytes.size());
        *buffer = out;
        *bufferSize = bytes.size();
        return EFI_SUCCESS;
    }
    // Has to be worked out before `*bufferSize` is overwritten with the full size. For 10 bytes
    // and a 4-byte buffer, 4 bytes are copied, the size becomes 10 and the warning is returned,
    // which tells the caller how much to allocate.
    const size_t copied = std::min<size_t>(*bufferSize, bytes.size());
    std::memcpy(*buffer, bytes.data(), copied);
    const bool truncated = copied < bytes.size();
    *bufferSize = bytes.size();
    return truncated ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_STATUS EFIAPI VolumeGetAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, EFI_FV_ATTRIBUTES* attributes)
{
    if (attributes == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *attributes = 0;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VolumeSetAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, EFI_FV_ATTRIBUTES*)
{
    return EFI_UNSUPPORTED;
}

// Two kinds of null are told apart: a null `buffer` asks only for the size and attributes, while a
// null `*buffer` asks for a new pool block. The type, attributes and authentication status are
// filled in for both, and also when the data is truncated.
EFI_STATUS EFIAPI VolumeReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* name, void** buffer,
                                 UINTN* bufferSize, EFI_FV_FILETYPE* foundType, EFI_FV_FILE_ATTRIBUTES* fileAttributes,
                                 UINT32* authenticationStatus)
{
    if (!Fw().CheckTpl("FV2.ReadFile", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (name == nullptr || bufferSize == nullptr || foundType == nullptr || fileAttributes == nullptr ||
        authenticationStatus == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_FV_FILE* file = FindFile(*VolumeOf(self), name);
    if (file == nullptr) {
        return EFI_NOT_FOUND;
    }
    const std::vector<uint8_t> image = FileImage(*file);
    *foundType = file->type;
    *fileAttributes = FV_FILE_ATTRIBUTES;
    *authenticationStatus = 0;
    if (buffer == nullptr) {
        *bufferSize = image.size();
        return EFI_SUCCESS;
    }
    return DeliverBytes(image, buffer, bufferSize);
}

// Returns the contents without the common header, unlike VolumeReadFile, whose image includes the
// headers. There is no size-only query here, so a null `buffer` is an invalid parameter.
EFI_STATUS EFIAPI VolumeReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* name,
                                    EFI_SECTION_TYPE sectionType, UINTN sectionInstance, void** buffer,
                                    UINTN* bufferSize, UINT32* authenticationStatus)
{
    if (!Fw().CheckTpl("FV2.ReadSection", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (name == nullptr || buffer == nullptr || bufferSize == nullptr || authenticationStatus == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_FV_FILE* file = FindFile(*VolumeOf(self), name);
    if (file == nullptr) {
        return EFI_NOT_FOUND;
    }
    // Counts only sections of the requested type, from zero. In a file holding raw, freeform, raw,
    // the raw section of instance 1 is the third section.
    UINTN instance = 0;
    for (const SIM_FV_SECTION& section : file->sections) {
        if (section.type != sectionType) {
            continue;
        }
        if (instance++ == sectionInstance) {
            *authenticationStatus = 0;
            return DeliverBytes(section.contents, buffer, bufferSize);
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI VolumeWriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, UINT32, UINT32, void*)
{
    return EFI_WRITE_PROTECTED;
}

// The key is the index of the next file, kept in the caller's KeySize bytes.
EFI_STATUS EFIAPI VolumeGetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, void* key, EFI_FV_FILETYPE* fileType,
                                    EFI_GUID* name, EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size)
{
    if (key == nullptr || fileType == nullptr || name == nullptr || attributes == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_VOLUME& volume = *VolumeOf(self);
    uint64_t index = 0;
    // The key is copied in and out as bytes, so the caller's storage needs KeySize bytes but no
    // particular alignment. A zeroed key starts at the first file.
    std::memcpy(&index, key, sizeof(index));
    while (index < volume.files.size()) {
        const SIM_FV_FILE& file = volume.files[index++];
        // `*fileType` is a filter on the way in and the type found on the way out. A caller
        // walking all types has to set it back to EFI_FV_FILETYPE_ALL before the next call, or the
        // walk narrows to the type just returned.
        if (*fileType == EFI_FV_FILETYPE_ALL || *fileType == file.type) {
            // `index` has already moved past the file being returned, so the next call resumes
            // behind it.
            std::memcpy(key, &index, sizeof(index));
            *fileType = file.type;
            *name = file.name;
            *attributes = FV_FILE_ATTRIBUTES;
            *size = FileImage(file).size();
            return EFI_SUCCESS;
        }
    }
    // After a fruitless search the key lies at or beyond the end, so a repeated call with it gives
    // EFI_NOT_FOUND again.
    std::memcpy(key, &index, sizeof(index));
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI VolumeGetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, const EFI_GUID*, UINTN*, void*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI VolumeSetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, const EFI_GUID*, UINTN, const void*)
{
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LoadedImageUnload(EFI_HANDLE)
{
    return EFI_UNSUPPORTED;
}

} // namespace

// The GUID is part of the contents, so VolumeReadSection hands it out ahead of the payload. A
// 10-byte payload gives 26 bytes of contents, and 30 bytes in the file image with the header.
SIM_FV_SECTION FreeformSubtypeSection(const EFI_GUID& subtype, std::span<const uint8_t> payload)
{
    SIM_FV_SECTION section;
    section.type = EFI_SECTION_FREEFORM_SUBTYPE_GUID;
    section.contents.resize(sizeof(EFI_GUID));
    std::memcpy(section.contents.data(), &subtype, sizeof(subtype));
    section.contents.insert(section.contents.end(), payload.begin(), payload.end());
    return section;
}

// The constructor and destructor are defined here because the header only declares SIM_IMAGE and
// SIM_VOLUME, and destroying a unique_ptr needs the complete type.
CImageService::CImageService() = default;
CImageService::~CImageService() = default;

// The table entries are static functions without an object argument; they find the service again
// through the current firmware, so that one has to be the firmware owning this table.
void CImageService::Install(EFI_BOOT_SERVICES& bs)
{
    bs.LoadImage = LoadImage;
    bs.StartImage = StartImage;
    bs.Exit = Exit;
    bs.UnloadImage = UnloadImage;
}

// Registration order matters when two fakes match the same request, since Load takes the first.
// Adding a fake does not disturb images already loaded: CreateImage copies the entry and the path
// out of it.
void CImageService::RegisterImage(SIM_FAKE_IMAGE image)
{
    m_fakes.push_back(std::move(image));
}

size_t CImageService::LoadedImageCount() const
{
    return m_images.size();
}

// A linear search that compares handles without dereferencing them, so a stale or foreign handle
// simply gives null. A null handle matches nothing.
SIM_IMAGE* CImageService::ImageOf(EFI_HANDLE handle) const
{
    for (const auto& image : m_images) {
        if (image->handle == handle && handle != nullptr) {
            return image.get();
        }
    }
    return nullptr;
}

// Shared by Load and LoadDriver. Without a fake the image has no entry and no registered path,
// which is how the other methods see a driver under test.
EFI_HANDLE CImageService::CreateImage(EFI_HANDLE parent, EFI_HANDLE device, std::vector<uint8_t> filePath,
                                      const SIM_FAKE_IMAGE* fake, EFI_STATUS startStatus)
{
    auto image = std::make_unique<SIM_IMAGE>();
    image->filePath = std::move(filePath);
    image->loaded.Revision = LOADED_IMAGE_REVISION;
    image->loaded.ParentHandle = parent;
    image->loaded.SystemTable = Fw().SystemTable();
    image->loaded.DeviceHandle = device;
    // Taken only after the bytes have moved into the record; a pointer into the argument would not
    // be tied to the image's lifetime.
    image->loaded.FilePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(image->filePath.data());
    image->loaded.ImageBase = image.get();
    image->loaded.ImageSize = sizeof(SIM_IMAGE);
    image->loaded.ImageCodeType = EfiBootServicesCode;
    image->loaded.ImageDataType = EfiBootServicesData;
    image->loaded.Unload = LoadedImageUnload;
    image->startStatus = startStatus;
    if (fake != nullptr) {
        image->entry = fake->entry;
        image->devicePathKey = fake->devicePath;
    }
    // Adding to a null handle creates a new one, which becomes the image handle.
    image->handle = Fw().Protocols().Add(nullptr, EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded);
    // Read out before the move, which leaves `image` null. The record itself keeps its address, so
    // the published pointer stays valid.
    EFI_HANDLE handle = image->handle;
    m_images.push_back(std::move(image));
    return handle;
}

EFI_HANDLE CImageService::AddVolume(std::vector<SIM_FV_FILE> files)
{
    auto volume = std::make_unique<SIM_VOLUME>();
    volume->protocol.GetVolumeAttributes = VolumeGetAttributes;
    volume->protocol.SetVolumeAttributes = VolumeSetAttributes;
    volume->protocol.ReadFile = VolumeReadFile;
    volume->protocol.ReadSection = VolumeReadSection;
    volume->protocol.WriteFile = VolumeWriteFile;
    volume->protocol.GetNextFile = VolumeGetNextFile;
    volume->protocol.KeySize = sizeof(uint64_t);
    volume->protocol.GetInfo = VolumeGetInfo;
    volume->protocol.SetInfo = VolumeSetInfo;
    volume->files = std::move(files);
    // Each volume gets a path of its own: a firmware-volume node named after its position.
    EFI_GUID name = {0x5A1F0000u + static_cast<UINT32>(m_volumes.size()),
                     0x51AB,
                     0x4F00,
                     {0x9E, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    // Volumes are only ever added, so the count used in the name does not repeat: the third volume
    // gets 0x5A1F0002. The end node is appended before the address of the bytes is published,
    // because the insertion may reallocate them.
    volume->devicePath = GuidNode(MEDIA_PIWG_FW_VOL_DP, name);
    const std::vector<uint8_t> end = EndNode();
    volume->devicePath.insert(volume->devicePath.end(), end.begin(), end.end());
    EFI_HANDLE handle = Fw().Protocols().Add(nullptr, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume->protocol);
    // Passing the handle from the first call puts both protocols on the same handle, so a driver
    // can get from the volume to its path.
    Fw().Protocols().Add(handle, EFI_DEVICE_PATH_PROTOCOL_GUID, volume->devicePath.data());
    m_volumes.push_back(std::move(volume));
    return handle;
}

SIM_LOADED_DRIVER CImageService::LoadDriver(const SIM_DRIVER& driver, EFI_IMAGE_ENTRY_POINT entry)
{
    std::vector<SIM_FV_FILE> files{driver.file};
    files.insert(files.end(), driver.otherFiles.begin(), driver.otherFiles.end());
    SIM_LOADED_DRIVER loaded;
    loaded.volumeHandle = AddVolume(std::move(files));

    // The path names only the file inside the volume; the volume itself is found through the
    // image's DeviceHandle.
    std::vector<uint8_t> filePath = GuidNode(MEDIA_PIWG_FW_FILE_DP, driver.file.name);
    const std::vector<uint8_t> end = EndNode();
    filePath.insert(filePath.end(), end.begin(), end.end());
    loaded.imageHandle = CreateImage(Fw().TestImage(), loaded.volumeHandle, std::move(filePath), nullptr, EFI_SUCCESS);
    SIM_IMAGE* image = ImageOf(loaded.imageHandle);
    if (!driver.hiiPackageList.empty()) {
        // The record's own copy is published, not the one in `driver`, so the package list lasts
        // as long as the image.
        image->packageList = driver.hiiPackageList;
        Fw().Protocols().Add(loaded.imageHandle, EFI_HII_PACKAGE_LIST_PROTOCOL_GUID, image->packageList.data());
    }
    // Set before the entry runs, so that code relying on the global already sees the driver's
    // handle. After a successful entry it stays set, and the image stays loaded.
    gImageHandle = loaded.imageHandle;
    image->started = true;
    // Called directly and not through Start, so a driver under test does not show up in
    // StartedImages.
    loaded.entryStatus = entry(loaded.imageHandle, Fw().SystemTable());
    if (EFI_ERROR(loaded.entryStatus)) {
        // Only the image goes. The volume stays published, and the returned `imageHandle` still
        // has its old value, so callers look at `entryStatus` first.
        UnloadFailedDriver(loaded.imageHandle);
    }
    return loaded;
}

// As the dispatcher does when a driver's entry fails: the image goes, with its own protocols.
// Anything else the driver left on its handle would point into the unloaded image.
void CImageService::UnloadFailedDriver(EFI_HANDLE imageHandle)
{
    SIM_IMAGE* image = ImageOf(imageHandle);
    CProtocolDatabase& db = Fw().Protocols();
    if (!image->packageList.empty()) {
        (void)db.UninstallInterface(imageHandle, &EFI_HII_PACKAGE_LIST_PROTOCOL_GUID, image->packageList.data());
    }
    (void)db.UninstallInterface(imageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded);
    // The image's own protocols are gone by now, so a handle that still exists carries something
    // the driver installed and did not remove.
    if (db.IsHandle(imageHandle)) {
        Fw().Violation("a driver whose entry failed left protocols on its image handle");
    }
    // Last use of the record, after its interfaces have been uninstalled; freeing it earlier would
    // leave the database with dangling pointers.
    std::erase_if(m_images, [image](const auto& p) { return p.get() == image; });
    gImageHandle = Fw().TestImage();
}

EFI_STATUS CImageService::Load(EFI_HANDLE parentImage, EFI_DEVICE_PATH_PROTOCOL* devicePath,
                               std::span<const uint8_t> source, EFI_HANDLE* imageHandle)
{
    // The parent has to be an image this service currently holds, such as the test image or a
    // loaded driver.
    if (imageHandle == nullptr || ImageOf(parentImage) == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::vector<uint8_t> path = EndNode();
    if (devicePath != nullptr) {
        path = PathBytes(devicePath);
        if (path.empty()) {
            Fw().Violation("LoadImage: malformed device path");
            return EFI_INVALID_PARAMETER;
        }
    } else if (source.empty()) {
        return EFI_NOT_FOUND;
    }
    // A buffer is compared with `contents` over its full length, and the path plays no part in the
    // choice. Without a buffer the whole path has to match byte for byte, end node included.
    auto fake = std::find_if(m_fakes.begin(), m_fakes.end(), [&](const SIM_FAKE_IMAGE& f) {
        return source.empty() ? f.devicePath == path
                              : std::equal(source.begin(), source.end(), f.contents.begin(), f.contents.end());
    });
    if (fake == m_fakes.end()) {
        return source.empty() ? EFI_NOT_FOUND : EFI_LOAD_ERROR;
    }
    // A security violation is the one failure that goes on to create an image. Other load errors
    // return here and leave `*imageHandle` as it was.
    if (EFI_ERROR(fake->loadStatus) && fake->loadStatus != EFI_SECURITY_VIOLATION) {
        return fake->loadStatus;
    }
    *imageHandle = CreateImage(parentImage, nullptr, path, &*fake, fake->loadStatus);
    return fake->loadStatus;
}

EFI_STATUS CImageService::Start(EFI_HANDLE imageHandle)
{
    SIM_IMAGE* image = ImageOf(imageHandle);
    if (image == nullptr) {
        Fw().Violation("StartImage: not an image handle");
        return EFI_INVALID_PARAMETER;
    }
    if (image->started) {
        Fw().Violation("StartImage: image already started");
        return EFI_INVALID_PARAMETER;
    }
    // Returned before `started` is set and before anything is recorded, so a refused image does
    // not appear in StartedImages.
    if (image->startStatus == EFI_SECURITY_VIOLATION) {
        return EFI_SECURITY_VIOLATION;
    }
    image->started = true;
    // Recorded before the entry runs, so an image that starts another one comes ahead of it in the
    // list. Images without an entry are recorded too.
    m_started.push_back(image->devicePathKey);
    if (!image->entry) {
        return EFI_SUCCESS;
    }
    // A copy, because the entry may unload its own image; the callable must outlive the record it
    // came from.
    SIM_IMAGE_ENTRY entry = image->entry;
    EFI_HANDLE savedImage = gImageHandle;
    EFI_STATUS status;
    // Exit called from inside a fake's entry throws, and the exception ends here, so its status is
    // returned just like a normal return value.
    try {
        status = entry(imageHandle, Fw().SystemTable());
    } catch (const SIM_IMAGE_EXIT& exit) {
        status = exit.status;
    }
    // The entry may have changed the global, for example by loading a driver, so the starter's
    // handle is put back however the entry ended.
    gImageHandle = savedImage;
    return status;
}

EFI_STATUS CImageService::Unload(EFI_HANDLE imageHandle)
{
    SIM_IMAGE* image = ImageOf(imageHandle);
    if (image == nullptr) {
        Fw().Violation("UnloadImage: not an image handle");
        return EFI_INVALID_PARAMETER;
    }
    (void)Fw().Protocols().UninstallInterface(imageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded);
    // Has to follow the uninstall above, which still reads the address of `image->loaded`.
    std::erase_if(m_images, [image](const auto& p) { return p.get() == image; });
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CImageService::LoadImage(BOOLEAN, EFI_HANDLE parentImage, EFI_DEVICE_PATH_PROTOCOL* devicePath,
                                           void* sourceBuffer, UINTN sourceSize, EFI_HANDLE* imageHandle)
{
    if (!Fw().CheckBootServices("LoadImage") || !Fw().CheckTpl("LoadImage", TPL_APPLICATION)) {
        return EFI_UNSUPPORTED;
    }
    if (sourceBuffer == nullptr && sourceSize != 0) {
        return EFI_INVALID_PARAMETER;
    }
    // An empty span makes Load search by device path, so a null buffer of size zero means a load
    // by path.
    const std::span<const uint8_t> source(static_cast<const uint8_t*>(sourceBuffer),
                                          sourceBuffer == nullptr ? 0 : sourceSize);
    return Fw().Images().Load(parentImage, devicePath, source, imageHandle);
}

EFI_STATUS EFIAPI CImageService::StartImage(EFI_HANDLE imageHandle, UINTN* exitDataSize, CHAR16** exitData)
{
    if (!Fw().CheckBootServices("StartImage") || !Fw().CheckTpl("StartImage", TPL_APPLICATION)) {
        return EFI_UNSUPPORTED;
    }
    // The simulation passes no exit data on, so both outputs are cleared up front and read as
    // "none" however the start ends.
    if (exitDataSize != nullptr) {
        *exitDataSize = 0;
    }
    if (exitData != nullptr) {
        *exitData = nullptr;
    }
    return Fw().Images().Start(imageHandle);
}

EFI_STATUS EFIAPI CImageService::Exit(EFI_HANDLE imageHandle, EFI_STATUS exitStatus, UINTN, CHAR16*)
{
    if (!Fw().CheckBootServices("Exit") || !Fw().CheckTpl("Exit", TPL_APPLICATION)) {
        return EFI_UNSUPPORTED;
    }
    SIM_IMAGE* image = Fw().Images().ImageOf(imageHandle);
    if (image == nullptr || !image->started) {
        return EFI_INVALID_PARAMETER;
    }
    if (!image->entry) {
        // A driver under test leaving its entry: nothing to unwind to but the caller.
        return Fw().Images().Unload(imageHandle) == EFI_SUCCESS ? exitStatus : EFI_INVALID_PARAMETER;
    }
    // Skips the rest of the fake's entry, running the destructors on the way, and lands in Start.
    // This is why a fake's entry sees Exit as a call that does not return.
    throw SIM_IMAGE_EXIT{imageHandle, exitStatus};
}

EFI_STATUS EFIAPI CImageService::UnloadImage(EFI_HANDLE imageHandle)
{
    if (!Fw().CheckBootServices("UnloadImage") || !Fw().CheckTpl("UnloadImage", TPL_APPLICATION)) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Images().Unload(imageHandle);
}
