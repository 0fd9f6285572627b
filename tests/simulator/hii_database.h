// HII on the simulated firmware: the package-list database with its notifications, strings
// parsed from real string packages, config routing to the drivers' config-access protocols,
// and a font that answers glyph queries.
#pragma once

#include "uefi.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/hii.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A string package as the string protocol sees it.
struct SIM_STRING_TABLE {
    std::string language;
    EFI_STRING_ID languageName = 0;
    std::array<CHAR16, 16> languageWindow{};
    std::map<EFI_STRING_ID, std::u16string> strings;
};

// nullopt for a package that breaks the format (lengths, unknown blocks, missing end).
[[nodiscard]] std::optional<SIM_STRING_TABLE> SimParseStringPackage(std::span<const uint8_t> package);
[[nodiscard]] std::vector<uint8_t> SimBuildStringPackage(const SIM_STRING_TABLE& table);

struct SIM_PACKAGE {
    UINT8 type = 0;
    std::vector<uint8_t> bytes; // the whole package, header included
    std::optional<SIM_STRING_TABLE> strings;
};

struct SIM_PACKAGE_LIST {
    EFI_GUID guid{};
    EFI_HANDLE driverHandle = nullptr;
    std::vector<SIM_PACKAGE> packages; // without the end package
};

class CHiiDatabase {
public:
    CHiiDatabase();
    ~CHiiDatabase();
    CHiiDatabase(const CHiiDatabase&) = delete;
    CHiiDatabase& operator=(const CHiiDatabase&) = delete;

    // Installs database, string, config routing and font protocols on one handle.
    void Install();
    [[nodiscard]] EFI_HANDLE Handle() const { return m_handle; }
    [[nodiscard]] EFI_HII_DATABASE_PROTOCOL* Database() { return &m_database; }
    [[nodiscard]] EFI_HII_STRING_PROTOCOL* Strings() { return &m_strings; }
    [[nodiscard]] EFI_HII_CONFIG_ROUTING_PROTOCOL* ConfigRouting() { return &m_routing; }
    [[nodiscard]] EFI_HII_FONT_PROTOCOL* Font() { return &m_font; }

    [[nodiscard]] std::vector<EFI_HII_HANDLE> Handles() const;
    [[nodiscard]] const SIM_PACKAGE_LIST* ListOf(EFI_HII_HANDLE handle) const;
    [[nodiscard]] std::optional<std::u16string> StringOf(EFI_HII_HANDLE handle, std::string_view language,
                                                         EFI_STRING_ID id) const;
    // Requests routed to drivers, for tests of what the engine asked.
    [[nodiscard]] const std::vector<std::u16string>& RoutedRequests() const { return m_routed; }

private:
    struct NOTIFY {
        UINT8 packageType;
        EFI_GUID packageGuid;
        EFI_HII_DATABASE_NOTIFY function;
        EFI_HII_DATABASE_NOTIFY_TYPE types;
    };

    static CHiiDatabase& Self();
    SIM_PACKAGE_LIST* Find(EFI_HII_HANDLE handle) const;
    void Notify(const SIM_PACKAGE& package, EFI_HII_HANDLE handle, EFI_HII_DATABASE_NOTIFY_TYPE type);
    std::vector<uint8_t> Export(const SIM_PACKAGE_LIST& list);
    EFI_HANDLE DriverForPath(std::span<const uint8_t> path) const;
    EFI_STATUS Route(const CHAR16* request, CHAR16** progress, CHAR16** results, bool extract);
    EFI_STATUS ExportAll(CHAR16** results);

