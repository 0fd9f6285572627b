// Formset loading: every forms package that the platform's drivers published in the HII
// database is checked, copied and parsed into the engine's tables, behind the variables of the
// setup data (which fix the low engine variable indexes), and the tables are handed to the
// rest of the engine through the setup-data slots.
#pragma once

#include <span>
#include <vector>

#include "engine/forms/conditions.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/form_tables.h"
#include "engine/variables/variable_cache.h"
#include "uefi.h"

// One kept package list.
struct FORMSET_ENTRY {
    std::vector<UINT8> Package; // the copy of its first forms package, checked
    EFI_HII_HANDLE HiiHandle = nullptr;
    UINT16 Class = 0;
    UINT16 SubClass = 0;
    bool Done = false;
};

inline constexpr EFI_GUID DYNAMIC_PAGE_COUNT_GUID = {
    0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}};
inline constexpr CHAR16 DYNAMIC_PAGE_COUNT_NAME[] = u"DynamicPageCount";
constexpr UINT32 DYNAMIC_PAGE_COUNT_ATTRIBUTES = 2; // boot-service access, not stored in NVRAM

extern UINT64 gDynamicPageCount;

// The copy of a package list's first forms package when it passes the check and begins with
// FORM_SET; empty otherwise. listSize receives the exported list's size.
std::vector<UINT8> ExportFormsPackage(EFI_HII_HANDLE handle, UINTN* listSize);

// Parses every published formset (or, during SendForm, those of its handle list).
[[nodiscard]] EFI_STATUS ParseAllFormsets();
// After a re-parse while setup runs: the variables it added are read from storage into the
// working cache, and the defaults caches and the values of the start take copies of them, so
// that the first edit of one of their questions keeps the other values.
void ReadNewVariableEntries();
// Whether the tables already hold, for each of these package lists, the forms the database
// holds now: the same checked copy, byte for byte, or none for a list without usable forms.
// A driver that rebuilds its forms with the same content then costs no parse.
bool FormsetsMatchDatabase(std::span<const EFI_HII_HANDLE> handles);

// The parsed tables and formsets; NULL before the first parse.
CFormTables* GetFormTables();
std::vector<FORMSET_ENTRY>* GetFormsetEntries();

// Question values and strings as the engine holds them: the working cache and HII.
class CEngineValueSource : public CQuestionValueSource, public CFormParseHost {
public:
    EFI_STATUS ReadValue(UINT32 variableIndex, UINTN offset, UINTN size, void* buffer) override;
    EFI_STATUS WriteValue(UINT32 variableIndex, UINTN offset, UINTN size, const void* buffer) override;
    bool GetString(UINT64 hiiHandle, EFI_STRING_ID id, std::u16string& text) override;
    // Through the HII database's driver handle and the device-path-to-text protocol.
    bool GetDriverDevicePathText(UINT64 hiiHandle, std::u16string& text) override;
    // The formsets that the setup data holds pages of.
    bool IsSetupDataFormset(const EFI_GUID& guid) override;
    // Through the platform's Unicode collation 2 protocol; its locate status when it is absent.
    EFI_STATUS ToLower(std::u16string& text) override;
    EFI_STATUS ToUpper(std::u16string& text) override;
    EFI_STATUS MetaiMatch(const std::u16string& text, const std::u16string& pattern, bool& matched) override;
};

// Grows (or shrinks) a cache of count entries to newCount, keeping its entries; a failed
// allocation keeps the old array and count.
[[nodiscard]] EFI_STATUS ResizeCache(VARIABLE_CACHE_ENTRY** cache, UINT32* count, UINT32 newCount);
