#include "engine/config/config_string.h"

#include "engine/library/hex_text.h"

namespace {

constexpr std::u16string_view kGuidKey = u"GUID=";
constexpr std::u16string_view kNameKey = u"&NAME=";
constexpr std::u16string_view kPathKey = u"&PATH=";
constexpr std::u16string_view kOffsetKey = u"&OFFSET=";
constexpr std::u16string_view kWidthKey = u"&WIDTH=";
constexpr std::u16string_view kValueKey = u"&VALUE=";
constexpr UINTN kNumberMaxBytes = 8;
constexpr CHAR16 kLowerDigits[] = u"0123456789abcdef";
constexpr CHAR16 kUpperDigits[] = u"0123456789ABCDEF";
// Longest value text the engine accepts from a driver: a variable holds at most 64 KiB.
constexpr size_t kMaxValueDigits = 0x10000 * 4;

void AppendHexByte(std::u16string& text, UINT8 byte, const CHAR16* digits)
{
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0xF]);
}

void AppendHexNumber(std::u16string& text, UINTN value)
{
    std::u16string digits;
    do {
        digits.insert(digits.begin(), kLowerDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    text += digits;
}

bool IsHexDigit(CHAR16 c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Where the PATH field's digits end: the keys that follow are searched from here.
size_t AfterPath(std::u16string_view response)
{
    const size_t path = response.find(kPathKey);
    if (path == std::u16string_view::npos) {
        return std::u16string_view::npos;
    }
    size_t at = path + kPathKey.size();
    while (at < response.size() && IsHexDigit(response[at])) {
        ++at;
    }
    return at;
}

// The run of hex digits at position at, as a terminated copy for the conversions.
std::u16string DigitRun(std::u16string_view response, size_t at)
{
    size_t end = at;
    while (end < response.size() && end - at < kMaxValueDigits && IsHexDigit(response[end])) {
        ++end;
    }
    return std::u16string(response.substr(at, end - at));
}

void FitWidth(std::vector<UINT8>& bytes, UINTN width)
{
    bytes.resize(width, 0);
}

} // namespace

std::u16string BuildConfigHeader(const EFI_GUID& guid, const CHAR16* name, std::span<const UINT8> devicePath)
{
    std::u16string text(kGuidKey);
    const UINT8* guidBytes = reinterpret_cast<const UINT8*>(&guid);
    for (size_t i = 0; i < sizeof(EFI_GUID); ++i) {
        AppendHexByte(text, guidBytes[i], kLowerDigits);
    }
    text += kNameKey;
    for (size_t i = 0; name != nullptr && name[i] != 0; ++i) {
        AppendHexByte(text, UINT8(name[i] >> 8), kLowerDigits);
        AppendHexByte(text, UINT8(name[i]), kLowerDigits);
    }
    text += kPathKey;
    for (UINT8 byte : devicePath) {
        AppendHexByte(text, byte, kLowerDigits);
    }
    return text;
}

void AppendOffsetWidth(std::u16string& text, UINTN offset, UINTN width)
{
    text += kOffsetKey;
    AppendHexNumber(text, offset);
    text += kWidthKey;
    AppendHexNumber(text, width);
}

EFI_STATUS ValidateConfigString(std::u16string_view response, bool nameValue)
{
    if (response.substr(0, kGuidKey.size()) != kGuidKey) {
        return EFI_NOT_FOUND;
    }
    size_t at = kGuidKey.size();
    const std::u16string_view blockKeys[] = {kOffsetKey, kWidthKey, kValueKey};
    for (std::u16string_view key : {kNameKey, kPathKey}) {
        at = response.find(key, at);
        if (at == std::u16string_view::npos) {
            return EFI_NOT_FOUND;
        }
        at += key.size();
    }
    if (nameValue) {
        return EFI_SUCCESS;
    }
    for (std::u16string_view key : blockKeys) {
        at = response.find(key, at);
        if (at == std::u16string_view::npos) {
            return EFI_NOT_FOUND;
        }
        at += key.size();
    }
    return EFI_SUCCESS;
}

EFI_STATUS ReadBlockValue(std::u16string_view response, UINTN width, std::vector<UINT8>& bytes)
{
    const size_t path = AfterPath(response);
    const size_t value = path == std::u16string_view::npos ? path : response.find(kValueKey, path);
    if (value == std::u16string_view::npos) {
        return EFI_NOT_FOUND;
    }
    const std::u16string digits = DigitRun(response, value + kValueKey.size());
    bytes.assign((digits.size() + 1) / 2, 0);
    UINTN size = bytes.size();
    const EFI_STATUS status = HexTextToBytesReversed(bytes.data(), &size, digits.c_str(), nullptr);
    if (EFI_ERROR(status)) {
        return status;
    }
    bytes.resize(size);
    FitWidth(bytes, width);
    return EFI_SUCCESS;
}

EFI_STATUS ReadNameValue(std::u16string_view response, std::u16string_view name, UINTN width, std::vector<UINT8>& bytes)
{
    const size_t path = AfterPath(response);
    if (path == std::u16string_view::npos || name.empty()) {
        return EFI_NOT_FOUND;
    }
    std::u16string key = u"&";
    key += name;
    key += u"=";
    const size_t found = response.find(key, path);
    if (found == std::u16string_view::npos) {
        return EFI_NOT_FOUND;
    }
    const std::u16string digits = DigitRun(response, found + key.size());
    bytes.assign(digits.size() / 2 + 2, 0);
    UINTN size = bytes.size();
    const EFI_STATUS status = width <= kNumberMaxBytes
                                  ? HexTextToBytesReversed(bytes.data(), &size, digits.c_str(), nullptr)
                                  : HexTextToWideChars(bytes.data(), &size, digits.c_str(), nullptr);
    if (EFI_ERROR(status)) {
        return status;
    }
    bytes.resize(size);
    FitWidth(bytes, width);
    return EFI_SUCCESS;
}

std::u16string BuildBlockWrite(const std::u16string& header, std::span<const UINT8> bytes)
{
    std::u16string text = header;
    AppendOffsetWidth(text, 0, bytes.size());
    text += kValueKey;
    for (size_t i = bytes.size(); i-- > 0;) {
        AppendHexByte(text, bytes[i], kUpperDigits);
    }
    return text;
}

std::u16string BuildNameValueWrite(const std::u16string& header, std::u16string_view name, std::span<const UINT8> bytes)
{
    std::u16string text = header;
    text += u"&";
    text += name;
    text += u"=";
    if (bytes.size() <= kNumberMaxBytes) {
        for (size_t i = bytes.size(); i-- > 0;) {
            AppendHexByte(text, bytes[i], kUpperDigits);
        }
    } else {
        for (size_t i = 0; i + 1 < bytes.size(); i += sizeof(CHAR16)) {
            const CHAR16 c = CHAR16(bytes[i] | (bytes[i + 1] << 8));
            if (c == 0) {
                break;
            }
            AppendHexByte(text, UINT8(c >> 8), kUpperDigits);
            AppendHexByte(text, UINT8(c), kUpperDigits);
        }
    }
    text += u"&";
    return text;
}
