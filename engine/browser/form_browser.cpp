#include "engine/browser/form_browser.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "efi_globals.h"
#include "engine/browser/upcalls.h"
#include "engine/config/config_routing.h"
#include "engine/config/config_string.h"
#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/package_notifications.h"
#include "engine/library/hex_text.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "vendor/post_services.h"

EFI_FORM_BROWSER2_PROTOCOL gFormBrowser = {SendForm, BrowserCallback};

namespace {

constexpr UINT8 kBoxKindOk = 1;
constexpr std::u16string_view kWidthKey = u"&WIDTH=";
constexpr std::u16string_view kValueKey = u"&VALUE=";
// Longest results text a driver may hand in for a store; a variable holds far less.
constexpr size_t kMaxResultsChars = 0x20000;

bool IsEfiVarStore(const VARIABLE_RECORD& record)
{
    return (record.Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0;
}
bool IsNameValue(const VARIABLE_RECORD& record)
{
    return (record.Flags & VARIABLE_FLAG_NAME_VALUE) != 0;
}

bool SameName(const VARIABLE_RECORD& record, const CHAR16* name)
{
    for (size_t i = 0; i <= VARIABLE_NAME_MAX_CHARS; ++i) {
        if (record.Name[i] != name[i]) {
            return false;
        }
        if (name[i] == 0) {
            return true;
        }
    }
    return false;
}

void RefuseNestedSendForm()
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return;
    }
    auto* services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    (void)services->ShowPostMessageBox(u"SendForm Unsupported",
                                       u"SendForm Not suppored Nestedly or from Valid Setup Context!", kBoxKindOk,
                                       nullptr); // a notice; the refusal stands either way
}

// Keeps the handles whose package lists carry a forms package that opens with FORM_SET.
UINTN KeepHandlesWithForms(EFI_HII_HANDLE* handles, UINTN count, EFI_HII_HANDLE* kept)
{
    UINTN keptCount = 0;
    for (UINTN i = 0; i < count; ++i) {
        if (!ExportFormsPackage(handles[i], nullptr).empty()) {
            kept[keptCount++] = handles[i];
        }
    }
    return keptCount;
}

// Runs the front end over the kept handles, with the POST flow's setup request kept as found.
EFI_STATUS RunFrontEndOver(CPoolBuffer<EFI_HII_HANDLE>& list, UINTN count, const EFI_GUID* formSetGuid)
{
    gSetupData.SendFormHandles = list.Get();
    gSetupData.SendFormHandleCount = count;
    gSetupData.SendFormFormsetGuid = formSetGuid;

    if (gVariableCache == nullptr) {
        FreeAsReadCache();
        (void)RebuildVariableCache(nullptr, 0); // the front end reports a missing cache itself
    }
    // The front end runs at TPL_APPLICATION; the caller gets its own TPL back at the end.
    const EFI_TPL callerTpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
    gBS->RestoreTPL(TPL_APPLICATION);
    // Gap: the firmware-information strings are not refreshed here until the platform's version
    // formatter is built; the graphical start refreshes the version line itself.
    if (gST->ConIn != nullptr) {
        (void)gST->ConIn->Reset(gST->ConIn, FALSE); // stale keys only
    }

    const UINT8 enterSetup = gEnterSetupRequested;
    StopScreenRefreshTimer();
    const EFI_STATUS status = EnterGraphicalSetup();
    gEnterSetupRequested = enterSetup;

    gSetupData.SendFormHandles = nullptr;
    gSetupData.SendFormHandleCount = 0;
    gSetupData.SendFormFormsetGuid = nullptr;
    list.Reset();
    if (callerTpl > TPL_APPLICATION) {
        (void)gBS->RaiseTPL(callerTpl); // the previous level, TPL_APPLICATION, needs no restore
    }
    return status;
}

