#include "reference/boot/load_option.h"

#include <cstring>

#include "byte_reader.h"
#include "uefi/protocols/device_path.h"

namespace {

constexpr size_t BOOT_OPTION_NAME_LENGTH = 8; // "Boot" and four digits
constexpr std::u16string_view BOOT_OPTION_PREFIX = u"Boot";
constexpr UINT32 HEX_DIGIT_BITS = 4;
constexpr UINT32 HEX_DIGIT_COUNT = 4;
constexpr UINT32 DECIMAL_DIGITS = 10;

void AppendBytes(std::vector<UINT8>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const UINT8*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

void AppendNodeHeader(std::vector<UINT8>& out, UINT8 type, UINT8 subType, size_t length)
{
    const EFI_DEVICE_PATH_PROTOCOL header = {
        .Type = type,
        .SubType = subType,
        .Length = {static_cast<UINT8>(length & 0xFF), static_cast<UINT8>(length >> 8)},
    };
    AppendBytes(out, &header, sizeof(header));
}

struct NODE_HEADER {
    UINT8 Type;
    UINT8 SubType;
    UINT16 Length;
};

bool ReadNodeHeader(CByteReader& reader, NODE_HEADER& node)
{
    return reader.ReadU8(node.Type) && reader.ReadU8(node.SubType) && reader.ReadU16(node.Length);
}

} // namespace

std::vector<UINT8> BuildLoadOption(UINT32 attributes, std::u16string_view description, std::span<const UINT8> filePath)
{
    std::vector<UINT8> option;
    const auto pathLength = static_cast<UINT16>(filePath.size());
    AppendBytes(option, &attributes, sizeof(attributes));
    AppendBytes(option, &pathLength, sizeof(pathLength));
    AppendBytes(option, description.data(), description.size() * sizeof(CHAR16));
    const CHAR16 terminator = 0;
    AppendBytes(option, &terminator, sizeof(terminator));
    AppendBytes(option, filePath.data(), filePath.size());
    return option;
}

std::optional<LOAD_OPTION_VIEW> ParseLoadOption(std::span<const UINT8> option)
{
    CByteReader reader(option);
    LOAD_OPTION_VIEW view{};
    UINT16 pathLength = 0;
    size_t descriptionLength = 0;
    if (!reader.ReadU32(view.Attributes) || !reader.ReadU16(pathLength) ||
        !reader.MeasureUtf16String(MAX_LOAD_OPTION_DESCRIPTION, descriptionLength) ||
        !reader.Skip((descriptionLength + 1) * sizeof(CHAR16)) || !reader.ReadSpan(pathLength, view.FilePath)) {
        return std::nullopt;
    }
    return view;
}

std::optional<size_t> MeasureDevicePath(std::span<const UINT8> path)
{
    CByteReader reader(path);
    while (true) {
        const size_t start = reader.Offset();
        NODE_HEADER node{};
        if (!ReadNodeHeader(reader, node) || node.Length < END_DEVICE_PATH_LENGTH ||
            !reader.Seek(start + node.Length)) {
            return std::nullopt;
        }
        if (node.Type == END_DEVICE_PATH_TYPE && node.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
            return reader.Offset();
        }
    }
}

std::vector<UINT8> AppendFilePath(std::span<const UINT8> path, std::u16string_view file)
{
    const size_t size = MeasureDevicePath(path).value_or(END_DEVICE_PATH_LENGTH);
    std::vector<UINT8> result(path.begin(), path.begin() + static_cast<ptrdiff_t>(size - END_DEVICE_PATH_LENGTH));
    const size_t nodeLength = END_DEVICE_PATH_LENGTH + (file.size() + 1) * sizeof(CHAR16);
    AppendNodeHeader(result, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, nodeLength);
    AppendBytes(result, file.data(), file.size() * sizeof(CHAR16));
    const CHAR16 terminator = 0;
    AppendBytes(result, &terminator, sizeof(terminator));
    AppendNodeHeader(result, END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH);
    return result;
}

bool DevicePathHasNode(std::span<const UINT8> path, UINT8 type, UINT8 subType)
{
    const std::optional<size_t> size = MeasureDevicePath(path);
    if (!size) {
        return false;
    }
    CByteReader reader(path.first(*size));
    while (!reader.AtEnd()) {
        const size_t start = reader.Offset();
        NODE_HEADER node{};
        if (!ReadNodeHeader(reader, node) || !reader.Seek(start + node.Length)) {
            return false;
        }
        if (node.Type == type && node.SubType == subType) {
            return true;
        }
    }
    return false;
}

std::u16string BootOptionName(UINT16 number)
{
    std::u16string name(BOOT_OPTION_PREFIX);
    for (UINT32 digit = HEX_DIGIT_COUNT; digit-- > 0;) {
        const UINT32 value = (number >> (digit * HEX_DIGIT_BITS)) & 0xF;
        name.push_back(static_cast<CHAR16>(value < DECIMAL_DIGITS ? u'0' + value : u'A' + value - DECIMAL_DIGITS));
    }
    return name;
}

std::optional<UINT16> ParseBootOptionName(std::u16string_view name)
{
    if (name.size() != BOOT_OPTION_NAME_LENGTH || name.substr(0, BOOT_OPTION_PREFIX.size()) != BOOT_OPTION_PREFIX) {
        return std::nullopt;
    }
    UINT16 number = 0;
    for (CHAR16 c : name.substr(BOOT_OPTION_PREFIX.size())) {
        UINT32 value = 0;
        if (c >= u'0' && c <= u'9') {
            value = c - u'0';
        } else if (c >= u'A' && c <= u'F') {
            value = c - u'A' + DECIMAL_DIGITS;
        } else {
            // Lower-case digits name no boot option.
            return std::nullopt;
        }
        number = static_cast<UINT16>((number << HEX_DIGIT_BITS) | value);
    }
    return number;
}
