#include "tests/engine/fake_hii.h"

#include "byte_reader.h"
#include "efi_globals.h"
#include "tests/simulator/simulated_firmware.h"

#include <gtest/gtest.h>

#include <cstring>

CFakeHii* CFakeHii::gCurrent = nullptr;

namespace {

constexpr size_t LIST_HEADER_SIZE = 20;
constexpr size_t STRING_HEADER_FIXED = 46;
constexpr UINT8 SIBT_END = 0x00;
constexpr UINT8 SIBT_UCS2 = 0x14;
constexpr UINT8 SIBT_SKIP1 = 0x20;
constexpr UINT8 SIBT_SKIP2 = 0x21;
constexpr UINT16 NARROW = 8;
constexpr UINT16 WIDE = 16;
constexpr UINT16 GLYPH_HEIGHT = 19;

void ParseStringPackage(std::span<const uint8_t> package, CFakeHii::PACKAGE_LIST& list)
{
    CByteReader reader(package);
    UINT32 headerSize = 0;
    UINT32 blocksAt = 0;
    if (!reader.Skip(4) || !reader.ReadU32(headerSize) || !reader.ReadU32(blocksAt) || !reader.Seek(STRING_HEADER_FIXED)) {
        return;
    }
    size_t length = 0;
    if (!reader.MeasureAsciiString(64, length)) {
        return;
    }
    std::string language(reinterpret_cast<const char*>(package.data()) + STRING_HEADER_FIXED, length);
    list.languages.push_back(language);
    auto& strings = list.strings[language];
    EFI_STRING_ID id = 1;
    if (!reader.Seek(blocksAt)) {
        return;
    }
    for (;;) {
        UINT8 type = 0;
        if (!reader.ReadU8(type) || type == SIBT_END) {
            break;
        }
        if (type == SIBT_SKIP1) {
            UINT8 count = 0;
            (void)reader.ReadU8(count);
            id = EFI_STRING_ID(id + count);
        } else if (type == SIBT_SKIP2) {
            UINT16 count = 0;
            (void)reader.ReadU16(count);
            id = EFI_STRING_ID(id + count);
        } else if (type == SIBT_UCS2) {
            size_t chars = 0;
            if (!reader.MeasureUtf16String(0xFFFF, chars)) {
                break;
            }
            std::u16string text(chars, u'\0');
            std::memcpy(text.data(), reader.Rest().data(), chars * 2);
            (void)reader.Skip((chars + 1) * 2);
            strings[id++] = text;
        } else {
            break;
        }
    }
    if (id > list.nextId) {
        list.nextId = id;
    }
}

} // namespace

CFakeHii::CFakeHii()
{
    gCurrent = this;
    m_database.NewPackageList = NewPackageList;
    m_database.RemovePackageList = RemovePackageList;
    m_strings.GetString = GetString;
    m_strings.NewString = NewString;
    m_strings.SetString = SetString;
    m_strings.GetLanguages = GetLanguages;
    m_font.GetGlyph = GetGlyph;
    auto& protocols = CSimulatedFirmware::Current().Protocols();
    m_handles.push_back(protocols.Add(nullptr, EFI_HII_DATABASE_PROTOCOL_GUID, &m_database));
    m_handles.push_back(protocols.Add(nullptr, EFI_HII_STRING_PROTOCOL_GUID, &m_strings));
    m_handles.push_back(protocols.Add(nullptr, EFI_HII_FONT_PROTOCOL_GUID, &m_font));
    m_handles.push_back(protocols.Add(nullptr, EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &m_routing));
}

CFakeHii::~CFakeHii() { gCurrent = nullptr; }

CFakeHii::PACKAGE_LIST* CFakeHii::Find(EFI_HII_HANDLE handle)
{
    auto found = m_lists.find(handle);
    return found == m_lists.end() ? nullptr : found->second.get();
}

EFI_HII_HANDLE CFakeHii::AddPackageList(const std::vector<uint8_t>& bytes)
{
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(NewPackageList(&m_database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(bytes.data()),
                             nullptr, &handle),
              EFI_SUCCESS);
    return handle;
}

std::u16string CFakeHii::Text(EFI_HII_HANDLE handle, const std::string& language, EFI_STRING_ID id) const
{
    auto list = m_lists.find(handle);
    if (list == m_lists.end() || !list->second->strings.count(language)) {
        return u"";
    }
    const auto& strings = list->second->strings.at(language);
    return strings.count(id) ? strings.at(id) : u"";
}