// The record a BrowserCallback names: by GUID and name (a record of the calling package list
// first), or the variable of the running callback. NULL with success: nothing to do.
EFI_STATUS ChooseRecord(const EFI_GUID* guid, const CHAR16* name, const CALLBACK_CONTEXT* context, UINT32* index,
                        const VARIABLE_RECORD** chosen)
{
    *chosen = nullptr;
    const UINT32 count = GetVariableCount();
    if (guid == nullptr) {
        if (context == nullptr || context->VariableIndex >= count) {
            return EFI_SUCCESS;
        }
        *index = context->VariableIndex;
        *chosen = GetVariableRecord(*index);
        return EFI_SUCCESS;
    }
    for (UINT32 i = 0; i < count; ++i) {
        const VARIABLE_RECORD* record = GetVariableRecord(i);
        if (record == nullptr || !(record->Guid == *guid) || IsEfiVarStore(*record) || IsNameValue(*record)) {
            continue;
        }
        if (name == nullptr) {
            return EFI_NOT_FOUND;
        }
        if (!SameName(*record, name)) {
            continue;
        }
        if (*chosen == nullptr) {
            *chosen = record;
            *index = i;
        }
        if (context != nullptr && record->HiiHandle == reinterpret_cast<UINT64>(context->HiiHandle)) {
            *chosen = record;
            *index = i;
            break;
        }
    }
    return *chosen == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// The number written in hex digits in text[at, end), least significant byte first.
EFI_STATUS HexRunToBlock(std::u16string_view text, size_t at, size_t end, std::vector<UINT8>& bytes)
{
    std::u16string digits(text.substr(at, end == std::u16string_view::npos ? end : end - at));
    bytes.assign(digits.size() / 2 + 1, 0);
    UINTN size = bytes.size();
    UINTN consumed = 0;
    EFI_STATUS status = HexTextToBytesReversed(bytes.data(), &size, digits.c_str(), &consumed);
    if (!EFI_ERROR(status) && (consumed != digits.size() || digits.empty())) {
        status = EFI_INVALID_PARAMETER; // a field is hex digits and nothing else
    }
    if (EFI_ERROR(status)) {
        bytes.clear();
        return status;
    }
    bytes.resize(size);
    return EFI_SUCCESS;
}

std::u16string_view BoundedText(const CHAR16* text)
{
    size_t length = 0;
    while (length < kMaxResultsChars && text[length] != 0) {
        ++length;
    }
    return std::u16string_view(text, length);
}

EFI_STATUS RetrieveInto(const VARIABLE_RECORD& record, std::span<const UINT8> block, const std::u16string& header,
                        UINTN* resultsSize, CHAR16* results)
{
    CPoolBuffer<CHAR16> config;
    EFI_STATUS status = BlockToConfigText(record, block, header, config);
    if (EFI_ERROR(status)) {
        return status;
    }
    const std::u16string_view text = BoundedText(config.Get());
    const size_t skip = header.size() + 1; // the header and the "&" behind it
    if (text.size() < skip) {
        return EFI_DEVICE_ERROR;
    }
    const std::u16string_view answer = text.substr(skip);
    const UINTN needed = (answer.size() + 1) * sizeof(CHAR16);
    const UINTN offered = *resultsSize;
    *resultsSize = needed;
    if (offered < needed) {
        return EFI_BUFFER_TOO_SMALL;
    }
    gBS->CopyMem(results, const_cast<CHAR16*>(answer.data()), answer.size() * sizeof(CHAR16));
    results[answer.size()] = 0;
    return EFI_SUCCESS;
}

// The current legacy group option, looked up again by its number (0 when there is none).
bool LegacyGroupOptionFound()
{
    return FindBootOption(CurrentLegacyGroupNumber().value_or(0)) != nullptr;
}

// A hex number field: digits up to the next "&" or the end, most significant first.
EFI_STATUS ReadHexNumber(std::u16string_view text, size_t at, UINT64& number)
{
    std::vector<UINT8> bytes;
    const EFI_STATUS status = HexRunToBlock(text, at, text.find(u'&', at), bytes);
    if (EFI_ERROR(status)) {
        return status;
    }
    number = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
        if (i >= sizeof(number) && bytes[i] != 0) {
            return EFI_INVALID_PARAMETER; // no variable is that large
        }
        number = i < sizeof(number) ? (number << 8) | bytes[i] : number;
    }
    return EFI_SUCCESS;
}

struct CONFIG_BLOCK {
    UINT64 Offset;
    std::vector<UINT8> Value; // exactly WIDTH bytes: zero-extended or cut
};

