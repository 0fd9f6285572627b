#include "update/flash/flash_update.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"
#include "engine/library/lookups.h"
#include "pool_buffer.h"
#include "uefi/protocols/firmware_volume2.h"
#include "update/flash/capsule_image.h"

namespace {

FLASH_PROGRESS_VIEW gView;
LOADED_FLASH_DRIVER gLoaded;

// The blocks counter of the running flash and its value when the write began.
UINT32* gBlocksLeft = nullptr;
UINT32 gBlocksTotal = 0;

constexpr CHAR8 FLASH_TOOL_NAME[] = "VexaRynFlash";
constexpr UINT64 RESET_DELAY_100NS = 5 * 10'000'000ULL;
constexpr UINTN FLASH_SETTLE_MICROSECONDS = 500'000;

inline constexpr EFI_GUID FW_UPDATE_CAPSULE_VARIABLE_GUID = {
    0x8E99C26B, 0x2C18, 0x44CE, {0x9F, 0x89, 0x1D, 0x93, 0x48, 0x57, 0xCE, 0xA2}};
inline constexpr EFI_GUID DEFAULT_OUTER_CAPSULE_GUID = {
    0x2188E6E0, 0x79F6, 0x501A, {0xB6, 0x10, 0x05, 0x09, 0xF4, 0xE3, 0x10, 0x9F}};

constexpr UINT16 HOB_TYPE_HANDOFF = 0x0001;
constexpr size_t HANDOFF_BOOT_MODE_OFFSET = 12;
constexpr size_t CAPSULE_HOB_BASE_OFFSET = 8;
constexpr size_t CAPSULE_HOB_LENGTH_OFFSET = 16;
constexpr size_t CAPSULE_HOB_SIZE = 24;

void EFIAPI NoProgress() {}

void SetOptionsWord(FIRMWARE_UPDATE_PROTOCOL* firmwareUpdate)
{
    auto* options = static_cast<UINT32*>(ReadUpdateInfoPointer(firmwareUpdate->Info, INFO_OPTIONS));
    if (options != nullptr) {
        *options = FIRMWARE_UPDATE_OPTIONS;
    }
}

void CopyMessage(CHAR16* message, UINTN messageChars, const CHAR16* text)
{
    if (message == nullptr || messageChars == 0) {
        return;
    }
    UINTN i = 0;
    for (; i + 1 < messageChars && text[i] != 0; ++i) {
        message[i] = text[i];
    }
    message[i] = 0;
}

// An ASCII text of the driver, widened; the driver's text ends at its NUL or at the buffer.
void CopyAsciiMessage(CHAR16* message, UINTN messageChars, const CHAR8* text)
{
    if (message == nullptr || messageChars == 0) {
        return;
    }
    UINTN i = 0;
    for (; text != nullptr && i + 1 < messageChars && text[i] != 0; ++i) {
        message[i] = CHAR16(UINT8(text[i]));
    }
    message[i] = 0;
}

// Takes every resident flash driver's own interface away, so that only the driver about to be
// started can answer.
void UninstallResidentFlashDrivers()
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &FIRMWARE_UPDATE_PROTOCOL_GUID, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
        return;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &FIRMWARE_UPDATE_PROTOCOL_GUID, &interface))) {
            (void)gBS->UninstallProtocolInterface(handles[i], &FIRMWARE_UPDATE_PROTOCOL_GUID, interface);
        }
    }
}

// The interface that the image just started installed: on its own image handle, or on a
// handle that did not carry one before.
FIRMWARE_UPDATE_PROTOCOL* FindStartedDriverInterface(EFI_HANDLE image, std::span<const EFI_HANDLE> before)
{
    void* interface = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(image, &FIRMWARE_UPDATE_PROTOCOL_GUID, &interface))) {
        return static_cast<FIRMWARE_UPDATE_PROTOCOL*>(interface);
    }
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &FIRMWARE_UPDATE_PROTOCOL_GUID, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
        return nullptr;
    }
    for (UINTN i = 0; i < count; ++i) {
        bool old = false;
        for (EFI_HANDLE handle : before) {
            old = old || handle == handles[i];
        }
        if (!old && !EFI_ERROR(gBS->HandleProtocol(handles[i], &FIRMWARE_UPDATE_PROTOCOL_GUID, &interface))) {
            return static_cast<FIRMWARE_UPDATE_PROTOCOL*>(interface);
        }
    }
    return nullptr;
}

EFI_STATUS VerifyDriverImage(std::span<const UINT8> image, UINTN& signedSize)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_IMAGE_VERIFIER_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return EFI_SECURITY_VIOLATION;
    }
    auto* verifier = static_cast<VEXA_IMAGE_VERIFIER_PROTOCOL*>(interface);
    signedSize = 0;
    if (EFI_ERROR(verifier->Verify(verifier, image.data(), image.size(), &signedSize)) || signedSize == 0 ||
        signedSize > image.size()) {
        return EFI_SECURITY_VIOLATION;
    }
    return EFI_SUCCESS;
}

