// Base types of the UEFI interfaces: widths, statuses, GUIDs and the calling convention.
// Both builds use the Microsoft x64 convention for everything that crosses a protocol
// boundary, so the simulated firmware and the real one call the driver the same way.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the binary vocabulary shared with the firmware: integer widths, status codes, priority
// levels and the structures that cross the boundary. EFIAPI marks each function pointer or
// callback that firmware and driver call in each other, and leaving it off would pass arguments in
// the wrong registers. A status carries its error flag in the top bit, which EFI_ERROR tests. The
// static_asserts stop the build if a checked structure changes size.
#define EFIAPI __attribute__((ms_abi))

using UINT8 = uint8_t;
using UINT16 = uint16_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using INT8 = int8_t;
using INT16 = int16_t;
using INT32 = int32_t;
using INT64 = int64_t;
using UINTN = uint64_t;
using INTN = int64_t;
using BOOLEAN = uint8_t;
using CHAR8 = char;
using CHAR16 = char16_t;
using VOID = void;

using EFI_STATUS = UINTN;
using EFI_HANDLE = void*;
using EFI_EVENT = void*;
using EFI_TPL = UINTN;
using EFI_LBA = UINT64;
using EFI_PHYSICAL_ADDRESS = UINT64;
using EFI_VIRTUAL_ADDRESS = UINT64;
using EFI_HII_HANDLE = void*;
using EFI_STRING = CHAR16*;
using EFI_STRING_ID = UINT16;
using EFI_QUESTION_ID = UINT16;
using EFI_FORM_ID = UINT16;
using EFI_VARSTORE_ID = UINT16;
using EFI_DEFAULT_ID = UINT16;
using EFI_IMAGE_ID = UINT16;

// BOOLEAN is a byte rather than a bool, so another nonzero value is true in a condition yet not
// equal to TRUE.
constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// The first three members are integers in the machine's byte order and Data4 is plain bytes. The
// sizes 4 + 2 + 2 + 8 leave no padding.
struct EFI_GUID {
    UINT32 Data1;
    UINT16 Data2;
    UINT16 Data3;
    UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

// Compares member by member so that it can also run at compile time, where memcmp from the runtime
// could not.
constexpr bool operator==(const EFI_GUID& a, const EFI_GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ULL;
// Sets the top bit over the code: EncodeError(14) is 0x800000000000000E.
constexpr EFI_STATUS EncodeError(UINTN code) { return EFI_ERROR_BIT | code; }
// Leaves the top bit clear, so EFI_ERROR is false for a warning. Code that must notice one has to
// compare with EFI_SUCCESS or with the warning itself.
constexpr EFI_STATUS EncodeWarning(UINTN code) { return code; }
constexpr bool EFI_ERROR(EFI_STATUS status) { return (status & EFI_ERROR_BIT) != 0; }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EncodeError(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EncodeError(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = EncodeError(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EncodeError(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EncodeError(5);
constexpr EFI_STATUS EFI_NOT_READY = EncodeError(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = EncodeError(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EncodeError(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EncodeError(9);
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EncodeError(10);
constexpr EFI_STATUS EFI_VOLUME_FULL = EncodeError(11);
constexpr EFI_STATUS EFI_NO_MEDIA = EncodeError(12);
constexpr EFI_STATUS EFI_MEDIA_CHANGED = EncodeError(13);
constexpr EFI_STATUS EFI_NOT_FOUND = EncodeError(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = EncodeError(15);
constexpr EFI_STATUS EFI_NO_RESPONSE = EncodeError(16);
constexpr EFI_STATUS EFI_NO_MAPPING = EncodeError(17);
constexpr EFI_STATUS EFI_TIMEOUT = EncodeError(18);
constexpr EFI_STATUS EFI_NOT_STARTED = EncodeError(19);
constexpr EFI_STATUS EFI_ALREADY_STARTED = EncodeError(20);
constexpr EFI_STATUS EFI_ABORTED = EncodeError(21);
constexpr EFI_STATUS EFI_ICMP_ERROR = EncodeError(22);
constexpr EFI_STATUS EFI_TFTP_ERROR = EncodeError(23);
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EncodeError(24);
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EncodeError(25);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EncodeError(26);
constexpr EFI_STATUS EFI_CRC_ERROR = EncodeError(27);
constexpr EFI_STATUS EFI_END_OF_MEDIA = EncodeError(28);
// The codes are part of the interface and have gaps, here from 28 to 31, so they are written out
// and must not be renumbered.
constexpr EFI_STATUS EFI_END_OF_FILE = EncodeError(31);
constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EncodeError(32);
constexpr EFI_STATUS EFI_COMPROMISED_DATA = EncodeError(33);
constexpr EFI_STATUS EFI_HTTP_ERROR = EncodeError(35);
// The network errors: unreachable peers and TCP connection ends.
constexpr EFI_STATUS EFI_NETWORK_UNREACHABLE = EncodeError(100);
constexpr EFI_STATUS EFI_HOST_UNREACHABLE = EncodeError(101);
constexpr EFI_STATUS EFI_PROTOCOL_UNREACHABLE = EncodeError(102);
constexpr EFI_STATUS EFI_PORT_UNREACHABLE = EncodeError(103);
constexpr EFI_STATUS EFI_CONNECTION_FIN = EncodeError(104);
constexpr EFI_STATUS EFI_CONNECTION_RESET = EncodeError(105);
constexpr EFI_STATUS EFI_CONNECTION_REFUSED = EncodeError(106);
// Warnings count separately from errors: code 1 is this warning without the top bit and
// EFI_LOAD_ERROR with it.
constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = EncodeWarning(1);
constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = EncodeWarning(2);
constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = EncodeWarning(3);
constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = EncodeWarning(4);

// A higher number is a higher priority. Code running at one level holds back event notifications
// at that level and below, so raised sections should be short.
constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;
constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

// The explicit pads put Nanosecond at offset 8 and bring the total to 16 bytes without hidden
// padding.
struct EFI_TIME {
    UINT16 Year;
    UINT8 Month;
    UINT8 Day;
    UINT8 Hour;
    UINT8 Minute;
    UINT8 Second;
    UINT8 Pad1;
    UINT32 Nanosecond;
    // Signed, because the offset from UTC in minutes can go either way.
    INT16 TimeZone;
    UINT8 Daylight;
    UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);

struct EFI_TIME_CAPABILITIES {
    UINT32 Resolution;
    UINT32 Accuracy;
    BOOLEAN SetsToZero;
};

// Stands at the start of each firmware table. CRC32 covers HeaderSize bytes and is computed with
// the CRC32 field itself taken as zero.
struct EFI_TABLE_HEADER {
    UINT64 Signature;
    UINT32 Revision;
    UINT32 HeaderSize;
    UINT32 CRC32;
    UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// Variable attributes.
constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x1;
constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x2;
// Runtime access is valid only together with boot-service access, which is why the combination
// below sets both.
constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x4;
constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x20;
constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x40;
constexpr UINT32 EFI_VARIABLE_NV_BS_RT =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// The value is 0x3: the variable survives a reset but is out of the operating system's reach once
// boot services end.
constexpr UINT32 EFI_VARIABLE_NV_BS = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
