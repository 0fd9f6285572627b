// The HII database, string, font and config-routing protocols for the engine's tests, as far
// as start-up and the string layer use them: package lists with string packages, strings by id
// and exact language, the language list of a package list, and narrow and wide glyph widths.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CFakeHii {
public:
    CFakeHii();  // installs the four protocols into the current simulated firmware
    ~CFakeHii();
    CFakeHii(const CFakeHii&) = delete;
    CFakeHii& operator=(const CFakeHii&) = delete;

    // A package list added directly, as another driver would add it.
    EFI_HII_HANDLE AddPackageList(const std::vector<uint8_t>& packageList);
    [[nodiscard]] size_t PackageListCount() const { return m_lists.size(); }
    [[nodiscard]] std::u16string Text(EFI_HII_HANDLE handle, const std::string& language, EFI_STRING_ID id) const;

    struct PACKAGE_LIST {
        std::vector<std::string> languages;
        std::map<std::string, std::map<EFI_STRING_ID, std::u16string>> strings;
        EFI_STRING_ID nextId = 1;
    };

private:
    static CFakeHii* gCurrent;
    static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL*, const EFI_HII_PACKAGE_LIST_HEADER* list,
                                            EFI_HANDLE, EFI_HII_HANDLE* handle);
    static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE handle);
    static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL*, const CHAR8* language, EFI_HII_HANDLE handle,
                                       EFI_STRING_ID id, CHAR16* string, UINTN* size, EFI_FONT_INFO**);
    static EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, EFI_STRING_ID* id,
                                       const CHAR8* language, const CHAR16*, const CHAR16* string,
                                       const EFI_FONT_INFO*);
    static EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                       const CHAR8* language, const CHAR16* string, const EFI_FONT_INFO*);
    static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE handle, CHAR8* languages,
                                          UINTN* size);
    static EFI_STATUS EFIAPI GetGlyph(const EFI_HII_FONT_PROTOCOL*, CHAR16 character, const void*, void** blt,
                                      UINTN* baseline);

    PACKAGE_LIST* Find(EFI_HII_HANDLE handle);

    std::map<EFI_HII_HANDLE, std::unique_ptr<PACKAGE_LIST>> m_lists;
    EFI_HII_DATABASE_PROTOCOL m_database{};
    EFI_HII_STRING_PROTOCOL m_strings{};
    EFI_HII_FONT_PROTOCOL m_font{};
    EFI_HII_CONFIG_ROUTING_PROTOCOL m_routing{};
    std::vector<EFI_HANDLE> m_handles;
};