// Every OFFSET/WIDTH/VALUE block of a config text, each checked against the variable's size.
EFI_STATUS ReadConfigBlocks(std::u16string_view text, UINT64 variableSize, std::vector<CONFIG_BLOCK>& blocks)
{
    constexpr std::u16string_view kOffsetKey = u"&OFFSET=";
    for (size_t at = text.find(kOffsetKey); at != std::u16string_view::npos; at = text.find(kOffsetKey, at + 1)) {
        const size_t width = at + kOffsetKey.size();
        CONFIG_BLOCK block{};
        UINT64 size = 0;
        EFI_STATUS status = ReadHexNumber(text, width, block.Offset);
        const size_t widthKey = text.find(u'&', width);
        if (!EFI_ERROR(status) &&
            (widthKey == std::u16string_view::npos || text.substr(widthKey, kWidthKey.size()) != kWidthKey)) {
            status = EFI_INVALID_PARAMETER;
        }
        if (!EFI_ERROR(status)) {
            status = ReadHexNumber(text, widthKey + kWidthKey.size(), size);
        }
        const size_t valueKey = EFI_ERROR(status) ? std::u16string_view::npos : text.find(u'&', widthKey + 1);
        if (!EFI_ERROR(status) &&
            (valueKey == std::u16string_view::npos || text.substr(valueKey, kValueKey.size()) != kValueKey)) {
            status = EFI_INVALID_PARAMETER;
        }
        std::vector<UINT8> value;
        if (!EFI_ERROR(status)) {
            status = HexRunToBlock(text, valueKey + kValueKey.size(), text.find(u'&', valueKey + 1), value);
        }
        if (!EFI_ERROR(status) && (block.Offset > variableSize || size > variableSize - block.Offset)) {
            status = EFI_INVALID_PARAMETER; // a block outside the variable is refused whole
        }
        if (EFI_ERROR(status)) {
            return status;
        }
        value.resize(size_t(size), 0);
        block.Value = std::move(value);
        blocks.push_back(std::move(block));
    }
    return blocks.empty() ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

// Applies each block of the results at its own offset; the other bytes keep what they held.
// Nothing is written unless every block is sound.
EFI_STATUS StoreFrom(const VARIABLE_RECORD& record, UINT32 index, UINTN entrySize, const std::u16string& header,
                     const CHAR16* results)
{
    if (IsNameValue(record)) {
        return EFI_UNSUPPORTED;
    }
    std::u16string text = header;
    text += u"&";
    text += BoundedText(results);
    std::vector<CONFIG_BLOCK> blocks;
    const UINT64 variableSize = std::max<UINT64>(record.Size, entrySize);
    const EFI_STATUS status = ReadConfigBlocks(text, variableSize, blocks);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (index == VARIABLE_LEGACY_DEV_ORDER && !LegacyGroupOptionFound()) {
        return EFI_SUCCESS;
    }
    for (const CONFIG_BLOCK& block : blocks) {
        if (block.Value.empty()) {
            continue;
        }
        const EFI_STATUS written = WriteCacheValue(index, UINTN(block.Offset), block.Value.size(), block.Value.data());
        if (EFI_ERROR(written)) {
            return written;
        }
    }
    return EFI_SUCCESS;
}

} // namespace

void RemoveOldFormBrowser()
{
    UINTN size = 0;
    EFI_HANDLE probe = nullptr;
    if (gBS->LocateHandle(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &size, &probe) !=
            EFI_BUFFER_TOO_SMALL ||
        size == 0) {
        return;
    }
    CPoolBuffer<EFI_HANDLE> handles;
    if (!handles.AllocateZeroed(size / sizeof(EFI_HANDLE)) ||
        EFI_ERROR(gBS->LocateHandle(ByProtocol, &EFI_FORM_BROWSER2_PROTOCOL_GUID, nullptr, &size, handles.Get()))) {
        return;
    }
    void* installed = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles[0], &EFI_FORM_BROWSER2_PROTOCOL_GUID, &installed))) {
        return;
    }
    (void)gBS->UninstallMultipleProtocolInterfaces(handles[0], &EFI_FORM_BROWSER2_PROTOCOL_GUID, installed, nullptr);
}

EFI_STATUS BlockToConfigText(const VARIABLE_RECORD& record, std::span<const UINT8> block, const std::u16string& header,
                             CPoolBuffer<CHAR16>& config)
{
    if (IsNameValue(record)) {
        return EFI_UNSUPPORTED;
    }
    if (EFI_ERROR(LocateHiiProtocols()) || gHiiConfigRouting == nullptr) {
        return EFI_NOT_READY;
    }
    std::u16string request = header;
    AppendOffsetWidth(request, 0, block.size());
    CHAR16* progress = nullptr;
    return gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, request.c_str(), block.data(), block.size(),
                                            config.Adopt(), &progress);
}

