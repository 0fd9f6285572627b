// The firmware's hash service: digests over a list of memory regions. Only the region-hash
// slot is called here; the two slots before it are not.
#pragma once

#include "uefi.h"

inline constexpr EFI_GUID HASH_SERVICE_PROTOCOL_GUID = {
    0x5F87BA17, 0x957D, 0x433D, {0x9E, 0x15, 0xC0, 0xE7, 0xC8, 0x79, 0x88, 0x99}};
inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA256_GUID = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};

inline constexpr UINTN SHA256_DIGEST_SIZE = 32;

struct HASH_SERVICE_PROTOCOL;

// Hashes regionCount regions (addresses[i], lengths[i]) in order into digest.
using HASH_SERVICE_HASH_REGIONS = EFI_STATUS(EFIAPI*)(HASH_SERVICE_PROTOCOL* self, const EFI_GUID* algorithm,
                                                      UINTN regionCount, const UINT8* const* addresses,
                                                      const UINTN* lengths, UINT8* digest);

struct HASH_SERVICE_PROTOCOL {
    void* Unused[2];
    HASH_SERVICE_HASH_REGIONS HashRegions;
};
static_assert(offsetof(HASH_SERVICE_PROTOCOL, HashRegions) == 2 * sizeof(void*));
