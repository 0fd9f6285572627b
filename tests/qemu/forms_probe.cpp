// A driver that runs the engine's forms loader over the forms the real firmware's own drivers
// publish. It sits in the setup volume after the setup driver, connects every controller (so the
// network card's drivers publish theirs too), then takes each package list's first forms
// package through the engine's package check and form parse, and logs the counts. It also
// asks the setup driver's form browser for handles that carry no forms, which must be refused
// without the front end starting.
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/form_tables.h"
#include "engine/forms/ifr_package.h"
#include "image_main.h"
#include "tests/qemu/connect_everything.h"
#include "uefi/protocols/hii.h"

namespace {

constexpr UINT32 kPackageListHeaderSize = 20;
constexpr UINTN kMaxStringChars = 256;

EFI_HII_DATABASE_PROTOCOL* gDatabase = nullptr;
EFI_HII_STRING_PROTOCOL* gStrings = nullptr;

// Strings in English, as a parse asks for names of name/value questions and STRING defaults.
class CProbeParseHost : public CFormParseHost {
public:
    bool GetString(UINT64 hiiHandle, EFI_STRING_ID id, std::u16string& text) override
    {
        CHAR16 buffer[kMaxStringChars] = {};
        UINTN size = sizeof(buffer);
        if (gStrings == nullptr ||
            EFI_ERROR(gStrings->GetString(gStrings, "en-US", reinterpret_cast<EFI_HII_HANDLE>(hiiHandle), id, buffer,
                                          &size, nullptr))) {
            return false;
        }
        text.clear();
        for (UINTN i = 0; i < kMaxStringChars && buffer[i] != 0; ++i) {
            text.push_back(buffer[i]);
        }
        return true;
    }
};

std::vector<EFI_HII_HANDLE> PackageLists()
{
    std::vector<EFI_HII_HANDLE> handles;
    UINTN size = 0;
    if (gDatabase->ListPackageLists(gDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
        return handles;
    }
    handles.resize(size / sizeof(EFI_HII_HANDLE));
    if (EFI_ERROR(gDatabase->ListPackageLists(gDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles.data()))) {
        handles.clear();
    }
    return handles;
}

// The list's first forms package; empty when it has none.
std::vector<UINT8> FirstFormsPackage(EFI_HII_HANDLE handle)
{
    UINTN size = 0;
    std::vector<UINT8> list;
    if (gDatabase->ExportPackageLists(gDatabase, handle, &size, nullptr) != EFI_BUFFER_TOO_SMALL) {
        return {};
    }
    list.resize(size);
    if (EFI_ERROR(gDatabase->ExportPackageLists(gDatabase, handle, &size,
                                                reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data())))) {
        return {};
    }
    for (size_t at = kPackageListHeaderSize; at + IFR_PACKAGE_HEADER_SIZE <= size;) {
        const UINT32 header =
            UINT32(list[at]) | UINT32(list[at + 1]) << 8 | UINT32(list[at + 2]) << 16 | UINT32(list[at + 3]) << 24;
        const size_t length = header & 0x00FFFFFF;
        const UINT8 type = UINT8(header >> 24);
        if (type == EFI_HII_PACKAGE_END || length < IFR_PACKAGE_HEADER_SIZE || length > size - at) {
            break;
        }
        if (type == EFI_HII_PACKAGE_FORMS) {
            return std::vector<UINT8>(list.begin() + at, list.begin() + at + length);
        }
        at += length;
    }
    return {};
}

// One line per formset: the first field of its GUID and the status of its parse.
void LogFormset(const std::vector<UINT8>& package, EFI_STATUS status)
{
    constexpr size_t kGuidAt = IFR_PACKAGE_HEADER_SIZE + sizeof(IFR_OP_HEADER);
    UINT32 first = 0;
    for (size_t i = 0; i < sizeof(first) && kGuidAt + i < package.size(); ++i) {
        first |= UINT32(package[kGuidAt + i]) << (8 * i);
    }
    DebugConsoleLineHex("forms probe: formset ", first);
    DebugConsoleLineHex("forms probe: parse status ", status);
}

void LoadTheFirmwareForms()
{
    UINTN lists = 0;
    UINTN withForms = 0;
    UINTN accepted = 0;
    UINTN parsed = 0;
    UINTN otherClass = 0;
    CFormTables tables;
    CProbeParseHost host;
    std::vector<std::vector<UINT8>> packages; // the control records point into them
    for (EFI_HII_HANDLE handle : PackageLists()) {
        ++lists;
        std::vector<UINT8> package = FirstFormsPackage(handle);
        if (package.empty()) {
            continue;
        }
        ++withForms;
        if (EFI_ERROR(ValidateFormsPackage(package))) {
            continue;
        }
        ++accepted;
        packages.push_back(std::move(package));
        FORMSET_PARSE_INPUT input;
        input.Package = packages.back();
        input.HiiHandle = reinterpret_cast<UINT64>(handle);
        const EFI_STATUS status = ParseFormControls(tables, host, input);
        parsed += status == EFI_SUCCESS;
        otherClass += status == EFI_ABORTED; // a formset of a class that setup does not list
        LogFormset(packages.back(), status);
    }
    ResolveRefDestinations(tables);
    DebugConsoleLineHex("forms probe: package lists ", lists);
    DebugConsoleLineHex("forms probe: forms packages ", withForms);
    DebugConsoleLineHex("forms probe: accepted ", accepted);
    DebugConsoleLineHex("forms probe: parsed ", parsed);
    DebugConsoleLineHex("forms probe: other class ", otherClass);
    DebugConsoleLineHex("forms probe: pages ", tables.PageCount());
    DebugConsoleLineHex("forms probe: variables ", tables.VariableCount());
}

// SendForm of the setup driver for a list without forms, and for no list.
void AskTheFormBrowser(const std::vector<EFI_HII_HANDLE>& withoutForms)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("forms probe: no form browser");
        return;
    }
    auto* browser = static_cast<EFI_FORM_BROWSER2_PROTOCOL*>(interface);
    std::vector<EFI_HII_HANDLE> handles = withoutForms;
    const EFI_STATUS none = browser->SendForm(browser, nullptr, 0, nullptr, 0, nullptr, nullptr);
    DebugConsoleLineHex("forms probe: send form without handles ", none);
    if (!handles.empty()) {
        const EFI_STATUS status =
            browser->SendForm(browser, handles.data(), handles.size(), nullptr, 0, nullptr, nullptr);
        DebugConsoleLineHex("forms probe: send form without forms ", status);
    }
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("forms probe: no HII database");
        DebugConsoleLine("forms probe: done");
        return EFI_SUCCESS;
    }
    gDatabase = static_cast<EFI_HII_DATABASE_PROTOCOL*>(interface);
    if (!EFI_ERROR(gBS->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &interface))) {
        gStrings = static_cast<EFI_HII_STRING_PROTOCOL*>(interface);
    }
    ConnectEverything();
    LoadTheFirmwareForms();
    std::vector<EFI_HII_HANDLE> withoutForms;
    for (EFI_HII_HANDLE handle : PackageLists()) {
        if (FirstFormsPackage(handle).empty()) {
            withoutForms.push_back(handle);
        }
    }
    AskTheFormBrowser(withoutForms);
    DebugConsoleLine("forms probe: done");
    return EFI_SUCCESS;
}
