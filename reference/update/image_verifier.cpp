/*
 * Checks an image's trailing RSA signature against the public key held in NVRAM, and offers that
 * check as a protocol. The protocol call wraps the span-based check, which reads the key, splits
 * the image into signed bytes and signature, hashes the former and compares the result with the
 * digest recovered from the latter. The key is read again on each check, so a changed variable
 * takes effect at the next call.
 */
#include "reference/update/image_verifier.h"

#include <cstring>

extern "C" {
#include <bearssl/bearssl_hash.h>
#include <bearssl/bearssl_rsa.h>
}

#include "byte_reader.h"
#include "efi_globals.h"
#include "library_call_guard.h"
#include "reference/board_guid.h"
#include "update_key/update_key.h"

namespace {

constexpr UINT32 KEY_ATTRIBUTES = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr size_t SHA256_SIZE = 32;

bool ReadKey(UPDATE_KEY_RECORD& key)
{
    UINTN size = sizeof(key);
    // GetVariable also succeeds for a shorter variable and lowers size to match, so the size is
    // compared as well; a longer one fails with an error.
    return !EFI_ERROR(gRT->GetVariable(UPDATE_KEY_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, nullptr, &size, &key)) &&
           size == sizeof(key);
}

// The signature block at the end of data; false when there is none of the expected form.
bool SplitSignature(std::span<const UINT8> data, std::span<const UINT8>& signedBytes, std::span<const UINT8>& signature)
{
    // At least 264 bytes are needed, so neither subtraction below can wrap around.
    if (data.size() < SIGNATURE_TRAILER_SIZE + RSA_2048_SIGNATURE_SIZE) {
        return false;
    }
    CByteReader trailer(data.subspan(data.size() - SIGNATURE_TRAILER_SIZE));
    std::span<const UINT8> magic;
    UINT32 length = 0;
    if (!trailer.ReadSpan(sizeof(SIGNATURE_MAGIC), magic) || std::memcmp(magic.data(), SIGNATURE_MAGIC, 4) != 0 ||
        !trailer.ReadU32(length) || length != RSA_2048_SIGNATURE_SIZE) {
        return false;
    }
    // An image of 1264 bytes has 1000 signed bytes, the signature at 1000 to 1255 and the trailer
    // from 1256.
    const size_t signedSize = data.size() - SIGNATURE_TRAILER_SIZE - RSA_2048_SIGNATURE_SIZE;
    signedBytes = data.first(signedSize);
    signature = data.subspan(signedSize, RSA_2048_SIGNATURE_SIZE);
    return true;
}

EFI_STATUS EFIAPI Verify(VEXA_IMAGE_VERIFIER_PROTOCOL*, const void* data, UINTN size, UINTN* signedSize)
{
    if (data == nullptr || signedSize == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    UINTN size_ = 0;
    const EFI_STATUS status = VerifySignedImage(std::span<const UINT8>(static_cast<const UINT8*>(data), size), size_);
    *signedSize = EFI_ERROR(status) ? 0 : size_;
    return status;
}

VEXA_IMAGE_VERIFIER_PROTOCOL gVerifier = {Verify};

} // namespace

EFI_STATUS VerifySignedImage(std::span<const UINT8> data, UINTN& signedSize)
{
    // Cleared first, so that each refusal below leaves a length of zero.
    signedSize = 0;
    UPDATE_KEY_RECORD key{};
    std::span<const UINT8> signedBytes;
    std::span<const UINT8> signature;
    if (!ReadKey(key) || !SplitSignature(data, signedBytes, signature)) {
        return EFI_SECURITY_VIOLATION;
    }
    // BearSSL takes the exponent as big-endian bytes, whatever the processor's order: 65537
    // becomes 00 01 00 01.
    UINT8 exponent[4] = {UINT8(key.Exponent >> 24), UINT8(key.Exponent >> 16), UINT8(key.Exponent >> 8),
                         UINT8(key.Exponent)};
    // Holds pointers into key and exponent, which must both outlive the verification call.
    br_rsa_public_key publicKey{key.Modulus, sizeof(key.Modulus), exponent, sizeof(exponent)};
    UINT8 digest[SHA256_SIZE] = {};
    UINT8 signedDigest[SHA256_SIZE] = {};
    uint32_t verified = 0;
    {
        br_sha256_context hash;
        // The hash runs a block at a time, each call short, under the guard that the distribution
        // library needs.
        {
            CLibraryCallGuard guard;
            br_sha256_init(&hash);
        }
        constexpr size_t BLOCK = 64 * 1024;
        for (size_t at = 0; at < signedBytes.size(); at += BLOCK) {
            // The last block may be short: 150000 bytes go in as 65536, 65536 and 18928.
            const size_t count = signedBytes.size() - at < BLOCK ? signedBytes.size() - at : BLOCK;
            CLibraryCallGuard guard;
            br_sha256_update(&hash, signedBytes.data() + at, count);
        }
        CLibraryCallGuard guard;
        br_sha256_out(&hash, digest);
        // This only checks the padding and recovers the digest that was signed; it knows nothing
        // of the image, so the comparison with the computed digest below is what ties the
        // signature to these bytes.
        verified = br_rsa_i31_pkcs1_vrfy(signature.data(), signature.size(), BR_HASH_OID_SHA256, SHA256_SIZE,
                                         &publicKey, signedDigest);
    }
    if (verified != 1 || std::memcmp(digest, signedDigest, SHA256_SIZE) != 0) {
        return EFI_SECURITY_VIOLATION;
    }
    signedSize = signedBytes.size();
    return EFI_SUCCESS;
}

EFI_STATUS InstallImageVerifier()
{
    UPDATE_KEY_RECORD key{};
    if (!ReadKey(key)) {
        std::memcpy(key.Modulus, DEVELOPMENT_UPDATE_KEY_MODULUS, sizeof(key.Modulus));
        key.Exponent = DEVELOPMENT_UPDATE_KEY_EXPONENT;
        (void)gRT->SetVariable(UPDATE_KEY_VARIABLE, &REFERENCE_BOARD_VARIABLE_GUID, KEY_ATTRIBUTES, sizeof(key), &key);
    }
    EFI_HANDLE handle = nullptr;
    return gBS->InstallProtocolInterface(&handle, &VEXA_IMAGE_VERIFIER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &gVerifier);
}
