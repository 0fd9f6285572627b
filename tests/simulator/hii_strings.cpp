// String packages and the string protocol of the simulated HII.
#include "tests/simulator/hii_database.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr UINT8 SIBT_STRING_SCSU = 0x10;
constexpr UINT8 SIBT_STRING_SCSU_FONT = 0x11;
constexpr UINT8 SIBT_STRINGS_SCSU = 0x12;
constexpr UINT8 SIBT_STRINGS_SCSU_FONT = 0x13;
constexpr UINT8 SIBT_STRING_UCS2_FONT = 0x15;
constexpr UINT8 SIBT_STRINGS_UCS2 = 0x16;
constexpr UINT8 SIBT_STRINGS_UCS2_FONT = 0x17;
constexpr UINT8 SIBT_DUPLICATE = EFI_HII_SIBT_DUPLICATE;
constexpr UINT8 SIBT_EXT1 = 0x30;
constexpr UINT8 SIBT_EXT2 = 0x31;
constexpr UINT8 SIBT_EXT4 = 0x32;
constexpr size_t SKIP1_LIMIT = 0xFF;
constexpr size_t SKIP2_LIMIT = 0xFFFF;

// Bounds-checked little-endian reads over the package bytes.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool U8(UINT8& v) { return Read(&v, 1); }
    bool U16(UINT16& v) { return Read(&v, 2); }
    bool U32(UINT32& v) { return Read(&v, 4); }
    bool Skip(size_t n)
    {
        if (n > m_bytes.size() - m_at) {
            return false;
        }
        m_at += n;
        return true;
    }
    bool Ucs2(std::u16string& out)
    {
        out.clear();
        for (;;) {
            UINT16 c = 0;
            if (!U16(c)) {
                return false;
            }
            if (c == 0) {
                return true;
            }
            out.push_back(static_cast<char16_t>(c));
        }
    }
    bool Scsu(std::u16string& out)
    {
        out.clear();
        for (;;) {
            UINT8 c = 0;
            if (!U8(c)) {
                return false;
            }
            if (c == 0) {
                return true;
            }
            out.push_back(static_cast<char16_t>(c));
        }
    }
    size_t At() const { return m_at; }
    void Seek(size_t at) { m_at = std::min(at, m_bytes.size()); }

