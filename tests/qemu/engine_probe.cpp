// A driver that looks at what the setup driver left behind. It sits in the setup volume after
// the setup driver's file, so the dispatcher starts it next, and it logs which of the engine's
// protocols can be located, how many form browsers there are and whether the engine's string
// package list is in the HII database with its first string.
#include "debug_console.h"
#include "efi_globals.h"
#include "image_main.h"
#include "uefi/protocols/hii.h"
#include "vendor/post_control.h"
#include "vendor/post_redraw.h"
#include "vendor/post_services.h"

#include <cstring>

namespace {

// The package list of the setup driver's string packages.
constexpr EFI_GUID ENGINE_PACKAGE_LIST_GUID = {
    0x56C5BCBA, 0x8243, 0x4396, {0x8E, 0xDE, 0xB4, 0xC0, 0xEC, 0xA8, 0x81, 0xA0}};
constexpr EFI_STRING_ID LANGUAGE_NAME_STRING = 1;
constexpr UINTN MAX_PACKAGE_LISTS = 64;
constexpr UINTN MAX_NAME_CHARS = 64;

void LogLocated(const char* line, const EFI_GUID& guid)
{
    void* interface = nullptr;
    char text[80] = {};
    const bool found = !EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface));
    std::strcat(text, "engine probe: ");
    std::strcat(text, line);
    std::strcat(text, found ? " found" : " absent");
    DebugConsoleLine(text);
}

void LogFormBrowsers()
{
    UINTN count = 0;
    EFI_HANDLE* handles = nullptr;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &count, &handles))) {
        count = 0;
    }
    DebugConsoleLineHex("engine probe: form browsers ", count);
    if (count == 1) {
        void* services = nullptr;
        const bool ours = !EFI_ERROR(gBS->HandleProtocol(handles[0], &ZUL_POST_SERVICES_PROTOCOL_GUID, &services));
        DebugConsoleLine(ours ? "engine probe: the form browser is the engine's"
                              : "engine probe: the form browser is another driver's");
    }
    if (handles != nullptr) {
        (void)gBS->FreePool(handles);
    }
}

// The engine's package list, found by its GUID among the lists with string packages.
EFI_HII_HANDLE FindEnginePackageList(EFI_HII_DATABASE_PROTOCOL* database)
{
    EFI_HII_HANDLE handles[MAX_PACKAGE_LISTS] = {};
    UINTN size = sizeof(handles);
    if (EFI_ERROR(database->ListPackageLists(database, EFI_HII_PACKAGE_STRINGS, nullptr, &size, handles))) {
        return nullptr;
    }
    for (UINTN i = 0; i < size / sizeof(EFI_HII_HANDLE); ++i) {
        EFI_HII_PACKAGE_LIST_HEADER header{};
        UINTN exported = sizeof(header);
        const EFI_STATUS status = database->ExportPackageLists(database, handles[i], &exported, &header);
        if (status != EFI_BUFFER_TOO_SMALL && EFI_ERROR(status)) {
            continue;
        }
        // A too-small buffer still gets nothing; export the whole list to read its GUID.
        void* whole = nullptr;
        if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, exported, &whole))) {
            continue;
        }
        UINTN wholeSize = exported;
        bool match = false;
        if (!EFI_ERROR(database->ExportPackageLists(database, handles[i], &wholeSize,
                                                    static_cast<EFI_HII_PACKAGE_LIST_HEADER*>(whole)))) {
            match = static_cast<EFI_HII_PACKAGE_LIST_HEADER*>(whole)->PackageListGuid == ENGINE_PACKAGE_LIST_GUID;
        }
        (void)gBS->FreePool(whole);
        if (match) {
            return handles[i];
        }
    }
    return nullptr;
}

void LogEngineStrings()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("engine probe: no HII database");
        return;
    }
    EFI_HII_HANDLE handle = FindEnginePackageList(static_cast<EFI_HII_DATABASE_PROTOCOL*>(interface));
    if (handle == nullptr) {
        DebugConsoleLine("engine probe: engine strings absent");
        return;
    }
    if (EFI_ERROR(gBS->LocateProtocol(&EFI_HII_STRING_PROTOCOL_GUID, nullptr, &interface))) {
        DebugConsoleLine("engine probe: no HII string protocol");
        return;
    }
    auto* strings = static_cast<EFI_HII_STRING_PROTOCOL*>(interface);
    for (const CHAR8* language : {"en-US", "fr-FR"}) {
        CHAR16 name[MAX_NAME_CHARS] = {};
        UINTN size = sizeof(name);
        char text[MAX_NAME_CHARS + 40] = "engine probe: engine string 1 ";
        std::strcat(text, language);
        std::strcat(text, " ");
        if (EFI_ERROR(strings->GetString(strings, language, handle, LANGUAGE_NAME_STRING, name, &size, nullptr))) {
            std::strcat(text, "unreadable");
        } else {
            // Non-ASCII characters are logged as '?'.
            char* out = text + std::strlen(text);
            for (UINTN i = 0; i + 1 < MAX_NAME_CHARS && name[i] != 0; ++i) {
                *out++ = name[i] < 0x80 ? char(name[i]) : '?';
            }
            *out = 0;
        }
        DebugConsoleLine(text);
    }
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE, EFI_SYSTEM_TABLE*)
{
    LogLocated("post services", ZUL_POST_SERVICES_PROTOCOL_GUID);
    LogLocated("redraw", ZUL_POST_REDRAW_PROTOCOL_GUID);
    LogLocated("post control", ZUL_POST_CONTROL_PROTOCOL_GUID);
    LogFormBrowsers();
    LogEngineStrings();
    DebugConsoleLine("engine probe: done");
    return EFI_SUCCESS;
}
