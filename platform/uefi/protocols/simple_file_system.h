// Simple file system and file protocols.
#pragma once

#include "uefi/base.h"

inline constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID EFI_FILE_INFO_GUID = {
    0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID EFI_FILE_SYSTEM_INFO_GUID = {
    0x09576E93, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline constexpr EFI_GUID EFI_FILE_SYSTEM_VOLUME_LABEL_GUID = {
    0xDB47D7D3, 0xFE81, 0x11D3, {0x9A, 0x35, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001ULL;
constexpr UINT64 EFI_FILE_MODE_WRITE = 0x0000000000000002ULL;
constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000ULL;

constexpr UINT64 EFI_FILE_READ_ONLY = 0x01;
constexpr UINT64 EFI_FILE_HIDDEN = 0x02;
constexpr UINT64 EFI_FILE_SYSTEM = 0x04;
constexpr UINT64 EFI_FILE_DIRECTORY = 0x10;
constexpr UINT64 EFI_FILE_ARCHIVE = 0x20;

struct EFI_FILE_INFO {
    UINT64 Size; // of this record, name included
    UINT64 FileSize;
    UINT64 PhysicalSize;
    EFI_TIME CreateTime;
    EFI_TIME LastAccessTime;
    EFI_TIME ModificationTime;
    UINT64 Attribute;
    CHAR16 FileName[1];
};

struct EFI_FILE_SYSTEM_INFO {
    UINT64 Size;
    BOOLEAN ReadOnly;
    UINT64 VolumeSize;
    UINT64 FreeSpace;
    UINT32 BlockSize;
    CHAR16 VolumeLabel[1];
};

struct EFI_FILE_PROTOCOL {
    UINT64 Revision;
    EFI_STATUS(EFIAPI* Open)(EFI_FILE_PROTOCOL* self, EFI_FILE_PROTOCOL** newHandle, const CHAR16* fileName,
                             UINT64 openMode, UINT64 attributes);
    EFI_STATUS(EFIAPI* Close)(EFI_FILE_PROTOCOL* self);
    EFI_STATUS(EFIAPI* Delete)(EFI_FILE_PROTOCOL* self);
    EFI_STATUS(EFIAPI* Read)(EFI_FILE_PROTOCOL* self, UINTN* bufferSize, void* buffer);
    EFI_STATUS(EFIAPI* Write)(EFI_FILE_PROTOCOL* self, UINTN* bufferSize, const void* buffer);
    EFI_STATUS(EFIAPI* GetPosition)(EFI_FILE_PROTOCOL* self, UINT64* position);
    EFI_STATUS(EFIAPI* SetPosition)(EFI_FILE_PROTOCOL* self, UINT64 position);
    EFI_STATUS(EFIAPI* GetInfo)(EFI_FILE_PROTOCOL* self, const EFI_GUID* informationType, UINTN* bufferSize,
                                void* buffer);
    EFI_STATUS(EFIAPI* SetInfo)(EFI_FILE_PROTOCOL* self, const EFI_GUID* informationType, UINTN bufferSize,
                                const void* buffer);
    EFI_STATUS(EFIAPI* Flush)(EFI_FILE_PROTOCOL* self);
    // Revision 2 members (OpenEx, ReadEx, WriteEx, FlushEx) are not used.
};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    UINT64 Revision;
    EFI_STATUS(EFIAPI* OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* self, EFI_FILE_PROTOCOL** root);
};
