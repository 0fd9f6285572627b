// The board's image verifier: code and data that arrive from outside (a capsule's flash driver,
// the ROM image it writes) must end in a signature block made with the board's update key. The
// key is a setting, the NVRAM variable "VexaUpdateKey" (an RSA-2048 public key); without it
// every image is refused.
#pragma once

#include <span>

#include "uefi.h"
#include "vendor/firmware_update.h"

inline constexpr const CHAR16* UPDATE_KEY_VARIABLE = u"VexaUpdateKey";

// The stored key: the modulus, most significant byte first, then the 32-bit public exponent.
struct UPDATE_KEY_RECORD {
    UINT8 Modulus[256];
    UINT32 Exponent;
};
static_assert(sizeof(UPDATE_KEY_RECORD) == 260);

// A signature block: the signature over the bytes before it, then the magic and its length.
inline constexpr UINT8 SIGNATURE_MAGIC[4] = {'V', 'X', 'S', 'G'};
constexpr size_t SIGNATURE_TRAILER_SIZE = 8;
constexpr size_t RSA_2048_SIGNATURE_SIZE = 256;

// Checks data against the stored key; signedSize is the length of the signed bytes.
[[nodiscard]] EFI_STATUS VerifySignedImage(std::span<const UINT8> data, UINTN& signedSize);

// Installs the verifier protocol, seeding the key setting with the build's development key when
// the board has none yet.
[[nodiscard]] EFI_STATUS InstallImageVerifier();
