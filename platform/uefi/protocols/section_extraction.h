// The decompress protocol and the guided-section extraction protocol, as the firmware
// volumes' sections need them.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID EFI_DECOMPRESS_PROTOCOL_GUID = {
    0xD8117CFE, 0x94A6, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// The extractors that a section's GUID may name: the standard LZMA and CRC32 ones.
inline constexpr EFI_GUID LZMA_CUSTOM_DECOMPRESS_GUID = {
    0xEE4E5898, 0x3914, 0x4259, {0x9D, 0x6E, 0xDC, 0x7B, 0xD7, 0x94, 0x03, 0xCF}};
inline constexpr EFI_GUID CRC32_GUIDED_SECTION_GUID = {
    0xFC1BCDB0, 0x7D31, 0x49AA, {0x93, 0x6A, 0xA4, 0x60, 0x0D, 0x9D, 0xD0, 0x83}};

struct EFI_DECOMPRESS_PROTOCOL {
    EFI_STATUS(EFIAPI* GetInfo)(EFI_DECOMPRESS_PROTOCOL* self, const void* source, UINT32 sourceSize,
                                UINT32* destinationSize, UINT32* scratchSize);
    EFI_STATUS(EFIAPI* Decompress)(EFI_DECOMPRESS_PROTOCOL* self, const void* source, UINT32 sourceSize,
                                   void* destination, UINT32 destinationSize, void* scratch, UINT32 scratchSize);
};

// The output buffer is allocated by the extractor from the pool; the caller frees it.
struct EFI_GUIDED_SECTION_EXTRACTION_PROTOCOL {
    EFI_STATUS(EFIAPI* ExtractSection)(EFI_GUIDED_SECTION_EXTRACTION_PROTOCOL* self, const void* inputSection,
                                       void** outputBuffer, UINTN* outputSize, UINT32* authenticationStatus);
};
