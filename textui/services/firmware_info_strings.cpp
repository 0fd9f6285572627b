#include "textui/services/firmware_info_strings.h"

#include "engine/library/format.h"
#include "engine/library/wide_string.h"
#include "engine/strings/hii_strings.h"
#include "textui/pool.h"
#include "textui/upcalls.h"

namespace {

constexpr EFI_STRING_ID STRING_TITLE_LINE = 3;
constexpr EFI_STRING_ID STRING_VERSION_LINE = 4;
constexpr UINTN FORMAT_ROOM_BYTES = 20;
// The build year as four decimal digits; each digit becomes one hexadecimal nibble, so "%04x"
// prints the digits unchanged.
constexpr char BUILD_YEAR[] = "2020";
constexpr UINT32 FALLBACK_MAJOR = 2;
constexpr UINT32 FALLBACK_MINOR = 0x17;
constexpr UINT32 FALLBACK_BUILD = 0x1246;

UINT32 YearNumber()
{
    UINT32 year = 0;
    for (UINTN i = 0; i < 4; ++i) {
        year = (year << 4) | UINT32(BUILD_YEAR[i] - '0');
    }
    return year;
}

// A new buffer of the template's characters plus the formatting room.
CHAR16* RoomFor(const CHAR16* text, UINTN* characters)
{
    *characters = WideStringLength(text) + 1 + FORMAT_ROOM_BYTES / sizeof(CHAR16);
    return AllocateArray<CHAR16>(*characters);
}

} // namespace

void UpdateFirmwareInfoStrings()
{
    const UINT32 year = YearNumber();
    for (UINT32 i = 0; gLanguageList && i < gLanguageCount; ++i) {
        const CHAR16* language = gLanguageList[i].WideCode;
        CPoolBuffer<CHAR16> version(GetHiiString(ENGINE_PACKAGE_LIST, STRING_VERSION_LINE, language));
        if (!version) {
            return;
        }
        UINTN characters = 0;
        CPoolBuffer<CHAR16> formatted(RoomFor(version.Get(), &characters));
        if (!formatted) {
            return;
        }
        for (UINTN k = 0; version[k]; ++k) {
            formatted[k] = version[k];
        }
        if (EFI_ERROR(FormatFirmwareVersionString(formatted.Get(), characters))) {
            (void)SPrintWide(formatted.Get(), characters, version.Get(), FALLBACK_MAJOR, FALLBACK_MINOR, FALLBACK_BUILD,
                             year);
        }
        (void)SetHiiString(ENGINE_PACKAGE_LIST, STRING_VERSION_LINE, language, formatted.Get());

        CPoolBuffer<CHAR16> title(GetHiiString(ENGINE_PACKAGE_LIST, STRING_TITLE_LINE, language));
        if (!title) {
            return;
        }
        CPoolBuffer<CHAR16> titled(RoomFor(title.Get(), &characters));
        if (!titled) {
            return;
        }
        (void)SPrintWide(titled.Get(), characters, title.Get(), year);
        (void)SetHiiString(ENGINE_PACKAGE_LIST, STRING_TITLE_LINE, language, titled.Get());
    }
}