EFI_STATUS EFIAPI CFakeHii::NewPackageList(const EFI_HII_DATABASE_PROTOCOL*, const EFI_HII_PACKAGE_LIST_HEADER* list,
                                           EFI_HANDLE, EFI_HII_HANDLE* handle)
{
    if (list == nullptr || handle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(list), list->PackageLength);
    auto parsed = std::make_unique<PACKAGE_LIST>();
    CByteReader reader(bytes);
    (void)reader.Seek(LIST_HEADER_SIZE);
    while (reader.Remaining() >= 4) {
        const size_t at = reader.Offset();
        UINT32 word = 0;
        (void)reader.ReadU32(word);
        const UINT32 length = word & 0xFFFFFF;
        const UINT8 type = UINT8(word >> 24);
        if (type == EFI_HII_PACKAGE_END || length < 4 || at + length > bytes.size()) {
            break;
        }
        if (type == EFI_HII_PACKAGE_STRINGS) {
            ParseStringPackage(bytes.subspan(at, length), *parsed);
        }
        (void)reader.Seek(at + length);
    }
    auto* key = reinterpret_cast<EFI_HII_HANDLE>(parsed.get());
    gCurrent->m_lists[key] = std::move(parsed);
    *handle = key;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CFakeHii::RemovePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle)
{
    return gCurrent->m_lists.erase(handle) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI CFakeHii::GetString(const EFI_HII_STRING_PROTOCOL*, const CHAR8* language, EFI_HII_HANDLE handle,
                                      EFI_STRING_ID id, CHAR16* string, UINTN* size, EFI_FONT_INFO**)
{
    PACKAGE_LIST* list = gCurrent->Find(handle);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (language == nullptr || size == nullptr || id == 0) {
        return EFI_INVALID_PARAMETER;
    }
    auto strings = list->strings.find(language);
    if (strings == list->strings.end()) {
        return EFI_INVALID_LANGUAGE;
    }
    auto text = strings->second.find(id);
    if (text == strings->second.end()) {
        return EFI_NOT_FOUND;
    }
    const UINTN needed = (text->second.size() + 1) * sizeof(CHAR16);
    if (*size < needed) {
        *size = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (string == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    std::memcpy(string, text->second.c_str(), needed);
    *size = needed;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CFakeHii::NewString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, EFI_STRING_ID* id,
                                      const CHAR8* language, const CHAR16*, const CHAR16* string,
                                      const EFI_FONT_INFO*)
{
    PACKAGE_LIST* list = gCurrent->Find(handle);
    if (list == nullptr || id == nullptr || language == nullptr || string == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!list->strings.count(language)) {
        return EFI_INVALID_LANGUAGE;
    }
    *id = list->nextId++;
    list->strings[language][*id] = string;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CFakeHii::SetString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                      const CHAR8* language, const CHAR16* string, const EFI_FONT_INFO*)
{
    PACKAGE_LIST* list = gCurrent->Find(handle);
    if (list == nullptr || language == nullptr || string == nullptr || id == 0 || id >= list->nextId) {
        return EFI_NOT_FOUND;
    }
    if (!list->strings.count(language)) {
        return EFI_INVALID_LANGUAGE;
    }
    list->strings[language][id] = string;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CFakeHii::GetLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, CHAR8* languages,
                                         UINTN* size)
{
    PACKAGE_LIST* list = gCurrent->Find(handle);
    if (list == nullptr) {
        return EFI_NOT_FOUND;
    }
    std::string joined;
    for (const std::string& language : list->languages) {
        joined += (joined.empty() ? "" : ";") + language;
    }
    if (size == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (*size < joined.size() + 1) {
        *size = joined.size() + 1;
        return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(languages, joined.c_str(), joined.size() + 1);
    *size = joined.size() + 1;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CFakeHii::GetGlyph(const EFI_HII_FONT_PROTOCOL*, CHAR16 character, const void*, void** blt,
                                     UINTN* baseline)
{
    if (blt == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (character == u'\x1') {
        return EFI_DEVICE_ERROR;
    }
    void* image = nullptr;
    void* pixels = nullptr;
    const UINT16 width = character >= 0x2E80 ? WIDE : NARROW;
    (void)gBS->AllocatePool(EfiBootServicesData, sizeof(EFI_IMAGE_OUTPUT), &image);
    (void)gBS->AllocatePool(EfiBootServicesData, size_t(width) * GLYPH_HEIGHT * 4, &pixels);
    auto* output = static_cast<EFI_IMAGE_OUTPUT*>(image);
    output->Width = width;
    output->Height = GLYPH_HEIGHT;
    output->Image = pixels;
    *blt = output;
    if (baseline != nullptr) {
        *baseline = 0;
    }
    return EFI_SUCCESS;
}
