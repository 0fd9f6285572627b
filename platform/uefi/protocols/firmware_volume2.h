// Firmware volume 2 protocol: files and sections of a firmware volume.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

using EFI_FV_FILETYPE = UINT8;
using EFI_FV_FILE_ATTRIBUTES = UINT32;
using EFI_SECTION_TYPE = UINT8;
using EFI_FV_ATTRIBUTES = UINT64;

constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_ALL = 0x00;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_RAW = 0x01;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FREEFORM = 0x02;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_DRIVER = 0x07;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_APPLICATION = 0x09;
constexpr EFI_FV_FILETYPE EFI_FV_FILETYPE_FIRMWARE_VOLUME_IMAGE = 0x0B;

constexpr EFI_SECTION_TYPE EFI_SECTION_COMPRESSION = 0x01;
constexpr EFI_SECTION_TYPE EFI_SECTION_GUID_DEFINED = 0x02;
constexpr EFI_SECTION_TYPE EFI_SECTION_PE32 = 0x10;
constexpr EFI_SECTION_TYPE EFI_SECTION_DXE_DEPEX = 0x13;
constexpr EFI_SECTION_TYPE EFI_SECTION_USER_INTERFACE = 0x15;
constexpr EFI_SECTION_TYPE EFI_SECTION_FIRMWARE_VOLUME_IMAGE = 0x17;
constexpr EFI_SECTION_TYPE EFI_SECTION_FREEFORM_SUBTYPE_GUID = 0x18;
constexpr EFI_SECTION_TYPE EFI_SECTION_RAW = 0x19;

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
    EFI_STATUS(EFIAPI* GetVolumeAttributes)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, EFI_FV_ATTRIBUTES* attributes);
    EFI_STATUS(EFIAPI* SetVolumeAttributes)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, EFI_FV_ATTRIBUTES* attributes);
    EFI_STATUS(EFIAPI* ReadFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* name, void** buffer,
                                 UINTN* bufferSize, EFI_FV_FILETYPE* foundType,
                                 EFI_FV_FILE_ATTRIBUTES* fileAttributes, UINT32* authenticationStatus);
    // Allocates *buffer from the pool when it is NULL on entry; the caller frees it.
    EFI_STATUS(EFIAPI* ReadSection)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* name,
                                    EFI_SECTION_TYPE sectionType, UINTN sectionInstance, void** buffer,
                                    UINTN* bufferSize, UINT32* authenticationStatus);
    EFI_STATUS(EFIAPI* WriteFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, UINT32 numberOfFiles, UINT32 writePolicy,
                                  void* fileData);
    EFI_STATUS(EFIAPI* GetNextFile)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, void* key, EFI_FV_FILETYPE* fileType,
                                    EFI_GUID* name, EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size);
    UINT32 KeySize;
    EFI_HANDLE ParentHandle;
    EFI_STATUS(EFIAPI* GetInfo)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* informationType,
                                UINTN* bufferSize, void* buffer);
    EFI_STATUS(EFIAPI* SetInfo)(const EFI_FIRMWARE_VOLUME2_PROTOCOL* self, const EFI_GUID* informationType,
                                UINTN bufferSize, const void* buffer);
};