EFI_STATUS ConfigTextToBlock(UINT8* block, UINTN* size, const CHAR16* config)
{
    const std::u16string_view text = BoundedText(config);
    const size_t width = text.find(kWidthKey);
    const size_t value = width == std::u16string_view::npos ? width : text.find(kValueKey, width);
    std::vector<UINT8> widthBytes;
    std::vector<UINT8> valueBytes;
    EFI_STATUS status = value == std::u16string_view::npos ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
    if (!EFI_ERROR(status)) {
        status = HexRunToBlock(text, width + kWidthKey.size(), value, widthBytes);
    }
    if (!EFI_ERROR(status)) {
        const size_t end = text.find(u'&', value + kValueKey.size());
        status = HexRunToBlock(text, value + kValueKey.size(), end, valueBytes);
    }
    UINT64 declared = 0;
    for (size_t i = widthBytes.size(); i-- > 0;) {
        if (i >= sizeof(declared) && widthBytes[i] != 0) {
            status = EFI_INVALID_PARAMETER; // no variable is that wide
            break;
        }
        declared = i < sizeof(declared) ? (declared << 8) | widthBytes[i] : declared;
    }
    if (EFI_ERROR(status)) {
        *size = 0;
        return status;
    }
    // The value's bytes, zero-extended to the declared width, as far as the buffer holds them.
    const UINTN count = std::min<UINTN>(*size, UINTN(declared));
    for (UINTN i = 0; i < count; ++i) {
        block[i] = i < valueBytes.size() ? valueBytes[i] : 0;
    }
    *size = count;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SendForm(const EFI_FORM_BROWSER2_PROTOCOL*, EFI_HII_HANDLE* handles, UINTN handleCount,
                           const EFI_GUID* formSetGuid, EFI_FORM_ID, const EFI_SCREEN_DESCRIPTOR*,
                           EFI_BROWSER_ACTION_REQUEST* actionRequest)
{
    if (gSetupRunning != 0) {
        RefuseNestedSendForm();
        return EFI_UNSUPPORTED; // the caller's action request is left as it was
    }
    if (actionRequest != nullptr) {
        *actionRequest = EFI_BROWSER_ACTION_REQUEST_NONE; // the front end asks nothing of the caller
    }
    EFI_STATUS status = EFI_INVALID_PARAMETER;
    if (handles != nullptr && handleCount != 0) {
        if (gConsoleControl == nullptr) {
            InitPostScreen();
        }
        CPoolBuffer<EFI_HII_HANDLE> list;
        if (!list.AllocateZeroed(handleCount)) {
            status = EFI_OUT_OF_RESOURCES;
        } else if (const UINTN kept = KeepHandlesWithForms(handles, handleCount, list.Get()); kept == 0) {
            status = EFI_NOT_FOUND;
        } else {
            status = RunFrontEndOver(list, kept, formSetGuid);
        }
    }
    // Changes that came while the call ran belong to tables that are gone.
    if (PackageChangePending()) {
        DropPackageListChanges();
    }
    FreeAsReadCache();
    return status;
}

EFI_STATUS EFIAPI BrowserCallback(const EFI_FORM_BROWSER2_PROTOCOL*, UINTN* resultsSize, CHAR16* results,
                                  BOOLEAN retrieveData, const EFI_GUID* variableGuid, const CHAR16* variableName)
{
    if (gEngineCallbackActive == 0 && gCallbackRunning == 0) {
        return EFI_UNSUPPORTED;
    }
    if (resultsSize == nullptr || (*resultsSize != 0 && results == nullptr)) {
        return EFI_INVALID_PARAMETER;
    }
    if (retrieveData == FALSE && results == nullptr) {
        return EFI_INVALID_PARAMETER; // nothing to store
    }
    UINT32 index = 0;
    const VARIABLE_RECORD* record = nullptr;
    EFI_STATUS status = ChooseRecord(variableGuid, variableName, CurrentCallbackContext(), &index, &record);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (record == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (IsEfiVarStore(*record)) {
        return EFI_INVALID_PARAMETER;
    }
    UINTN entrySize = 0;
    CPoolBuffer<UINT8> copy(static_cast<UINT8*>(CopyWorkingCacheEntry(index, &entrySize)));
    if (!copy) {
        return EFI_NOT_FOUND; // the driver's buffer would stay unfilled
    }
    std::u16string header;
    status = BuildConfigRequestHeader(*record, header);
    if (EFI_ERROR(status)) {
        return status;
    }
    if (retrieveData != FALSE) {
        // An entry shorter than its store reads as zeros behind its end.
        std::vector<UINT8> block(copy.Get(), copy.Get() + entrySize);
        block.resize(std::max<size_t>(entrySize, record->Size), 0);
        return RetrieveInto(*record, block, header, resultsSize, results);
    }
    return StoreFrom(*record, index, entrySize, header, results);
}
