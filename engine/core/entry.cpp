#include "engine/core/entry.h"
#include <initializer_list>

#include "debug_console.h"
#include "efi_call.h"
#include "efi_globals.h"
#include "engine/browser/form_browser.h"
#include "engine/core/upcalls.h"
#include "engine/hooks/hooks.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "post/console_watch.h"
#include "post/os_indications.h"
#include "post/post_control.h"
#include "post/post_services.h"
#include "post/post_state.h"

EFI_HII_HANDLE gEngineHiiHandle = nullptr;
EFI_HANDLE gEngineHandle = nullptr;
EFI_HII_DATABASE_PROTOCOL* gHiiDatabase = nullptr;
EFI_HII_STRING_PROTOCOL* gHiiString = nullptr;
EFI_HII_FONT_PROTOCOL* gHiiFont = nullptr;
EFI_HII_CONFIG_ROUTING_PROTOCOL* gHiiConfigRouting = nullptr;

namespace {

// The engine strings that every page without its own title and help line shows.
constexpr EFI_STRING_ID SETUP_TITLE_STRING = 3;
constexpr EFI_STRING_ID VERSION_LINE_STRING = 4;

template <typename T>
EFI_STATUS LocateInto(const EFI_GUID& guid, T** interface)
{
    void* found = nullptr;
    const EFI_STATUS status = gBS->LocateProtocol(&guid, nullptr, &found);
    *interface = EFI_ERROR(status) ? nullptr : static_cast<T*>(found);
    return status;
}

// The package list that the firmware built from the image's resource section goes into the
// HII database; without it no engine string can be read, but start-up goes on.
void RegisterEnginePackageList(EFI_HANDLE imageHandle)
{
    void* packageList = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(imageHandle, &EFI_HII_PACKAGE_LIST_PROTOCOL_GUID, &packageList, imageHandle,
                                    nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
        return;
    }
    EFI_HII_DATABASE_PROTOCOL* database = nullptr;
    if (EFI_ERROR(LocateInto(EFI_HII_DATABASE_PROTOCOL_GUID, &database))) {
        return;
    }
    EFI_HII_HANDLE handle = nullptr;
    if (!EFI_ERROR(database->NewPackageList(database, static_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(packageList),
                                            nullptr, &handle))) {
        gEngineHiiHandle = handle;
    }
}

void UnregisterEnginePackageList()
{
    if (gEngineHiiHandle != nullptr && gHiiDatabase != nullptr) {
        (void)gHiiDatabase->RemovePackageList(gHiiDatabase, gEngineHiiHandle); // the image is going away
    }
    gEngineHiiHandle = nullptr;
}

void ForceSettingsStrings()
{
    SETUP_DATA_SETTINGS* settings = gSetupData.Settings;
    if (settings->TitleStringId != SETUP_TITLE_STRING) {
        settings->TitleStringId = SETUP_TITLE_STRING;
    }
    if (settings->VersionStringId != VERSION_LINE_STRING) {
        settings->VersionStringId = VERSION_LINE_STRING;
    }
}

// Installs the POST services, then the form browser (after removing another driver's) and the
// redraw protocol, on one new handle.
EFI_STATUS PublishEngineProtocols()
{
    const EFI_STATUS status = InstallProtocols(&gEngineHandle, {&ZUL_POST_SERVICES_PROTOCOL_GUID, &gPostServices});
    if (EFI_ERROR(status)) {
        return status;
    }
    RemoveOldFormBrowser();
    // A platform without a second form browser or redraw protocol still runs POST.
    (void)InstallProtocols(&gEngineHandle, {&EFI_FORM_BROWSER2_PROTOCOL_GUID, &gFormBrowser});
    (void)InstallProtocols(&gEngineHandle, {&ZUL_POST_REDRAW_PROTOCOL_GUID, &gPostRedraw});
    return EFI_SUCCESS;
}

// Everything that start-up published, taken back: a failed entry leaves nothing installed.
void WithdrawEngineProtocols()
{
    if (gEngineHandle != nullptr) {
        (void)UninstallProtocols(gEngineHandle, {&ZUL_POST_REDRAW_PROTOCOL_GUID, &gPostRedraw});
        (void)UninstallProtocols(gEngineHandle, {&EFI_FORM_BROWSER2_PROTOCOL_GUID, &gFormBrowser});
        (void)UninstallProtocols(gEngineHandle, {&ZUL_POST_SERVICES_PROTOCOL_GUID, &gPostServices});
    }
    gEngineHandle = nullptr;
    UninstallPostControlProtocol();
    UnwatchConsoles();
}

EFI_STATUS FailEntry(EFI_STATUS status)
{
    WithdrawEngineProtocols();
    FreeVariableCache(&gVariableCache, &gVariableCacheCount);
    FreeAsReadCache();
    FreeSetupData();
    UnregisterEnginePackageList();
    return status;
}

} // namespace

