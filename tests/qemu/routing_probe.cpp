// A driver that runs the engine's own start-up and formset loading over the real firmware's
// drivers and the sample driver. Every store that the engine reaches through config routing
// (rather than NVRAM) is saved unchanged, as a save does with stores nobody edited; then a
// checkbox of the sample driver's store is edited, saved through the engine, and asked of the
// driver again through config routing, independently of the engine's cache, and put back. The
// firmware's own drivers are not edited: they check a changed configuration as a whole and
// answer a half-made one with a message that waits for a key. Its image file carries the setup-data section like the
// product's, and it installs the engine's form browser in place of the firmware's, as the product does.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/browser/form_browser.h"
#include "engine/config/config_routing.h"
#include "engine/config/config_string.h"
#include "engine/core/entry.h"
#include "engine/defaults/defaults_cache.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/conditions.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loading.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "image_main.h"
#include "pool_buffer.h"
#include "tests/qemu/connect_everything.h"

namespace {

bool IsRouted(UINT32 index)
{
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    return record != nullptr && record->HiiHandle != 0 && !IsNvramVariable(index) &&
           (record->Flags & (VARIABLE_FLAG_MEMORY_ONLY | VARIABLE_FLAG_NEVER_STORED | VARIABLE_FLAG_NAME_VALUE)) == 0;
}

// The first checkbox with storage in the variable, and its offset there.
const CONTROL_RECORD* FirstCheckbox(const CFormTables& tables, UINT32 index, UINT16* offset)
{
    for (UINT16 page = 0; page < tables.PageCount(); ++page) {
        for (UINT32 at : tables.Page(page)->Controls) {
            const CONTROL_RECORD* control = tables.Control(at);
            if (control != nullptr && control->Opcode != 0 && control->VariableIndex == index &&
                control->ControlType == CONTROL_TYPE_CHECKBOX && (control->Flags & CONTROL_FLAG_NO_STORAGE) == 0) {
                *offset = GetQuestionOffset(tables, *control);
                return control;
            }
        }
    }
    return nullptr;
}

// The byte at offset as the owning driver reports it now, through config routing.
bool ExtractByte(const VARIABLE_RECORD& record, UINT16 offset, UINT8* byte)
{
    std::u16string request;
    if (EFI_ERROR(BuildConfigRequestHeader(record, request)) || gHiiConfigRouting == nullptr) {
        return false;
    }
    AppendOffsetWidth(request, offset, 1);
    CHAR16* progress = nullptr;
    CPoolBuffer<CHAR16> response;
    if (EFI_ERROR(gHiiConfigRouting->ExtractConfig(gHiiConfigRouting, request.c_str(), &progress, response.Adopt())) ||
        !response) {
        return false;
    }
    std::vector<UINT8> bytes;
    if (EFI_ERROR(ReadBlockValue(std::u16string_view(response.Get()), 1, bytes))) {
        return false;
    }
    *byte = bytes[0];
    return true;
}

constexpr char16_t kEditedStore[] = u"Sample";

// The engine's form browser, with each call a driver makes during its callback logged.
EFI_STATUS EFIAPI LoggingBrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL* self, UINTN* size, CHAR16* results,
                                         BOOLEAN retrieve, const EFI_GUID* guid, const CHAR16* name)
{
    const EFI_STATUS status = BrowserCallback(self, size, results, retrieve, guid, name);
    DebugConsoleLineHex(retrieve ? "routing probe: driver retrieves, status " : "routing probe: driver stores, status ",
                        status);
    return status;
}
EFI_FORM_BROWSER2_PROTOCOL gLoggingBrowser = {SendForm, LoggingBrowserCallback};

bool RecordNameIs(const VARIABLE_RECORD& record, const char16_t* name)
{
    return std::u16string(record.Name, std::find(record.Name, record.Name + VARIABLE_NAME_MAX_CHARS, 0)) == name;
}

void LogName(const char* prefix, const VARIABLE_RECORD& record)
{
    char text[80] = {};
    std::strcat(text, prefix);
    char* out = text + std::strlen(text);
    for (size_t i = 0; i < VARIABLE_NAME_MAX_CHARS && record.Name[i] != 0; ++i) {
        *out++ = record.Name[i] < 0x80 ? char(record.Name[i]) : '?';
    }
    DebugConsoleLine(text);
}