EFI_STATUS StartDriverImage(std::span<const UINT8> image)
{
    // The handles that carried the protocol before (an uninstall can be refused).
    EFI_HANDLE before[8] = {};
    UINTN beforeCount = 0;
    {
        UINTN count = 0;
        CPoolBuffer<EFI_HANDLE> handles;
        if (!EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &FIRMWARE_UPDATE_PROTOCOL_GUID, nullptr, &count,
                                               reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
            for (UINTN i = 0; i < count && beforeCount < 8; ++i) {
                before[beforeCount++] = handles[i];
            }
        }
    }
    EFI_HANDLE imageHandle = nullptr;
    EFI_STATUS status =
        gBS->LoadImage(FALSE, gImageHandle, nullptr, const_cast<UINT8*>(image.data()), image.size(), &imageHandle);
    if (EFI_ERROR(status)) {
        if (imageHandle != nullptr) {
            (void)gBS->UnloadImage(imageHandle);
        }
        return status;
    }
    status = gBS->StartImage(imageHandle, nullptr, nullptr);
    FIRMWARE_UPDATE_PROTOCOL* protocol = nullptr;
    if (!EFI_ERROR(status)) {
        protocol = FindStartedDriverInterface(imageHandle, std::span<const EFI_HANDLE>(before, beforeCount));
        if (protocol == nullptr) {
            status = EFI_NOT_FOUND;
        }
    }
    if (EFI_ERROR(status)) {
        (void)gBS->UnloadImage(imageHandle);
        return status;
    }
    gLoaded.Image = imageHandle;
    gLoaded.Protocol = protocol;
    return EFI_SUCCESS;
}

bool IsInstalledFlashDriver(const FIRMWARE_UPDATE_PROTOCOL* protocol)
{
    UINTN count = 0;
    CPoolBuffer<EFI_HANDLE> handles;
    if (protocol == nullptr ||
        EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &FIRMWARE_UPDATE_PROTOCOL_GUID, nullptr, &count,
                                          reinterpret_cast<EFI_HANDLE**>(handles.AdoptVoid())))) {
        return false;
    }
    for (UINTN i = 0; i < count; ++i) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &FIRMWARE_UPDATE_PROTOCOL_GUID, &interface)) &&
            interface == protocol) {
            return true;
        }
    }
    return false;
}

} // namespace

void SetFlashProgressView(const FLASH_PROGRESS_VIEW& view)
{
    gView = view;
}

const LOADED_FLASH_DRIVER& LoadedFlashDriver()
{
    return gLoaded;
}

EFI_STATUS LoadFlashDriverFromCapsule(const void* buffer, UINTN size)
{
    gLoaded = {};
    if (buffer == nullptr || size == 0) {
        return EFI_INVALID_PARAMETER;
    }
    const std::span<const UINT8> bytes(static_cast<const UINT8*>(buffer), size);
    size_t romOffset = 0;
    const CAPSULE_KIND kind = ClassifyCapsule(bytes, romOffset);
    if (kind == CAPSULE_KIND::DAMAGED) {
        return EFI_VOLUME_CORRUPTED;
    }
    CFirmwareSectionExpander expander;
    CImageSearch search(expander);
    std::span<const UINT8> section;
    EFI_STATUS status =
        search.FindSectionInImage(bytes.subspan(romOffset), &FLASH_DRIVER_FILE_GUID, EFI_SECTION_PE32, section);
    if (EFI_ERROR(status)) {
        return status;
    }
    const std::span<const UINT8> image = section.subspan(SectionHeaderLength(section));
    // Nothing of the file runs, and no resident driver is touched, before the board's verifier
    // has accepted the image; only the signed bytes are loaded.
    UINTN signedSize = 0;
    status = VerifyDriverImage(image, signedSize);
    if (EFI_ERROR(status)) {
        return status;
    }
    UninstallResidentFlashDrivers();
    return StartDriverImage(image.first(signedSize));
}

EFI_STATUS ValidateCapsuleImage(const void* buffer, FIRMWARE_UPDATE_PROTOCOL* firmwareUpdate)
{
    if (buffer == nullptr || firmwareUpdate == nullptr || firmwareUpdate->Validate == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SetOptionsWord(firmwareUpdate);
    return firmwareUpdate->Validate(buffer, NoProgress, FIRMWARE_UPDATE_CALL_FLAGS) == 0 ? EFI_SUCCESS
                                                                                         : EFI_UNSUPPORTED;
}

void NotifyFlashTool()
{
    void* interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&VEXA_FLASH_NOTIFY_PROTOCOL_GUID, nullptr, &interface)) &&
        interface != nullptr) {
        auto* notify = static_cast<VEXA_FLASH_NOTIFY_PROTOCOL*>(interface);
        if (notify->NotifyFlashTool != nullptr) {
            notify->NotifyFlashTool(notify, FLASH_TOOL_NAME);
        }
    }
}