private:
    bool Read(void* v, size_t n)
    {
        if (n > m_bytes.size() - m_at) {
            return false;
        }
        std::memcpy(v, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

bool ParseBlocks(CReader& r, SIM_STRING_TABLE& table)
{
    EFI_STRING_ID next = 1;
    std::u16string text;
    auto add = [&](std::u16string s) { table.strings[next++] = std::move(s); };
    for (;;) {
        UINT8 type = 0;
        if (!r.U8(type)) {
            return false;
        }
        UINT8 font = 0;
        UINT16 count = 0;
        switch (type) {
        case EFI_HII_SIBT_END:
            return true;
        case EFI_HII_SIBT_STRING_UCS2:
            if (!r.Ucs2(text)) {
                return false;
            }
            add(text);
            break;
        case SIBT_STRING_UCS2_FONT:
            if (!r.U8(font) || !r.Ucs2(text)) {
                return false;
            }
            add(text);
            break;
        case SIBT_STRINGS_UCS2:
        case SIBT_STRINGS_UCS2_FONT:
            if ((type == SIBT_STRINGS_UCS2_FONT && !r.U8(font)) || !r.U16(count)) {
                return false;
            }
            for (UINT16 i = 0; i < count; ++i) {
                if (!r.Ucs2(text)) {
                    return false;
                }
                add(text);
            }
            break;
        case SIBT_STRING_SCSU:
        case SIBT_STRING_SCSU_FONT:
            if ((type == SIBT_STRING_SCSU_FONT && !r.U8(font)) || !r.Scsu(text)) {
                return false;
            }
            add(text);
            break;
        case SIBT_STRINGS_SCSU:
        case SIBT_STRINGS_SCSU_FONT:
            if ((type == SIBT_STRINGS_SCSU_FONT && !r.U8(font)) || !r.U16(count)) {
                return false;
            }
            for (UINT16 i = 0; i < count; ++i) {
                if (!r.Scsu(text)) {
                    return false;
                }
                add(text);
            }
            break;
        case SIBT_DUPLICATE: {
            UINT16 original = 0;
            if (!r.U16(original)) {
                return false;
            }
            auto it = table.strings.find(original);
            add(it == table.strings.end() ? std::u16string() : it->second);
            break;
        }
        case EFI_HII_SIBT_SKIP1: {
            UINT8 skip = 0;
            if (!r.U8(skip)) {
                return false;
            }
            next = static_cast<EFI_STRING_ID>(next + skip);
            break;
        }
        case EFI_HII_SIBT_SKIP2: {
            UINT16 skip = 0;
            if (!r.U16(skip)) {
                return false;
            }
            next = static_cast<EFI_STRING_ID>(next + skip);
            break;
        }
        case SIBT_EXT1:
        case SIBT_EXT2:
        case SIBT_EXT4: {
            // Font and other extended blocks carry no string: step over them by their length.
            const size_t start = r.At() - 1;
            UINT8 extType = 0;
            UINT32 length = 0;
            UINT8 length8 = 0;
            UINT16 length16 = 0;
            bool ok = r.U8(extType);
            if (type == SIBT_EXT1) {
                ok = ok && r.U8(length8);
                length = length8;
            } else if (type == SIBT_EXT2) {
                ok = ok && r.U16(length16);
                length = length16;
            } else {
                ok = ok && r.U32(length);
            }
            if (!ok || length < r.At() - start) {
                return false;
            }
            r.Seek(start);
            if (!r.Skip(length)) {
                return false;
            }
            break;
        }
        default:
            return false;
        }
    }
}

void PutU16(std::vector<uint8_t>& out, UINT16 v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

bool SameLanguage(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

std::optional<std::u16string> ReadText(const CHAR16* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::u16string(text);
}

} // namespace

std::vector<uint8_t> SimHiiPackageHeader(UINT8 type, size_t totalLength)
{
    return {static_cast<uint8_t>(totalLength), static_cast<uint8_t>(totalLength >> 8),
            static_cast<uint8_t>(totalLength >> 16), type};
}

std::optional<SIM_STRING_TABLE> SimParseStringPackage(std::span<const uint8_t> package)
{
    if (package.size() < sizeof(EFI_HII_STRING_PACKAGE_HDR)) {
        return std::nullopt;
    }
    EFI_HII_STRING_PACKAGE_HDR header;
    std::memcpy(&header, package.data(), sizeof(header));
    if (HiiPackageLength(header.Header) != package.size() || header.HdrSize < sizeof(header) ||
        header.HdrSize > package.size() || header.StringInfoOffset < header.HdrSize ||
        header.StringInfoOffset > package.size()) {
        return std::nullopt;
    }
    SIM_STRING_TABLE table;
    table.languageName = header.LanguageName;
    std::memcpy(table.languageWindow.data(), header.LanguageWindow, sizeof(header.LanguageWindow));
    for (size_t i = sizeof(header); i < header.HdrSize && package[i] != 0; ++i) {
        table.language.push_back(static_cast<char>(package[i]));
    }
    CReader blocks(package.subspan(header.StringInfoOffset));
    if (!ParseBlocks(blocks, table)) {
        return std::nullopt;
    }
    return table;
}

std::vector<uint8_t> SimBuildStringPackage(const SIM_STRING_TABLE& table)
{
    EFI_HII_STRING_PACKAGE_HDR header{};
    header.HdrSize = static_cast<UINT32>(sizeof(header) + table.language.size() + 1);
    header.StringInfoOffset = header.HdrSize;
    std::memcpy(header.LanguageWindow, table.languageWindow.data(), sizeof(header.LanguageWindow));
    header.LanguageName = table.languageName;
    std::vector<uint8_t> out(sizeof(header));
    out.insert(out.end(), table.language.begin(), table.language.end());
    out.push_back(0);
    EFI_STRING_ID next = 1;
    for (const auto& [id, text] : table.strings) {
        size_t gap = id - next;
        while (gap > 0) {
            const size_t step = std::min(gap, SKIP2_LIMIT);
            if (step <= SKIP1_LIMIT) {
                out.push_back(EFI_HII_SIBT_SKIP1);
                out.push_back(static_cast<uint8_t>(step));
            } else {
                out.push_back(EFI_HII_SIBT_SKIP2);
                PutU16(out, static_cast<UINT16>(step));
            }
            gap -= step;
        }
        out.push_back(EFI_HII_SIBT_STRING_UCS2);
        for (char16_t c : text) {
            PutU16(out, c);
        }
        PutU16(out, 0);
        next = static_cast<EFI_STRING_ID>(id + 1);
    }
    out.push_back(EFI_HII_SIBT_END);
    const std::vector<uint8_t> packageHeader = SimHiiPackageHeader(EFI_HII_PACKAGE_STRINGS, out.size());
    std::memcpy(header.Header.LengthAndType, packageHeader.data(), packageHeader.size());
    std::memcpy(out.data(), &header, sizeof(header));
    return out;
}

CPackageListBuilder& CPackageListBuilder::Strings(std::string language, std::vector<std::u16string> strings)
{
    SIM_STRING_TABLE table;
    table.language = std::move(language);
    EFI_STRING_ID id = 1;
    for (std::u16string& s : strings) {
        table.strings[id++] = std::move(s);
    }
    m_packages.push_back(SimBuildStringPackage(table));
    return *this;
}

CPackageListBuilder& CPackageListBuilder::Package(UINT8 type, std::span<const uint8_t> body)
{
    std::vector<uint8_t> package = SimHiiPackageHeader(type, sizeof(EFI_HII_PACKAGE_HEADER) + body.size());
    package.insert(package.end(), body.begin(), body.end());
    m_packages.push_back(std::move(package));
    return *this;
}

std::vector<uint8_t> CPackageListBuilder::Build() const
{
    std::vector<uint8_t> out(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
    for (const std::vector<uint8_t>& package : m_packages) {
        out.insert(out.end(), package.begin(), package.end());
    }
    const std::vector<uint8_t> end = SimHiiPackageHeader(EFI_HII_PACKAGE_END, sizeof(EFI_HII_PACKAGE_HEADER));
    out.insert(out.end(), end.begin(), end.end());
    EFI_HII_PACKAGE_LIST_HEADER header{m_guid, static_cast<UINT32>(out.size())};
    std::memcpy(out.data(), &header, sizeof(header));
    return out;
}

std::optional<std::u16string> CHiiDatabase::StringOf(EFI_HII_HANDLE handle, std::string_view language,
                                                     EFI_STRING_ID id) const
{
    const SIM_PACKAGE_LIST* list = Find(handle);
    if (list == nullptr) {
        return std::nullopt;
    }
    for (const SIM_PACKAGE& p : list->packages) {
        if (p.strings && SameLanguage(p.strings->language, language)) {
            auto it = p.strings->strings.find(id);
            if (it != p.strings->strings.end()) {
                return it->second;
            }
        }
    }
    return std::nullopt;
}

EFI_STATUS EFIAPI CHiiDatabase::NewString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE packageList,
                                          EFI_STRING_ID* stringId, const CHAR8* language, const CHAR16* languageName,
                                          const CHAR16* string, const EFI_FONT_INFO*)
{
    if (!Fw().CheckTpl("NewString", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (stringId == nullptr || language == nullptr || string == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_PACKAGE_LIST* list = Self().Find(packageList);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    EFI_STRING_ID last = 0;
    bool haveLanguage = false;
    for (const SIM_PACKAGE& p : list->packages) {
        if (p.strings) {
            if (!p.strings->strings.empty()) {
                last = std::max(last, p.strings->strings.rbegin()->first);
            }
            haveLanguage = haveLanguage || SameLanguage(p.strings->language, language);
        }
    }
    if (!haveLanguage) {
        SIM_PACKAGE fresh;
        fresh.type = EFI_HII_PACKAGE_STRINGS;
        fresh.strings = SIM_STRING_TABLE{};
        fresh.strings->language = language;
        if (languageName != nullptr) {
            fresh.strings->languageName = ++last;
            fresh.strings->strings[last] = languageName;
        }
        list->packages.push_back(std::move(fresh));
    }
    const EFI_STRING_ID id = ++last;
    // Every language gets the new id, so that ids stay aligned across languages.
    for (SIM_PACKAGE& p : list->packages) {
        if (p.strings) {
            p.strings->strings[id] = string;
            p.bytes = SimBuildStringPackage(*p.strings);
        }
    }
    *stringId = id;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::GetString(const EFI_HII_STRING_PROTOCOL*, const CHAR8* language,
                                          EFI_HII_HANDLE packageList, EFI_STRING_ID stringId, CHAR16* string,
                                          UINTN* stringSize, EFI_FONT_INFO** fontInfo)
{
    if (!Fw().CheckTpl("GetString", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (language == nullptr || stringId == 0 || stringSize == nullptr || (string == nullptr && *stringSize != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_PACKAGE_LIST* list = Self().Find(packageList);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (fontInfo != nullptr) {
        *fontInfo = nullptr;
    }
    bool haveLanguage = false;
    for (const SIM_PACKAGE& p : list->packages) {
        if (!p.strings || !SameLanguage(p.strings->language, language)) {
            continue;
        }
        haveLanguage = true;
        auto it = p.strings->strings.find(stringId);
        if (it == p.strings->strings.end()) {
            continue;
        }
        const UINTN needed = (it->second.size() + 1) * sizeof(CHAR16);
        if (*stringSize < needed) {
            *stringSize = needed;
            return EFI_BUFFER_TOO_SMALL;
        }
        std::memcpy(string, it->second.c_str(), needed);
        *stringSize = needed;
        return EFI_SUCCESS;
    }
    return haveLanguage ? EFI_NOT_FOUND : EFI_INVALID_LANGUAGE;
}

EFI_STATUS EFIAPI CHiiDatabase::SetString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE packageList,
                                          EFI_STRING_ID stringId, const CHAR8* language, const CHAR16* string,
                                          const EFI_FONT_INFO*)
{
    if (!Fw().CheckTpl("SetString", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    std::optional<std::u16string> text = ReadText(string);
    if (language == nullptr || !text || stringId == 0) {
        return EFI_INVALID_PARAMETER;
    }
    SIM_PACKAGE_LIST* list = Self().Find(packageList);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    for (SIM_PACKAGE& p : list->packages) {
        if (p.strings && SameLanguage(p.strings->language, language) && p.strings->strings.count(stringId) != 0) {
            p.strings->strings[stringId] = *text;
            p.bytes = SimBuildStringPackage(*p.strings);
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI CHiiDatabase::GetLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE packageList,
                                             CHAR8* languages, UINTN* languagesSize)
{
    if (!Fw().CheckTpl("GetLanguages", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (languagesSize == nullptr || (languages == nullptr && *languagesSize != 0)) {
        return EFI_INVALID_PARAMETER;
    }
    const SIM_PACKAGE_LIST* list = Self().Find(packageList);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    std::string joined;
    for (const SIM_PACKAGE& p : list->packages) {
        if (p.strings) {
            joined += (joined.empty() ? "" : ";") + p.strings->language;
        }
    }
    const UINTN needed = joined.size() + 1;
    if (*languagesSize < needed) {
        *languagesSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(languages, joined.c_str(), needed);
    *languagesSize = needed;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CHiiDatabase::GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE packageList,
                                                      const CHAR8* primaryLanguage, CHAR8*, UINTN* size)
{
    if (primaryLanguage == nullptr || size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    return Self().Find(packageList) == nullptr ? EFI_NOT_FOUND : EFI_INVALID_LANGUAGE;
}
