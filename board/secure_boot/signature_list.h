// Chains of UEFI signature lists, as the secure-boot key variables hold them: the check that
// a chain is whole and of known types, and the walk over its lists.
#pragma once

#include <span>

#include "uefi.h"

// Header of one list: type, list size, header size, signature size (28 bytes, little-endian).
constexpr UINTN SIGNATURE_LIST_HEADER_SIZE = 28;
// Each signature starts with its owner's GUID.
constexpr UINTN SIGNATURE_OWNER_SIZE = 16;
// The largest chain and the largest single list the board accepts.
constexpr UINTN SIGNATURE_CHAIN_MAX_SIZE = 0x20000;
// A list smaller than this cannot hold one useful signature.
constexpr UINT32 SIGNATURE_LIST_MIN_SIZE = 45;

inline constexpr EFI_GUID EFI_CERT_X509_SHA256_GUID = {
    0x3BD2A492, 0x96C0, 0x4079, {0xB4, 0x20, 0xFC, 0xF9, 0x8E, 0xF1, 0x03, 0xED}};
inline constexpr EFI_GUID EFI_CERT_X509_SHA384_GUID = {
    0x7076876E, 0x80C2, 0x4EE6, {0xAA, 0xD2, 0x28, 0xB3, 0x49, 0xA6, 0x86, 0x5B}};
inline constexpr EFI_GUID EFI_CERT_X509_SHA512_GUID = {
    0x446DBF63, 0x2502, 0x4CDA, {0xBC, 0xFA, 0x24, 0x65, 0xD2, 0xB0, 0xFE, 0x9D}};
inline constexpr EFI_GUID EFI_CERT_SHA256_GUID = {
    0xC1C41626, 0x504C, 0x4092, {0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28}};
inline constexpr EFI_GUID EFI_CERT_X509_GUID = {
    0xA5C059A1, 0x94E4, 0x4AA7, {0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72}};
inline constexpr EFI_GUID EFI_CERT_RSA2048_GUID = {
    0x3C5766E8, 0x269C, 0x4E34, {0xAA, 0x14, 0xED, 0x77, 0x6E, 0x85, 0xB3, 0xB6}};
inline constexpr EFI_GUID EFI_CERT_RSA2048_SHA256_GUID = {
    0xE2B36190, 0x879B, 0x4A3D, {0xAD, 0x8D, 0xF2, 0xE7, 0xBB, 0xA3, 0x27, 0x84}};
inline constexpr EFI_GUID EFI_CERT_RSA2048_SHA1_GUID = {
    0x67F8444F, 0x8743, 0x48F1, {0xA3, 0x28, 0x1E, 0xAA, 0xB8, 0x73, 0x60, 0x80}};
inline constexpr EFI_GUID EFI_CERT_EXTERNAL_MANAGEMENT_GUID = {
    0x452E8CED, 0xDFFF, 0x4B8C, {0xAE, 0x01, 0x51, 0x18, 0x86, 0x2E, 0x68, 0x2C}};

struct SIGNATURE_LIST_HEADER {
    EFI_GUID Type;
    UINT32 ListSize;
    UINT32 HeaderSize;
    UINT32 SignatureSize;
};

// The header at the start of bytes; false when fewer than 28 bytes are there.
[[nodiscard]] bool ReadSignatureListHeader(std::span<const UINT8> bytes, SIGNATURE_LIST_HEADER& header);

// EFI_SUCCESS when the bytes are one or more whole lists of accepted types, each with an empty
// header and signatures of at least an owner's size that fit the list; else
// EFI_SECURITY_VIOLATION. count (may be NULL) receives the number of signatures, 0 on failure.
[[nodiscard]] EFI_STATUS ValidateSignatureListChain(const void* data, UINTN size, UINT64* count);