EFI_STATUS FlashCapsuleImage(const void* buffer, CHAR16* message, UINTN messageChars)
{
    // Only the driver loaded for this capsule may write it, and only while it is installed.
    FIRMWARE_UPDATE_PROTOCOL* firmwareUpdate = gLoaded.Protocol;
    if (buffer == nullptr || !IsInstalledFlashDriver(firmwareUpdate) || firmwareUpdate->Flash == nullptr) {
        CopyMessage(message, messageChars, u"Updating failed!");
        return EFI_NOT_FOUND;
    }
    NotifyFlashTool();
    (void)gST->ConIn->Reset(gST->ConIn, FALSE);
    if (gView.ShowProcessing != nullptr) {
        gView.ShowProcessing();
    }
    gBlocksLeft = static_cast<UINT32*>(ReadUpdateInfoPointer(firmwareUpdate->Info, INFO_BLOCKS_LEFT));
    gBlocksTotal = gBlocksLeft != nullptr ? *gBlocksLeft : 0;
    SetOptionsWord(firmwareUpdate);
    const UINT32 result = firmwareUpdate->Flash(buffer, OnFlashProgress, FIRMWARE_UPDATE_CALL_FLAGS);
    gBlocksLeft = nullptr;
    if (result != 0) {
        CopyAsciiMessage(message, messageChars,
                         static_cast<const CHAR8*>(ReadUpdateInfoPointer(firmwareUpdate->Info, INFO_ERROR_TEXT)));
        return EFI_UNSUPPORTED;
    }
    (void)gBS->Stall(FLASH_SETTLE_MICROSECONDS);
    return EFI_SUCCESS;
}

void EFIAPI OnFlashProgress()
{
    if (gBlocksLeft == nullptr || gView.ShowProgress == nullptr) {
        return;
    }
    const UINT32 left = *gBlocksLeft;
    if (left <= gBlocksTotal) {
        gView.ShowProgress(gBlocksTotal - left, gBlocksTotal);
    }
}

namespace {

void EFIAPI ResetNow(EFI_EVENT, void*)
{
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

} // namespace

EFI_STATUS ArmResetTimer()
{
    EFI_EVENT timer = nullptr;
    EFI_STATUS status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ResetNow, nullptr, &timer);
    if (EFI_ERROR(status)) {
        return status;
    }
    return gBS->SetTimer(timer, TimerRelative, RESET_DELAY_100NS);
}

UINT32 ReadPlatformBootMode()
{
    const void* hobs = FindConfigurationTable(gST, &HOB_LIST_GUID);
    if (hobs == nullptr) {
        return 0;
    }
    CByteReader reader(hobs, HANDOFF_BOOT_MODE_OFFSET + sizeof(UINT32));
    UINT16 type = 0;
    UINT32 mode = 0;
    if (!reader.ReadU16(type) || type != HOB_TYPE_HANDOFF || !reader.Seek(HANDOFF_BOOT_MODE_OFFSET) ||
        !reader.ReadU32(mode)) {
        return 0;
    }
    return mode;
}

EFI_STATUS FindCapsuleInHobList(const void** capsule, UINTN* length)
{
    if (capsule == nullptr || length == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_GUID outer = DEFAULT_OUTER_CAPSULE_GUID;
    EFI_GUID stored{};
    UINTN storedSize = sizeof(stored);
    if (!EFI_ERROR(
            gRT->GetVariable(u"FwUpdCapGuid", &FW_UPDATE_CAPSULE_VARIABLE_GUID, nullptr, &storedSize, &stored)) &&
        storedSize == sizeof(stored)) {
        outer = stored;
    }
    const void* hob = FindConfigurationTable(gST, &HOB_LIST_GUID);
    while (hob != nullptr && GetNextCapsuleHob(&hob) == EFI_SUCCESS) {
        CByteReader reader(hob, CAPSULE_HOB_SIZE);
        UINT16 type = 0;
        UINT16 hobLength = 0;
        UINT64 base = 0;
        UINT64 size = 0;
        if (!reader.ReadU16(type) || !reader.ReadU16(hobLength) || hobLength < CAPSULE_HOB_SIZE ||
            !reader.Seek(CAPSULE_HOB_BASE_OFFSET) || !reader.ReadU64(base) || !reader.Seek(CAPSULE_HOB_LENGTH_OFFSET) ||
            !reader.ReadU64(size) || base == 0) {
            continue;
        }
        CByteReader bytes(reinterpret_cast<const void*>(UINTN(base)), UINTN(size));
        EFI_GUID guid{};
        if (bytes.ReadGuid(guid) && guid == outer) {
            UINT32 headerSize = 0;
            if (!bytes.Seek(CAPSULE_HEADER_SIZE_OFFSET) || !bytes.ReadU32(headerSize) || headerSize >= size) {
                continue;
            }
            base += headerSize;
            size -= headerSize;
            bytes = CByteReader(reinterpret_cast<const void*>(UINTN(base)), UINTN(size));
        }
        UINT32 imageSize = 0;
        if (!bytes.Seek(0) || !bytes.ReadGuid(guid) || !(guid == FIRMWARE_CAPSULE_GUID) ||
            !bytes.Seek(CAPSULE_IMAGE_SIZE_OFFSET) || !bytes.ReadU32(imageSize) || imageSize == 0 || size < imageSize) {
            continue;
        }
        *capsule = reinterpret_cast<const void*>(UINTN(base));
        *length = imageSize;
        return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
}