EFI_STATUS LocateHiiProtocols()
{
    EFI_STATUS first = LocateInto(EFI_HII_FONT_PROTOCOL_GUID, &gHiiFont);
    const EFI_STATUS database = LocateInto(EFI_HII_DATABASE_PROTOCOL_GUID, &gHiiDatabase);
    const EFI_STATUS strings = LocateInto(EFI_HII_STRING_PROTOCOL_GUID, &gHiiString);
    EFI_STATUS routing = EFI_SUCCESS;
    if (gHiiConfigRouting == nullptr) {
        routing = LocateInto(EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &gHiiConfigRouting);
    }
    for (const EFI_STATUS status : {database, strings, routing}) {
        if (!EFI_ERROR(first)) {
            first = status;
        }
    }
    return first;
}

EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable)
{
    gImageHandle = imageHandle;
    gST = systemTable;
    gBS = systemTable->BootServices;
    gRT = systemTable->RuntimeServices;
    DebugConsoleLine("engine: driver entry");

    RegisterEnginePackageList(imageHandle);
    EFI_STATUS status = LocateHiiProtocols();
    if (EFI_ERROR(status)) {
        return FailEntry(status);
    }
    if (EFI_ERROR(AllocScreenBuffers())) {
        return FailEntry(EFI_OUT_OF_RESOURCES);
    }
    status = ReadSetupDataSection(imageHandle);
    if (EFI_ERROR(status)) {
        return FailEntry(EntryCleanup(status));
    }
    status = ParseSetupData();
    if (EFI_ERROR(status)) {
        return FailEntry(EntryCleanup(status));
    }
    ForceSettingsStrings();
    status = RebuildVariableCache(nullptr, 0);
    if (EFI_ERROR(status)) {
        return FailEntry(status);
    }
    RunHook(HOOK_ENGINE_LOADED, HandleEntryOsIndications);
    gPostState = POST_STATE_INITIAL;

    // The console notifications may fire as soon as they are registered, so everything they
    // use is in place before this point.
    status = PublishEngineProtocols();
    if (EFI_ERROR(status)) {
        return FailEntry(status);
    }
    status = WatchConsoles();
    if (EFI_ERROR(status)) {
        return FailEntry(status);
    }
    return status;
}

EFI_STATUS EntryCleanup(EFI_STATUS status)
{
    FreeRefreshTimerEvents();
    CallbackAllInteractiveControls(EFI_BROWSER_ACTION_FORM_CLOSE);
    FreeVariableCache(&gVariableCache, &gVariableCacheCount);
    (void)FreeParsedTables(); // puts the prebuilt tables back whatever it could free
    FreeGlyphWidthCache();
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console = gST != nullptr ? gST->ConOut : nullptr;
    if (console != nullptr) {
        (void)console->Reset(console, FALSE);
        (void)console->ClearScreen(console);
        (void)console->EnableCursor(console, FALSE);
    }
    return status;
}
