// Config routing of the simulated HII: requests go by their PATH to the config-access protocol
// of the driver that published the package list, and blocks turn into config text and back.
#include "tests/simulator/hii_database.h"

#include "tests/simulator/protocol_database.h"
#include "tests/simulator/simulated_firmware.h"

#include <cstring>

namespace {

// Splits configuration text into segments that each start with GUID=, finds the driver whose
// device path equals the PATH= bytes, and hands the segment to that driver's config-access
// protocol. Route does this for both ExtractConfig and RouteConfig, while ExportAll asks the
// drivers of the package lists for their whole configuration. BlockToConfig and ConfigToBlock call
// no driver: they share FirstBlock and ParseBlock to walk the OFFSET/WIDTH elements and convert
// between bytes and hex text. Strings handed back are pool copies that the caller frees.
constexpr std::u16string_view GUID_KEY = u"GUID=";
constexpr std::u16string_view PATH_KEY = u"PATH=";
constexpr std::u16string_view OFFSET_KEY = u"OFFSET=";
constexpr std::u16string_view WIDTH_KEY = u"&WIDTH=";
constexpr std::u16string_view VALUE_KEY = u"&VALUE=";
constexpr char16_t HEX_DIGITS[] = u"0123456789abcdef";
// Offsets and widths are within a variable; anything longer than this is not a number.
constexpr size_t LONGEST_NUMBER_DIGITS = 8;

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

// Takes both letter cases. Callers test for the negative result before they use the digit in
// arithmetic.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

void AppendHexByte(std::u16string& out, uint8_t b)
{
    out.push_back(HEX_DIGITS[b >> 4]);
    out.push_back(HEX_DIGITS[b & 0xF]);
}

// The digits from `at` to the next '&' or the end.
std::u16string_view Field(std::u16string_view text, size_t at)
{
    const size_t end = text.find(u'&', at);
    return text.substr(at, end == std::u16string_view::npos ? std::u16string_view::npos : end - at);
}

// Reads hex without a prefix, so "10" is 16. An empty field is refused, and eight digits keep the
// result within 32 bits, so offset plus width can't wrap a 64-bit size_t.
std::optional<size_t> ParseNumber(std::u16string_view digits)
{
    if (digits.empty() || digits.size() > LONGEST_NUMBER_DIGITS) {
        return std::nullopt;
    }
    size_t value = 0;
    for (char16_t c : digits) {
        const int v = HexValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<size_t>(v);
    }
    return value;
}

// Reads pairs in text order, the way SimConfigHeader writes the path. An odd count or a non-hex
// character fails the whole string; an empty one gives an empty vector.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::u16string_view digits)
{
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const int hi = HexValue(digits[i]);
        const int lo = HexValue(digits[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// Allocates one more character for the terminator, which a view does not have. Null means that the
// allocation failed; otherwise the caller owns the block.
CHAR16* PoolCopy(std::u16string_view text)
{
    auto* out = static_cast<CHAR16*>(Fw().Memory().AllocateForCaller((text.size() + 1) * sizeof(CHAR16)));
    if (out != nullptr) {
        std::memcpy(out, text.data(), text.size() * sizeof(CHAR16));
        out[text.size()] = 0;
    }
    return out;
}

// Where the elements of a request start: after its <ConfigHdr>, or at once.
std::optional<size_t> FirstBlock(std::u16string_view text)
{
    if (text.starts_with(OFFSET_KEY)) {
        return 0;
    }
    if (!text.starts_with(GUID_KEY)) {
        return std::nullopt;
    }
    // The +1 below steps over the '&', so the result points at the O of OFFSET=. A header with no
    // element gives nullopt, which both block converters refuse.
    const size_t at = text.find(u"&OFFSET=");
    return at == std::u16string_view::npos ? std::nullopt : std::optional<size_t>(at + 1);
}

// One parsed element. start and end are positions in the text, offset and width count bytes in the
// binary block; value stays empty for a request.
struct CONFIG_BLOCK {
    size_t start; // of "OFFSET=" in the text
    size_t end;   // just past the width (request) or the value (response)
    size_t offset;
    size_t width;
    std::vector<uint8_t> value; // little-endian, width bytes
};

// Reads "OFFSET=x&WIDTH=y" and, for a response, "&VALUE=z" at `at`.
std::optional<CONFIG_BLOCK> ParseBlock(std::u16string_view text, size_t at, bool withValue)
{
    CONFIG_BLOCK block{at, at, 0, 0, {}};
    if (text.substr(at).find(OFFSET_KEY) != 0) {
        return std::nullopt;
    }
    at += OFFSET_KEY.size();
    std::u16string_view digits = Field(text, at);
    std::optional<size_t> offset = ParseNumber(digits);
    at += digits.size();
    if (!offset || text.substr(at).find(WIDTH_KEY) != 0) {
        return std::nullopt;
    }
    at += WIDTH_KEY.size();
    digits = Field(text, at);
    std::optional<size_t> width = ParseNumber(digits);
    at += digits.size();
    // A zero width is refused: BlockToConfig would otherwise write an empty VALUE=, which this
    // parser does not accept.
    if (!width || *width == 0) {
        return std::nullopt;
    }
    block.offset = *offset;
    block.width = *width;
    if (withValue) {
        if (text.substr(at).find(VALUE_KEY) != 0) {
            return std::nullopt;
        }
        at += VALUE_KEY.size();
        digits = Field(text, at);
        at += digits.size();
        // Two digits per byte is the limit, which also keeps the index `byte` inside value. With
        // fewer digits the missing high bytes stay zero.
        if (digits.empty() || digits.size() > 2 * *width) {
            return std::nullopt;
        }
        // The value is one number written most significant digit first.
        block.value.assign(*width, 0);
        size_t byte = 0;
        // Takes digit pairs from the right, so the least significant byte lands at index 0. With
        // WIDTH=2 and VALUE=123, "23" gives value[0] = 0x23, then the single "1" gives value[1] =
        // 0x01.
        for (size_t i = digits.size(); i > 0; ++byte) {
            const size_t take = i >= 2 ? 2 : 1;
            std::optional<size_t> v = ParseNumber(digits.substr(i - take, take));
            if (!v) {
                return std::nullopt;
            }
            block.value[byte] = static_cast<uint8_t>(*v);
            i -= take;
        }
    }
    block.end = at;
    return block;
}

} // namespace

// Builds a header whose PATH= bytes DriverForPath can match. GUID and path go out in memory order,
// but each name character is written high byte first as four digits, so 'A' becomes 0041.
std::u16string SimConfigHeader(const EFI_GUID& guid, std::u16string_view name, std::span<const uint8_t> devicePath)
{
    std::u16string out(GUID_KEY);
    uint8_t bytes[sizeof(EFI_GUID)];
    std::memcpy(bytes, &guid, sizeof(guid));
    for (uint8_t b : bytes) {
        AppendHexByte(out, b);
    }
    out += u"&NAME=";
    for (char16_t c : name) {
        AppendHexByte(out, static_cast<uint8_t>(c >> 8));
        AppendHexByte(out, static_cast<uint8_t>(c));
    }
    out += u"&PATH=";
    for (uint8_t b : devicePath) {
        AppendHexByte(out, b);
    }
    return out;
}

// Compares the whole path, length included, so a prefix does not match. Package lists are tried
// before handles and the first match wins; its driverHandle may be null, which Route answers with
// EFI_NOT_FOUND.
EFI_HANDLE CHiiDatabase::DriverForPath(std::span<const uint8_t> path) const
{
    for (const auto& list : m_lists) {
        for (const SIM_PACKAGE& p : list->packages) {
            if (p.type == EFI_HII_PACKAGE_DEVICE_PATH &&
                std::equal(p.bytes.begin() + sizeof(EFI_HII_PACKAGE_HEADER), p.bytes.end(), path.begin(), path.end())) {
                return list->driverHandle;
            }
        }
    }
    for (EFI_HANDLE handle : Fw().Protocols().HandlesWith(EFI_DEVICE_PATH_PROTOCOL_GUID)) {
        const auto* dp =
            static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Fw().Protocols().Get(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
        std::optional<size_t> size = SimDevicePathSize(dp);
        const auto* bytes = reinterpret_cast<const uint8_t*>(dp);
        if (size && std::equal(bytes, bytes + *size, path.begin(), path.end())) {
            return handle;
        }
    }
    return nullptr;
}

// Serves both directions: `extract` picks the driver call, and `results` is touched only when it
// is true, so RouteConfig can pass null. The first failing segment ends the walk, and earlier
// segments are not undone.
EFI_STATUS CHiiDatabase::Route(const CHAR16* request, CHAR16** progress, CHAR16** results, bool extract)
{
    const std::u16string_view text(request);
    std::vector<size_t> starts;
    // Collects where each segment starts, one past the '&' of "&GUID=". If that is found at 30,
    // the starts are 0 and 31, and the first segment ends at 30. The break matters: npos + 1 is 0
    // and would restart the loop.
    for (size_t at = 0; at < text.size(); at = text.find(u"&GUID=", at) + 1) {
        starts.push_back(at);
        if (text.find(u"&GUID=", at) == std::u16string_view::npos) {
            break;
        }
    }
    if (starts.empty() || !text.starts_with(GUID_KEY)) {
        return EFI_INVALID_PARAMETER;
    }
    std::u16string joined;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t start = starts[i];
        const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size();
        const std::u16string segment(text.substr(start, end - start));
        *progress = const_cast<CHAR16*>(request + start);
        const size_t pathAt = segment.find(std::u16string(u"&") + std::u16string(PATH_KEY));
        if (pathAt == std::u16string::npos) {
            return EFI_INVALID_PARAMETER;
        }
        std::optional<std::vector<uint8_t>> path = ParseHexBytes(Field(segment, pathAt + 1 + PATH_KEY.size()));
        if (!path) {
            return EFI_INVALID_PARAMETER;
        }
        EFI_HANDLE driver = DriverForPath(*path);
        auto* access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(
            driver == nullptr ? nullptr : Fw().Protocols().Get(driver, EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID));
        if (access == nullptr) {
            return EFI_NOT_FOUND;
        }
        // Recorded before the call, so a segment that the driver rejects is in the record too.
        m_routed.push_back(segment);
        CHAR16* driverProgress = nullptr;
        CHAR16* driverResults = nullptr;
        const EFI_STATUS status = extract
                                      ? access->ExtractConfig(access, segment.c_str(), &driverProgress, &driverResults)
                                      : access->RouteConfig(access, segment.c_str(), &driverProgress);
        // Results are freed even when the driver reports failure, but joined only on success. A
        // pointer that is no pool block is reported and neither read nor freed.
        if (driverResults != nullptr) {
            if (!Fw().Memory().IsPoolBlock(driverResults)) {
                Fw().Violation("ConfigAccess.ExtractConfig results are not a pool block");
            } else {
                if (!EFI_ERROR(status)) {
                    joined += (joined.empty() ? u"" : u"&") + std::u16string(driverResults);
                }
                (void)Fw().BootServices()->FreePool(driverResults);
            }
        }
        if (EFI_ERROR(status)) {
            const CHAR16* base = segment.c_str();
            // The driver's progress points into the segment copy and is carried over to the
            // caller's string: 10 characters into a segment that starts at 31 becomes request +
            // 41. Null leaves progress at the segment's start.
            if (driverProgress >= base && driverProgress <= base + segment.size()) {
                *progress = const_cast<CHAR16*>(request + start + (driverProgress - base));
            }
            return status;
        }
    }
    *progress = const_cast<CHAR16*>(request + text.size());
    if (extract) {
        *results = PoolCopy(joined);
        if (*results == nullptr) {
            return EFI_OUT_OF_RESOURCES;
        }
    }
    return EFI_SUCCESS;
}

// The null request asks a driver for its whole configuration. Drivers that fail or return nothing
// are left out, so an empty string with EFI_SUCCESS is possible.
EFI_STATUS CHiiDatabase::ExportAll(CHAR16** results)
{
    std::u16string joined;
    std::vector<EFI_HANDLE> asked;
    for (const auto& list : m_lists) {
        EFI_HANDLE driver = list->driverHandle;
        auto* access = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(
            driver == nullptr ? nullptr : Fw().Protocols().Get(driver, EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID));
        // A driver can own several package lists; `asked` keeps its configuration from appearing
        // once per list.
        if (access == nullptr || std::find(asked.begin(), asked.end(), driver) != asked.end()) {
            continue;
        }
        asked.push_back(driver);
        CHAR16* progress = nullptr;
        CHAR16* part = nullptr;
        if (access->ExtractConfig(access, nullptr, &progress, &part) == EFI_SUCCESS && part != nullptr) {
            joined += (joined.empty() ? u"" : u"&") + std::u16string(part);
        }
        if (part != nullptr && Fw().Memory().IsPoolBlock(part)) {
            (void)Fw().BootServices()->FreePool(part);
        }
    }
    *results = PoolCopy(joined);
    return *results == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// A null request exports everything. The results pointer is cleared before any driver runs, so it
// stays null when routing fails.
EFI_STATUS EFIAPI CHiiDatabase::ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* request,
                                              CHAR16** progress, CHAR16** results)
{
    if (!Fw().CheckTpl("ExtractConfig", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (progress == nullptr || results == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *results = nullptr;
    if (request == nullptr) {
        *progress = nullptr;
        return Self().ExportAll(results);
    }
    *progress = const_cast<CHAR16*>(request);
    return Self().Route(request, progress, results, true);
}

EFI_STATUS EFIAPI CHiiDatabase::ExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, CHAR16** results)
{
    if (!Fw().CheckTpl("ExportConfig", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (results == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return Self().ExportAll(results);
}

EFI_STATUS EFIAPI CHiiDatabase::RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* configuration,
                                            CHAR16** progress)
{
    if (!Fw().CheckTpl("RouteConfig", TPL_CALLBACK)) {
        return EFI_UNSUPPORTED;
    }
    if (configuration == nullptr || progress == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *progress = const_cast<CHAR16*>(configuration);
    return Self().Route(configuration, progress, nullptr, false);
}

// Copies the header, then repeats each element with its value appended: bytes 34 12 at offset 0
// turn OFFSET=0&WIDTH=2 into OFFSET=0&WIDTH=2&VALUE=1234. When an element is refused, progress
// points at it and config stays null.
EFI_STATUS EFIAPI CHiiDatabase::BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* configRequest,
                                              const UINT8* block, UINTN blockSize, CHAR16** config, CHAR16** progress)
{
    if (configRequest == nullptr || progress == nullptr || config == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *progress = const_cast<CHAR16*>(configRequest);
    *config = nullptr;
    if (block == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const std::u16string_view text(configRequest);
    std::optional<size_t> at = FirstBlock(text);
    if (!at) {
        return EFI_INVALID_PARAMETER;
    }
    std::u16string out(text.substr(0, *at == 0 ? 0 : *at - 1));
    while (*at < text.size()) {
        std::optional<CONFIG_BLOCK> b = ParseBlock(text, *at, false);
        *progress = const_cast<CHAR16*>(configRequest + *at);
        if (!b) {
            return EFI_INVALID_PARAMETER;
        }
        // Testing the offset first keeps the subtraction from wrapping. In a 16-byte block, offset
        // C leaves 4 bytes: width 4 passes, width 5 gives EFI_DEVICE_ERROR, which sets a short
        // block apart from malformed text.
        if (b->offset > blockSize || b->width > blockSize - b->offset) {
            return EFI_DEVICE_ERROR;
        }
        out += (out.empty() ? u"" : u"&") + std::u16string(text.substr(b->start, b->end - b->start)) +
               std::u16string(VALUE_KEY);
        // Runs from the last byte down, because the text is most significant digit first and the
        // block little-endian.
        for (size_t i = b->width; i > 0; --i) {
            AppendHexByte(out, block[b->offset + i - 1]);
        }
        *at = b->end;
        if (*at < text.size()) {
            if (text[*at] != u'&') {
                return EFI_INVALID_PARAMETER;
            }
            ++*at;
        }
    }
    *config = PoolCopy(out);
    if (*config == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    *progress = const_cast<CHAR16*>(configRequest + text.size());
    return EFI_SUCCESS;
}

// Parses the whole text before it writes, so malformed text or a short buffer leaves the block
// untouched. Bytes between elements keep their content; where elements overlap, the later one
// wins.
EFI_STATUS EFIAPI CHiiDatabase::ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* configResp,
                                              UINT8* block, UINTN* blockSize, CHAR16** progress)
{
    if (configResp == nullptr || blockSize == nullptr || progress == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *progress = const_cast<CHAR16*>(configResp);
    const std::u16string_view text(configResp);
    std::optional<size_t> at = FirstBlock(text);
    if (!at) {
        return EFI_INVALID_PARAMETER;
    }
    std::vector<CONFIG_BLOCK> blocks;
    size_t needed = 0;
    while (*at < text.size()) {
        std::optional<CONFIG_BLOCK> b = ParseBlock(text, *at, true);
        if (!b) {
            *progress = const_cast<CHAR16*>(configResp + *at);
            return EFI_INVALID_PARAMETER;
        }
        // This is the end of the furthest element, not the sum of the widths: offset 4 with width
        // 2 needs 6 bytes.
        needed = std::max(needed, b->offset + b->width);
        *at = b->end;
        if (*at < text.size()) {
            if (text[*at] != u'&') {
                *progress = const_cast<CHAR16*>(configResp + *at);
                return EFI_INVALID_PARAMETER;
            }
            ++*at;
        }
        blocks.push_back(std::move(*b));
    }
    // The size test comes before the null test, so a null block with size 0 works as a size query.
    if (*blockSize < needed) {
        *blockSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (block == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    for (const CONFIG_BLOCK& b : blocks) {
        std::memcpy(block + b.offset, b.value.data(), b.width);
    }
    *blockSize = needed;
    *progress = const_cast<CHAR16*>(configResp + text.size());
    return EFI_SUCCESS;
}

// Holds no alternative configurations: once both pointers pass, the answer is a null string and
// EFI_NOT_FOUND.
EFI_STATUS EFIAPI CHiiDatabase::GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL*, const CHAR16* configResp,
                                             const EFI_GUID*, const CHAR16*, const EFI_DEVICE_PATH_PROTOCOL*,
                                             const UINT16*, CHAR16** altCfgResp)
{
    if (configResp == nullptr || altCfgResp == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    *altCfgResp = nullptr;
    return EFI_NOT_FOUND;
}