    static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* self,
                                            const EFI_HII_PACKAGE_LIST_HEADER* packageList, EFI_HANDLE driverHandle,
                                            EFI_HII_HANDLE* handle);
    static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle);
    static EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle,
                                               const EFI_HII_PACKAGE_LIST_HEADER* packageList);
    static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL* self, UINT8 packageType,
                                              const EFI_GUID* packageGuid, UINTN* handleBufferLength,
                                              EFI_HII_HANDLE* handles);
    static EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HII_HANDLE handle,
                                                UINTN* bufferSize, EFI_HII_PACKAGE_LIST_HEADER* buffer);
    static EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL* self, UINT8 packageType,
                                                   const EFI_GUID* packageGuid, EFI_HII_DATABASE_NOTIFY notify,
                                                   EFI_HII_DATABASE_NOTIFY_TYPE notifyType, EFI_HANDLE* notifyHandle);
    static EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL* self, EFI_HANDLE notifyHandle);
    static EFI_STATUS EFIAPI FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL* self, UINT16* length,
                                                 EFI_GUID* buffer);
    static EFI_STATUS EFIAPI GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL* self, const EFI_GUID* keyGuid,
                                               UINT16* length, void* layout);
    static EFI_STATUS EFIAPI SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL* self, const EFI_GUID* keyGuid);
    static EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL* self,
                                                  EFI_HII_HANDLE packageListHandle, EFI_HANDLE* driverHandle);

    static EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                       EFI_STRING_ID* stringId, const CHAR8* language, const CHAR16* languageName,
                                       const CHAR16* string, const EFI_FONT_INFO* fontInfo);
    static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* self, const CHAR8* language,
                                       EFI_HII_HANDLE packageList, EFI_STRING_ID stringId, CHAR16* string,
                                       UINTN* stringSize, EFI_FONT_INFO** fontInfo);
    static EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                       EFI_STRING_ID stringId, const CHAR8* language, const CHAR16* string,
                                       const EFI_FONT_INFO* fontInfo);
    static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                          CHAR8* languages, UINTN* languagesSize);
    static EFI_STATUS EFIAPI GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL* self, EFI_HII_HANDLE packageList,
                                                   const CHAR8* primaryLanguage, CHAR8* secondaryLanguages,
                                                   UINTN* secondaryLanguagesSize);

    static EFI_STATUS EFIAPI ExtractConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* request,
                                           CHAR16** progress, CHAR16** results);
    static EFI_STATUS EFIAPI ExportConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, CHAR16** results);
    static EFI_STATUS EFIAPI RouteConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configuration,
                                         CHAR16** progress);
    static EFI_STATUS EFIAPI BlockToConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configRequest,
                                           const UINT8* block, UINTN blockSize, CHAR16** config, CHAR16** progress);
    static EFI_STATUS EFIAPI ConfigToBlock(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configResp,
                                           UINT8* block, UINTN* blockSize, CHAR16** progress);
    static EFI_STATUS EFIAPI GetAltConfig(const EFI_HII_CONFIG_ROUTING_PROTOCOL* self, const CHAR16* configResp,
                                          const EFI_GUID* guid, const CHAR16* name,
                                          const EFI_DEVICE_PATH_PROTOCOL* devicePath, const UINT16* altCfgId,
                                          CHAR16** altCfgResp);

    static EFI_STATUS EFIAPI StringToImage(const EFI_HII_FONT_PROTOCOL* self, UINT32 flags, const CHAR16* string,
                                           const void* stringInfo, void** blt, UINTN bltX, UINTN bltY, void** rowInfo,
                                           UINTN* rowInfoSize, UINTN* columnInfo);
    static EFI_STATUS EFIAPI StringIdToImage(const EFI_HII_FONT_PROTOCOL* self, UINT32 flags,
                                             EFI_HII_HANDLE packageList, EFI_STRING_ID stringId, const CHAR8* language,
                                             const void* stringInfo, void** blt, UINTN bltX, UINTN bltY, void** rowInfo,
                                             UINTN* rowInfoSize, UINTN* columnInfo);
    static EFI_STATUS EFIAPI GetGlyph(const EFI_HII_FONT_PROTOCOL* self, CHAR16 character, const void* stringInfo,
                                      void** blt, UINTN* baseline);
    static EFI_STATUS EFIAPI GetFontInfo(const EFI_HII_FONT_PROTOCOL* self, EFI_HANDLE* fontHandle,
                                         const void* stringInfoIn, void** stringInfoOut, const CHAR16* string);

    EFI_HII_DATABASE_PROTOCOL m_database{};
    EFI_HII_STRING_PROTOCOL m_strings{};
    EFI_HII_CONFIG_ROUTING_PROTOCOL m_routing{};
    EFI_HII_FONT_PROTOCOL m_font{};
    EFI_HANDLE m_handle = nullptr;
    std::vector<std::unique_ptr<SIM_PACKAGE_LIST>> m_lists;
    std::vector<std::unique_ptr<NOTIFY>> m_notifies;
    std::vector<std::u16string> m_routed;
};

// Builds package lists for tests: strings per language (ids from 1), forms and other packages.
class CPackageListBuilder {
public:
    explicit CPackageListBuilder(const EFI_GUID& guid) : m_guid(guid) {}
    CPackageListBuilder& Strings(std::string language, std::vector<std::u16string> strings);
    CPackageListBuilder& Package(UINT8 type, std::span<const uint8_t> body);
    [[nodiscard]] std::vector<uint8_t> Build() const;

private:
    EFI_GUID m_guid;
    std::vector<std::vector<uint8_t>> m_packages;
};

// Config-string helpers: "GUID=...&NAME=...&PATH=..." as the routing protocol reads it.
[[nodiscard]] std::u16string SimConfigHeader(const EFI_GUID& guid, std::u16string_view name,
                                             std::span<const uint8_t> devicePath);
[[nodiscard]] std::vector<uint8_t> SimHiiPackageHeader(UINT8 type, size_t totalLength);