// The variable's working entry written the way a save writes it.
EFI_STATUS SaveThroughTheEngine(UINT32 index)
{
    const VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
    const std::vector<UINT8> copy(static_cast<const UINT8*>(entry.Buffer),
                                  static_cast<const UINT8*>(entry.Buffer) + entry.Size);
    return SetVariableByIndex(index, copy.data(), copy.size());
}

// The checkbox edited the way a page edits it: the working cache, then the driver's callback
// for an interactive question; then the variable is saved.
EFI_STATUS EditThroughTheEngine(CFormTables& tables, const CONTROL_RECORD& control, UINT16 offset, UINT8 value)
{
    SnapshotControlValue(tables, &control);
    EFI_STATUS status = WriteCacheValue(control.VariableIndex, offset, 1, &value);
    if (!EFI_ERROR(status) && (control.Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
        status = CallDriverCallback(tables, control, CALLBACK_SELECTOR_CHANGE);
        DebugConsoleLineHex("routing probe: callback status ", status);
        UINT8 kept = 0xEE;
        (void)ReadCacheValue(control.VariableIndex, offset, 1, &kept, 0);
        DebugConsoleLineHex("routing probe: working value after the callback ", kept);
    }
    return EFI_ERROR(status) ? status : SaveThroughTheEngine(control.VariableIndex);
}

void ChangeEachRoutedStore()
{
    CFormTables* tables = GetFormTables();
    UINTN routed = 0;
    UINTN tried = 0;
    UINTN reached = 0;
    for (UINT32 index = 0; tables != nullptr && index < GetVariableCount(); ++index) {
        if (!IsRouted(index) || index >= gVariableCacheCount || gVariableCache[index].Size == 0) {
            continue;
        }
        ++routed;
        const VARIABLE_RECORD& record = *GetVariableRecord(index);
        LogName("routing probe: store ", record);
        DebugConsoleLineHex("routing probe: size ", gVariableCache[index].Size);
        DebugConsoleLineHex("routing probe: unchanged save status ", SaveThroughTheEngine(index));
        UINT16 offset = 0;
        UINT8 before = 0;
        const CONTROL_RECORD* checkbox = FirstCheckbox(*tables, index, &offset);
        if (!RecordNameIs(record, kEditedStore) || checkbox == nullptr || offset >= gVariableCache[index].Size ||
            !ExtractByte(record, offset, &before)) {
            continue;
        }
        ++tried;
        const UINT8 changed = before == 0 ? 1 : 0;
        DebugConsoleLineHex("routing probe: offset ", offset);
        DebugConsoleLineHex("routing probe: write status ", EditThroughTheEngine(*tables, *checkbox, offset, changed));
        UINT8 after = before;
        DebugConsoleLineHex("routing probe: interactive ", (checkbox->Flags & CONTROL_FLAG_INTERACTIVE) != 0);
        const bool read = ExtractByte(record, offset, &after);
        DebugConsoleLineHex("routing probe: read back ", read ? after : 0xFFFF);
        reached += read && after == changed;
        (void)EditThroughTheEngine(*tables, *checkbox, offset, before);
    }
    DebugConsoleLineHex("routing probe: routed stores ", routed);
    DebugConsoleLineHex("routing probe: stores tried ", tried);
    DebugConsoleLineHex("routing probe: changes reached ", reached);
}

} // namespace

EFI_STATUS ImageMain(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE*)
{
    ConnectEverything();
    // The drivers' callbacks fetch the edited values from the form browser: it must be the engine's.
    RemoveOldFormBrowser();
    EFI_HANDLE browserHandle = nullptr;
    EFI_STATUS status = gBS->InstallMultipleProtocolInterfaces(&browserHandle, &EFI_FORM_BROWSER2_PROTOCOL_GUID,
                                                               &gLoggingBrowser, nullptr);
    if (!EFI_ERROR(status)) {
        status = LocateHiiProtocols();
    }
    if (!EFI_ERROR(status)) {
        status = ReadSetupDataSection(imageHandle);
    }
    if (!EFI_ERROR(status)) {
        status = ParseSetupData();
    }
    if (!EFI_ERROR(status)) {
        status = ParseAllFormsets();
    }
    if (!EFI_ERROR(status)) {
        status = LoadDefaultCaches();
    }
    if (!EFI_ERROR(status)) {
        status = RebuildVariableCache(gStdDefaultsCache, gStdDefaultsCacheCount);
    }
    DebugConsoleLineHex("routing probe: start-up ", status);
    if (!EFI_ERROR(status)) {
        ChangeEachRoutedStore();
    }
    DebugConsoleLine("routing probe: done");
    return EFI_SUCCESS;
}
