#include "board/secure_boot/signature_list.h"

#include <algorithm>

#include "platform/byte_reader.h"

namespace {

constexpr EFI_GUID ACCEPTED_TYPES[] = {
    EFI_CERT_X509_SHA256_GUID,    EFI_CERT_X509_SHA384_GUID,  EFI_CERT_X509_SHA512_GUID,
    EFI_CERT_SHA256_GUID,         EFI_CERT_X509_GUID,         EFI_CERT_RSA2048_GUID,
    EFI_CERT_RSA2048_SHA256_GUID, EFI_CERT_RSA2048_SHA1_GUID, EFI_CERT_EXTERNAL_MANAGEMENT_GUID,
};

bool IsAcceptedType(const EFI_GUID& type)
{
    return std::find(std::begin(ACCEPTED_TYPES), std::end(ACCEPTED_TYPES), type) != std::end(ACCEPTED_TYPES);
}

// A list that the chain may hold where `remaining` bytes are left: an accepted type, a size
// that fits both the bounds and the bytes left, no header, and signatures that fit.
bool IsWellFormedList(const SIGNATURE_LIST_HEADER& header, UINTN remaining)
{
    if (!IsAcceptedType(header.Type)) {
        return false;
    }
    if (header.ListSize < SIGNATURE_LIST_MIN_SIZE || header.ListSize > SIGNATURE_CHAIN_MAX_SIZE ||
        header.ListSize > remaining) {
        return false;
    }
    return header.HeaderSize == 0 && header.SignatureSize >= SIGNATURE_OWNER_SIZE &&
           header.SignatureSize <= header.ListSize - SIGNATURE_LIST_HEADER_SIZE;
}

} // namespace

bool ReadSignatureListHeader(std::span<const UINT8> bytes, SIGNATURE_LIST_HEADER& header)
{
    CByteReader reader(bytes);
    SIGNATURE_LIST_HEADER read{};
    if (!reader.ReadGuid(read.Type) || !reader.ReadU32(read.ListSize) || !reader.ReadU32(read.HeaderSize) ||
        !reader.ReadU32(read.SignatureSize)) {
        return false;
    }
    header = read;
    return true;
}

EFI_STATUS ValidateSignatureListChain(const void* data, UINTN size, UINT64* count)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (data == nullptr || size == 0 || size > SIGNATURE_CHAIN_MAX_SIZE) {
        return EFI_SECURITY_VIOLATION;
    }
    const std::span<const UINT8> chain(static_cast<const UINT8*>(data), size);
    UINT64 signatures = 0;
    UINTN offset = 0;
    // A remainder that is not a whole list, however short, makes the chain invalid.
    while (offset < size) {
        SIGNATURE_LIST_HEADER header{};
        if (!ReadSignatureListHeader(chain.subspan(offset), header) || !IsWellFormedList(header, size - offset)) {
            return EFI_SECURITY_VIOLATION;
        }
        for (UINTN at = SIGNATURE_LIST_HEADER_SIZE; at < header.ListSize; at += header.SignatureSize) {
            ++signatures;
        }
        offset += header.ListSize;
    }
    if (count != nullptr) {
        *count = signatures;
    }
    return EFI_SUCCESS;
}
