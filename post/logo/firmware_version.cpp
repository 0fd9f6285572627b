// The firmware version that the version line of setup shows, from the platform's version record.
#include "efi_globals.h"
#include "engine/library/format.h"
#include "engine/library/wide_string.h"
#include "platform/byte_reader.h"
#include "platform/pool_buffer.h"
#include "textui/upcalls.h"
#include "vendor/version_record.h"

namespace {

// Where the numbers stand in the record "M.mm.bbbb.dddd".
struct VERSION_FIELD {
    size_t Offset;
    size_t Digits;
};
constexpr VERSION_FIELD MAJOR_FIELD = {0, 1};
constexpr VERSION_FIELD MINOR_FIELD = {2, 2};
constexpr VERSION_FIELD BUILD_FIELD = {5, 4};
constexpr VERSION_FIELD DATE_FIELD = {10, 4};

// The digits read as hexadecimal nibbles, so that a "%x" placeholder prints them unchanged;
// false when the record is too short or holds anything but digits there.
bool ReadDigitField(std::span<const UINT8> record, VERSION_FIELD field, UINT32* value)
{
    CByteReader reader(record);
    if (!reader.Seek(field.Offset)) {
        return false;
    }
    *value = 0;
    for (size_t i = 0; i < field.Digits; ++i) {
        UINT8 c = 0;
        if (!reader.ReadU8(c) || c < '0' || c > '9') {
            return false;
        }
        *value = (*value << 4) | UINT32(c - '0');
    }
    return true;
}

} // namespace

EFI_STATUS FormatFirmwareVersionString(CHAR16* buffer, UINTN size)
{
    if (buffer == nullptr || size == 0) {
        return EFI_INVALID_PARAMETER;
    }
    void* interface = nullptr;
    EFI_STATUS status = gBS->LocateProtocol(&PLATFORM_VERSION_RECORD_PROTOCOL_GUID, nullptr, &interface);
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* versions = static_cast<PLATFORM_VERSION_RECORD_PROTOCOL*>(interface);
    const CHAR8* text = nullptr;
    UINTN length = 0;
    status = versions->GetRecord(versions, VERSION_RECORD_FIRMWARE, &text, &length);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (text == nullptr) {
        return EFI_NOT_FOUND;
    }
    const std::span<const UINT8> record(reinterpret_cast<const UINT8*>(text), length);
    UINT32 major = 0;
    UINT32 minor = 0;
    UINT32 build = 0;
    UINT32 date = 0;
    if (!ReadDigitField(record, MAJOR_FIELD, &major) || !ReadDigitField(record, MINOR_FIELD, &minor) ||
        !ReadDigitField(record, BUILD_FIELD, &build) || !ReadDigitField(record, DATE_FIELD, &date)) {
        return EFI_COMPROMISED_DATA;
    }
    // The major number is the digit itself.
    major &= 0xF;

    // The template is the caller's text: format into a copy, then bring the result back.
    CPoolBuffer<CHAR16> formatted;
    if (!formatted.AllocateZeroed(size)) {
        return EFI_OUT_OF_RESOURCES;
    }
    if (SPrintWide(formatted.Get(), size, buffer, major, minor, build, date) < 0) {
        return EFI_INVALID_PARAMETER;
    }
    const UINTN characters = WideStringLengthN(formatted.Get(), size - 1);
    for (UINTN i = 0; i < characters; ++i) {
        buffer[i] = formatted[i];
    }
    buffer[characters] = 0;
    return EFI_SUCCESS;
}
