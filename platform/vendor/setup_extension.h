// The setup extension protocol: the board's code and other drivers of the board reach the
// setup engine through it while the graphical front end runs. Its ten slots take no
// interface argument. Drivers waiting for it listen for VEXA_SETUP_EXTENSION_READY_GUID.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID VEXA_SETUP_EXTENSION_PROTOCOL_GUID = {
    0x451175CF, 0x377B, 0x4BBC, {0xB0, 0xC3, 0xF5, 0x92, 0xC4, 0x92, 0x08, 0x71}};
inline constexpr EFI_GUID VEXA_SETUP_EXTENSION_READY_GUID = {
    0x56A12F31, 0x1AE8, 0x47E8, {0xAB, 0x28, 0x4A, 0xAF, 0x6B, 0xDA, 0xA8, 0x34}};

struct VARIABLE_CACHE_ENTRY;

// The working cache and the variable offset table (a 32-bit count, then 32-bit offsets from
// the table's start to records holding a GUID and, from byte 16, a UTF-16 name). Entry i of
// each describes the same variable.
struct SETUP_CACHE_TABLES {
    VARIABLE_CACHE_ENTRY* Cache;
    UINT8* VariableOffsetTable;
};
static_assert(sizeof(SETUP_CACHE_TABLES) == 16);

struct HII_MESSAGE_REQUEST {
    UINT16 Reserved0;
    UINT16 TitleId;
    UINT32 Reserved1;
    UINT64 HiiHandle;
    UINT16 MessageId;
};
static_assert(offsetof(HII_MESSAGE_REQUEST, TitleId) == 2);
static_assert(offsetof(HII_MESSAGE_REQUEST, HiiHandle) == 8);
static_assert(offsetof(HII_MESSAGE_REQUEST, MessageId) == 16);

// Called by the OC-profile page: (0, &size, &data) applies a profile read from a file,
// (1, &size, &data) hands back the profile to write.
using OC_PROFILE_CALLBACK = INTN(EFIAPI*)(UINTN operation, UINTN* size, void** data);

struct VEXA_SETUP_EXTENSION_PROTOCOL {
    EFI_STATUS(EFIAPI* GetCacheTables)(SETUP_CACHE_TABLES* tables);
    EFI_STATUS(EFIAPI* SetVariableByIndex)(UINT32 index, const void* data, UINTN size);
    void*(EFIAPI* GetVariableByIndex)(UINT32 index, UINTN* size);
    UINT8(EFIAPI* ShowHiiMessageBox)(const HII_MESSAGE_REQUEST* request, UINT8 type);
    EFI_STATUS(EFIAPI* FindWorkingVariable)(const CHAR16* name, const EFI_GUID* guid, void** buffer, UINTN* size);
    UINT64(EFIAPI* GetEditStepFlags)();
    EFI_STATUS(EFIAPI* ReturnSuccess)();
    void(EFIAPI* ShowExtensionTextInput)(EFI_HII_HANDLE hiiHandle, EFI_STRING_ID titleId, EFI_STRING_ID promptId,
                                         CHAR16* buffer, UINTN maxLength);
    EFI_STATUS(EFIAPI* LaunchOcProfile)(OC_PROFILE_CALLBACK profileCallback);
    EFI_STATUS(EFIAPI* LoadStdDefaultsForExtension)();
};
static_assert(sizeof(VEXA_SETUP_EXTENSION_PROTOCOL) == 10 * sizeof(void*));
