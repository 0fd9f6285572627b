#include "post/boot/load_option.h"

#include "byte_reader.h"
#include "post/boot/device_path_nodes.h"

namespace {

// Descriptions are display text: anything longer is damage.
constexpr size_t DESCRIPTION_MAX_CHARS = 1024;
constexpr size_t NAME_DIGITS = 4;
constexpr UINT32 KEY_COUNT_SHIFT = 30;
constexpr UINT32 KEY_COUNT_MASK = 0x3;

struct NAME_PREFIX {
    std::u16string_view Prefix;
    LOAD_OPTION_KIND Kind;
};
constexpr NAME_PREFIX NAME_PREFIXES[] = {
    {u"boot", LOAD_OPTION_KIND::BOOT},
    {u"driver", LOAD_OPTION_KIND::DRIVER},
    {u"key", LOAD_OPTION_KIND::KEY},
};

CHAR16 LowerAscii(CHAR16 c)
{
    return c >= u'A' && c <= u'Z' ? CHAR16(c - u'A' + u'a') : c;
}

std::optional<UINT8> HexDigitValue(CHAR16 c)
{
    c = LowerAscii(c);
    if (c >= u'0' && c <= u'9') {
        return UINT8(c - u'0');
    }
    if (c >= u'a' && c <= u'f') {
        return UINT8(c - u'a' + 10);
    }
    return std::nullopt;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<LOAD_OPTION_VIEW> ParseLoadOption(std::span<const UINT8> value)
{
    CByteReader reader(value);
    LOAD_OPTION_VIEW option{};
    UINT16 filePathLength = 0;
    size_t descriptionChars = 0;
    if (!reader.ReadU32(option.Attributes) || !reader.ReadU16(filePathLength) ||
        !reader.MeasureUtf16String(DESCRIPTION_MAX_CHARS, descriptionChars)) {
        return std::nullopt;
    }
    option.Description.resize(descriptionChars);
    for (CHAR16& c : option.Description) {
        UINT16 unit = 0;
        (void)reader.ReadU16(unit); // measured above
        c = CHAR16(unit);
    }
    if (!reader.Skip(sizeof(CHAR16)) || !reader.ReadSpan(filePathLength, option.FilePathList)) {
        return std::nullopt;
    }
    // Every instance of the list must be well formed, and the last must close it.
    const auto measured = MeasureDevicePath(option.FilePathList);
    if (!measured || *measured != option.FilePathList.size()) {
        return std::nullopt;
    }
    option.OptionalData = reader.Rest();
    return option;
}

std::optional<LOAD_OPTION_NAME> ParseLoadOptionName(std::u16string_view name)
{
    for (const NAME_PREFIX& entry : NAME_PREFIXES) {
        if (name.size() != entry.Prefix.size() + NAME_DIGITS || !StartsWithIgnoringCase(name, entry.Prefix)) {
            continue;
        }
        UINT16 number = 0;
        for (size_t i = entry.Prefix.size(); i < name.size(); ++i) {
            const auto digit = HexDigitValue(name[i]);
            if (!digit) {
                return std::nullopt;
            }
            number = UINT16((number << 4) | *digit);
        }
        return LOAD_OPTION_NAME{entry.Kind, number};
    }
    return std::nullopt;
}

std::optional<KEY_OPTION> ParseKeyOption(std::span<const UINT8> value)
{
    CByteReader reader(value);
    KEY_OPTION option{};
    if (!reader.ReadU32(option.KeyData) || !reader.ReadU32(option.BootOptionCrc) ||
        !reader.ReadU16(option.BootOption)) {
        return std::nullopt;
    }
    option.KeyCount = UINT8((option.KeyData >> KEY_COUNT_SHIFT) & KEY_COUNT_MASK);
    for (size_t i = 0; i < option.KeyCount; ++i) {
        UINT16 unicode = 0;
        if (!reader.ReadU16(option.Keys[i].ScanCode) || !reader.ReadU16(unicode)) {
            return std::nullopt;
        }
        option.Keys[i].UnicodeChar = CHAR16(unicode);
    }
    return option;
}
