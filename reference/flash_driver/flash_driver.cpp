#include "reference/flash_driver/flash_driver.h"

#include <cstring>

#include "byte_reader.h"
#include "efi_globals.h"
#include "reference/flash/flash_part.h"
#include "vendor/firmware_update.h"

namespace {

constexpr size_t CAPSULE_IMAGE_SIZE_OFFSET = 24;
constexpr size_t CAPSULE_ROM_OFFSET_OFFSET = 28;
constexpr size_t CAPSULE_HEADER_MIN = 30;
constexpr EFI_GUID FIRMWARE_CAPSULE_GUID = {
    0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};

constexpr UINT32 RESULT_OK = 0;
constexpr UINT32 RESULT_REFUSED = 1;
constexpr UINT32 RESULT_WRITE_FAILED = 2;

// What this driver says of the firmware it carries.
constexpr char BOARD_MODEL[] = "VORNI M900K-L";
constexpr char VERSION_FIRST[] = "58";
constexpr char VERSION_SECOND[] = "01";
constexpr char RELEASE_DATE[] = "12/01/2026";

UINT32 gOptions = 0;
UINT32 gBlocksLeft = UINT32(FLASH_PART_SIZE / FLASH_BLOCK_SIZE);
char gErrorText[64] = "";
FIRMWARE_UPDATE_INFO gInfo{};
FIRMWARE_UPDATE_PROTOCOL gProtocol{};

void SetError(const char* text)
{
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < sizeof(gErrorText); ++i) {
        gErrorText[i] = text[i];
    }
    gErrorText[i] = 0;
}

// The ROM of a capsule whose signature block checks out against the board's key; empty when
// the capsule or its signature is not right, or the ROM does not fit the part exactly.
std::span<const UINT8> SignedRom(const void* image)
{
    if (image == nullptr) {
        return {};
    }
    CByteReader header(image, CAPSULE_HEADER_MIN);
    EFI_GUID guid{};
    UINT32 size = 0;
    UINT16 romOffset = 0;
    if (!header.ReadGuid(guid) || !(guid == FIRMWARE_CAPSULE_GUID) || !header.Seek(CAPSULE_IMAGE_SIZE_OFFSET) ||
        !header.ReadU32(size) || !header.Seek(CAPSULE_ROM_OFFSET_OFFSET) || !header.ReadU16(romOffset) ||
        size < CAPSULE_HEADER_MIN || romOffset < CAPSULE_HEADER_MIN || romOffset >= size) {
        return {};
    }
    const std::span<const UINT8> rom(static_cast<const UINT8*>(image) + romOffset, size - romOffset);
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_IMAGE_VERIFIER_PROTOCOL_GUID, nullptr, &interface)) ||
        interface == nullptr) {
        return {};
    }
    auto* verifier = static_cast<VEXA_IMAGE_VERIFIER_PROTOCOL*>(interface);
    UINTN signedSize = 0;
    if (EFI_ERROR(verifier->Verify(verifier, rom.data(), rom.size(), &signedSize)) || signedSize != FLASH_PART_SIZE) {
        return {};
    }
    return rom.first(signedSize);
}

VEXA_FLASH_PART_PROTOCOL* LocateFlashPart()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&VEXA_FLASH_PART_PROTOCOL_GUID, nullptr, &interface))) {
        return nullptr;
    }
    auto* part = static_cast<VEXA_FLASH_PART_PROTOCOL*>(interface);
    return part != nullptr && part->Size == FLASH_PART_SIZE && part->BlockSize == FLASH_BLOCK_SIZE ? part : nullptr;
}

UINT32 EFIAPI Validate(const void* image, FIRMWARE_UPDATE_PROGRESS progress, UINTN)
{
    const bool valid = !SignedRom(image).empty() && LocateFlashPart() != nullptr;
    if (progress != nullptr) {
        progress();
    }
    return valid ? RESULT_OK : RESULT_REFUSED;
}

UINT32 EFIAPI Flash(const void* image, FIRMWARE_UPDATE_PROGRESS progress, UINTN)
{
    const std::span<const UINT8> rom = SignedRom(image);
    VEXA_FLASH_PART_PROTOCOL* part = LocateFlashPart();
    if (rom.empty() || part == nullptr) {
        SetError("The image is not signed for this board");
        return RESULT_REFUSED;
    }
    const UINT32 blocks = UINT32(rom.size() / FLASH_BLOCK_SIZE);
    gBlocksLeft = blocks;
    for (UINT32 block = 0; block < blocks; ++block) {
        const UINT64 offset = UINT64(block) * FLASH_BLOCK_SIZE;
        if (EFI_ERROR(part->Write(part, offset, rom.data() + offset, FLASH_BLOCK_SIZE))) {
            SetError("The flash part refused a block");
            return RESULT_WRITE_FAILED;
        }
        --gBlocksLeft;
        if (progress != nullptr) {
            progress();
        }
    }
    return RESULT_OK;
}

} // namespace

EFI_STATUS StartFlashDriver(EFI_HANDLE imageHandle)
{
    gBlocksLeft = UINT32(FLASH_PART_SIZE / FLASH_BLOCK_SIZE);
    gErrorText[0] = 0;
    WriteUpdateInfoPointer(&gInfo, INFO_VERSION_FIRST, VERSION_FIRST);
    WriteUpdateInfoPointer(&gInfo, INFO_VERSION_SECOND, VERSION_SECOND);
    WriteUpdateInfoPointer(&gInfo, INFO_RELEASE_DATE, RELEASE_DATE);
    WriteUpdateInfoPointer(&gInfo, INFO_OPTIONS, &gOptions);
    WriteUpdateInfoPointer(&gInfo, INFO_BLOCKS_LEFT, &gBlocksLeft);
    WriteUpdateInfoPointer(&gInfo, INFO_BOARD_MODEL, BOARD_MODEL);
    WriteUpdateInfoPointer(&gInfo, INFO_ERROR_TEXT, gErrorText);
    gProtocol.Revision = 1;
    gProtocol.Info = &gInfo;
    gProtocol.Flash = Flash;
    gProtocol.Validate = Validate;
    EFI_HANDLE handle = imageHandle;
    return gBS->InstallProtocolInterface(&handle, &FIRMWARE_UPDATE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gProtocol);
}
