#include "post/exit/exit_actions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "efi_globals.h"
#include "engine/core/upcalls.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/conditions.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/page_checks.h"
#include "engine/forms/page_walks.h"
#include "engine/hooks/hooks.h"
#include "engine/library/nvram.h"
#include "engine/library/pool.h"
#include "engine/library/signal.h"
#include "engine/setup_data/setup_data.h"
#include "pool_buffer.h"
#include "post/boot/boot_options.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/option_deletion.h"

UINT8 gSavedDuringSetup = 0;

namespace {

constexpr MESSAGE_RECORD Confirmation(EFI_STRING_ID title, EFI_STRING_ID text)
{
    return MESSAGE_RECORD{0, title, 0, ~UINT64(0), text, {}};
}

} // namespace

const MESSAGE_RECORD gExitActionTexts[EXIT_TEXT_COUNT] = {
    Confirmation(32, 33), // "Load Previous Values" / "Load Previous Values?"
    Confirmation(40, 42), // "Save & Exit Setup" / "Save configuration and exit?"
    Confirmation(48, 49), // "Exit Without Saving" / "Quit without saving?"
    Confirmation(50, 51), // "Reset Without Saving" / "Reset without saving?"
    Confirmation(46, 47), // "Save Setup Values" / "Save configuration?"
    Confirmation(37, 39), // "Load Optimized Defaults" / "Load Optimized Defaults?"
    Confirmation(52, 47), // "Save Values as User Defaults" / "Save configuration?"
    Confirmation(53, 54), // "Restore User Defaults" / "Restore User Defaults?"
};

namespace {

constexpr UINT8 ANSWER_YES = 0;
constexpr UINT8 ANSWER_MASK = 0xFF;
constexpr UINT8 ANSWER_BOX_FAILED = 0xFF;
constexpr UINT16 RESET_REQUIRED_VALUE = 1;

inline constexpr CHAR16 BOOT_ORDER[] = u"BootOrder";
inline constexpr CHAR16 DRIVER_ORDER[] = u"DriverOrder";

// Variables that loading defaults leaves alone: the language, the user-defaults snapshot, the
// drives' security data, the legacy group's device count and the delete choices and counts.
constexpr UINT32 KEPT_BY_DEFAULTS[] = {1, 3, 6, 9, 10, 13, 15, 24, 25};

// Asks the record's question; EFI_SUCCESS for "Yes".
EFI_STATUS Confirm(const MESSAGE_RECORD* record)
{
    const UINT64 result = ShowSetupMessageBox(record, MESSAGE_BOX_YES_NO);
    const UINT8 answer = UINT8(result & ANSWER_MASK);
    if (answer == ANSWER_BOX_FAILED) {
        const EFI_STATUS status = EFI_STATUS(result & ~UINT64(ANSWER_MASK));
        return EFI_ERROR(status) ? status : EFI_DEVICE_ERROR;
    }
    return answer == ANSWER_YES ? EFI_SUCCESS : EFI_ABORTED;
}

void KeepFirstError(EFI_STATUS& first, EFI_STATUS status)
{
    if (!EFI_ERROR(first) && EFI_ERROR(status)) {
        first = status;
    }
}

std::span<const UINT8> EntryBytes(const VARIABLE_CACHE_ENTRY* cache, UINT32 count, UINT32 index)
{
    if (cache == nullptr || index >= count || cache[index].Buffer == nullptr) {
        return {};
    }
    return {static_cast<const UINT8*>(cache[index].Buffer), size_t(cache[index].Size)};
}

// Storage may refuse a value that it already holds (a locked or validated variable): that is
// no failure of the save.
bool AlreadyStored(UINT32 index, std::span<const UINT8> value)
{
    UINTN size = 0;
    void* stored = GetVariableByIndex(index, &size);
    const bool same = stored != nullptr && size == value.size() && std::memcmp(stored, value.data(), size) == 0;
    (void)FreeAndClear(&stored);
    return same;
}

std::u16string OptionVariableName(const char16_t* prefix, UINT16 number)
{
    static constexpr char16_t DIGITS[] = u"0123456789ABCDEF";
    std::u16string name(prefix);
    for (int shift = 12; shift >= 0; shift -= 4) {
        name.push_back(DIGITS[(number >> shift) & 0xF]);
    }
    return name;
}

bool IsHidden(const BOOT_OPTION& option)
{
    return (option.Attributes & LOAD_OPTION_HIDDEN) != 0;
}

// The stored load-option record gets the option's attributes in its first four bytes; it is
// written only when they differ, so that unchanged options are never rewritten.
EFI_STATUS StoreOptionAttributes(const char16_t* prefix, const BOOT_OPTION& option)
{
    const std::u16string name = OptionVariableName(prefix, option.Number);
    bool found = false;
    std::vector<UINT8> record = ReadGlobalVariable(reinterpret_cast<const CHAR16*>(name.c_str()), &found);
    if (!found || record.size() < sizeof(UINT32)) {
        return EFI_SUCCESS; // an option that cannot be read is skipped
    }
    UINT32 stored = 0;
    std::memcpy(&stored, record.data(), sizeof(stored));
    if (stored == option.Attributes) {
        return EFI_SUCCESS;
    }
    std::memcpy(record.data(), &option.Attributes, sizeof(option.Attributes));
    return gRT->SetVariable(reinterpret_cast<const CHAR16*>(name.c_str()), &EFI_GLOBAL_VARIABLE_GUID,
                            EFI_VARIABLE_NV_BS_RT, record.size(), record.data());
}

struct LOAD_ORDER_KIND {
    std::vector<BOOT_OPTION>* Options;
    UINT16 Marker;
    const CHAR16* OrderName;
    const char16_t* OptionPrefix;
    bool SignalsChange;
};

// Turns an edited order into the options' active bits and the stored order: an option named
// by the order is active, the others (hidden ones aside) inactive, and each "Disabled" marker
// takes the next inactive option in option order. A marker left over is dropped.
EFI_STATUS SaveLoadOrder(const LOAD_ORDER_KIND& kind, std::span<const UINT8> edited)
{
    std::vector<BOOT_OPTION>& options = *kind.Options;
    if (options.empty()) {
        return EFI_SUCCESS; // no list was built in this POST: nothing to translate from
    }
    std::vector<UINT16> order = ReadStoredOrder(edited);

    auto findVisible = [&](UINT16 number) {
        return std::find_if(options.begin(), options.end(),
                            [&](const BOOT_OPTION& option) { return option.Number == number && !IsHidden(option); });
    };
    for (BOOT_OPTION& option : options) {
        if (!IsHidden(option)) {
            option.Attributes &= ~LOAD_OPTION_ACTIVE;
        }
    }
    for (UINT16 number : order) {
        if (number != kind.Marker) {
            if (auto found = findVisible(number); found != options.end()) {
                found->Attributes |= LOAD_OPTION_ACTIVE;
            }
        }
    }

    EFI_STATUS first = EFI_SUCCESS;
    for (const BOOT_OPTION& option : options) {
        KeepFirstError(first, StoreOptionAttributes(kind.OptionPrefix, option));
    }

    std::vector<UINT16> stored;
    auto nextDisabled = options.begin();
    for (UINT16 number : order) {
        if (number != kind.Marker) {
            stored.push_back(number);
            continue;
        }
        nextDisabled = std::find_if(nextDisabled, options.end(),
                                    [](const BOOT_OPTION& option) { return !option.Active() && !IsHidden(option); });
        if (nextDisabled != options.end()) {
            stored.push_back(nextDisabled->Number);
            ++nextDisabled;
        }
    }

    const std::vector<UINT8> bytes = StoredOrderBytes(stored);
    bool found = false;
    if (kind.SignalsChange && ReadGlobalVariable(kind.OrderName, &found) != bytes) {
        (void)SignalGuidEvent(&BOOT_ORDER_CHANGED_GUID); // listeners are optional
    }
    KeepFirstError(first, gRT->SetVariable(kind.OrderName, &EFI_GLOBAL_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                           bytes.size(), bytes.empty() ? nullptr : bytes.data()));
    return first;
}

void MarkResetRequiredForFrontEnd()
{
    UINT32 index = 0;
    if (gResetRequired != 0 && FindVariableByFixedVarStoreId(&index) != nullptr) {
        const UINT16 value = RESET_REQUIRED_VALUE;
        (void)WriteCacheValueSilently(index, 0, sizeof(value), &value); // absent entry: nothing to carry
    }
}

bool IsKeptByDefaults(UINT32 index)
{
    return std::find(std::begin(KEPT_BY_DEFAULTS), std::end(KEPT_BY_DEFAULTS), index) != std::end(KEPT_BY_DEFAULTS);
}

void ReplaceWorkingEntry(UINT32 index, std::span<const UINT8> value)
{
    VARIABLE_CACHE_ENTRY& entry = gVariableCache[index];
    void* copy = AllocZeroedPool(value.size());
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, value.data(), value.size());
    (void)FreeAndClear(&entry.Buffer); // replaced at once
    entry.Buffer = copy;
    entry.Size = value.size();
}

// One control's default into the working value.
void LoadControlDefault(CFormTables& tables, const CONTROL_RECORD& control, const VARIABLE_CACHE_ENTRY* defaults)
{
    if ((control.Flags & CONTROL_FLAG_INTERACTIVE) != 0 &&
        CallDriverCallback(tables, control, CALLBACK_SELECTOR_DEFAULT_STANDARD) != EFI_UNSUPPORTED) {
        return; // the driver set its own default
    }
    const UINT32 index = control.VariableIndex;
    const UINT16 store = defaults == gMfgDefaultsCache ? IFR_DEFAULT_ID_MANUFACTURING : IFR_DEFAULT_ID_STANDARD;
    const bool stored = (control.Flags & CONTROL_FLAG_NO_STORAGE) == 0;
    if ((stored && (index >= gVariableCacheCount || IsKeptByDefaults(index))) ||
        LoadOwnDefault(tables, control, store)) {
        return;
    }
    const std::span<const UINT8> value = EntryBytes(defaults, gVariableCacheCount, index);
    if (value.empty()) {
        return;
    }
    const auto* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    const UINTN width =
        control.ControlType == CONTROL_TYPE_ORDERED_LIST ? control.DefaultWidth : GetQuestionWidth(opcode);
    const UINTN offset = GetQuestionOffset(tables, control);
    if (width == 0 || offset == 0xFFFF || offset + width > value.size()) {
        return;
    }
    switch (index) {
    case VARIABLE_BOOT_ORDER:
    case VARIABLE_DRIVER_ORDER:
        ReplaceWorkingEntry(index, value);
        break;
    case VARIABLE_LEGACY_DEV_ORDER:
        // The default groups of the legacy options' types; a damaged default keeps the edits.
        if (const auto groups = BuildDefaultLegacyDevOrder(value)) {
            ReplaceWorkingEntry(index, *groups);
        }
        break;
    default:
        (void)WriteCacheValueSilently(index, offset, width, value.data() + offset); // inside the entry
        break;
    }
}

} // namespace

EFI_STATUS SaveLegacyDevOrder(VARIABLE_CACHE_ENTRY* entry)
{
    // Without legacy group options nothing in the cached value maps to stored groups, and
    // writing the cached form (with its markers) would damage the platform's LegacyDevOrder.
    const bool anyGroup = std::any_of(gBootOptions.begin(), gBootOptions.end(),
                                      [](const BOOT_OPTION& option) { return !option.GroupDevices.empty(); });
    if (entry == nullptr || entry->Buffer == nullptr || !anyGroup) {
        return EFI_SUCCESS;
    }
    const std::vector<UINT16> bootOrder = ReadStoredOrder(ReadGlobalVariable(u"BootOrder"));
    if (bootOrder.empty()) {
        return EFI_SUCCESS;
    }
    const std::span<const UINT8> working(static_cast<const UINT8*>(entry->Buffer), size_t(entry->Size));
    const std::optional<SAVED_LEGACY_ORDER> saved = BuildSavedLegacyOrder(bootOrder, working, gDisabledBootMarker);
    if (!saved) {
        return EFI_VOLUME_CORRUPTED; // a damaged group: the stored value and the disabled list stay
    }
    std::vector<UINT8> disabledPaths;
    for (UINT16 index : saved->DisabledDevices) {
        const std::span<const UINT8> path = BbsEntryDevicePath(index);
        disabledPaths.insert(disabledPaths.end(), path.begin(), path.end());
    }

    UINT32 attributes = 0;
    UINTN storedSize = 0;
    CPoolBuffer<UINT8> stored(static_cast<UINT8*>(
        ReadVariableAlloc(LEGACY_DEV_ORDER_NAME, &LEGACY_DEV_ORDER_GUID, &attributes, &storedSize)));
    if (!stored) {
        attributes = EFI_VARIABLE_NV_BS_RT;
    }
    const std::span<const UINT8> old(stored.Get(), stored ? size_t(storedSize) : 0);
    if (!std::equal(old.begin(), old.end(), saved->Stored.begin(), saved->Stored.end())) {
        (void)SignalGuidEvent(&BOOT_ORDER_CHANGED_GUID);
    }
    ReplaceWorkingEntry(VARIABLE_LEGACY_DEV_ORDER, saved->Working); // the entry's old buffer goes here
    EFI_STATUS first = gRT->SetVariable(LEGACY_DEV_ORDER_NAME, &LEGACY_DEV_ORDER_GUID, attributes, saved->Stored.size(),
                                        const_cast<UINT8*>(saved->Stored.data()));
    const EFI_STATUS disabled = gRT->SetVariable(DISABLED_DEVICES_NAME, &DISABLED_DEVICES_GUID, EFI_VARIABLE_NV_BS,
                                                 disabledPaths.size(), disabledPaths.data());
    // An empty list deletes the variable; when none was ever written there is nothing to delete.
    KeepFirstError(first, disabledPaths.empty() && disabled == EFI_NOT_FOUND ? EFI_SUCCESS : disabled);
    return first;
}

EFI_STATUS SaveAllVariables()
{
    CFormTables* tables = GetFormTables();
    if (tables != nullptr && CheckBeforeSave(*tables)) {
        return EFI_ABORTED; // the check showed its own text
    }
    (void)SignalGuidEvent(&SAVE_STARTED_GUID);
    MarkResetRequiredForFrontEnd();

    EFI_STATUS first = EFI_SUCCESS;
    const UINT32 count = std::min(GetVariableCount(), gVariableCacheCount);
    for (UINT32 index = 0; index < count; ++index) {
        VARIABLE_CACHE_ENTRY* entry = &gVariableCache[index];
        const std::span<const UINT8> value = EntryBytes(gVariableCache, gVariableCacheCount, index);
        switch (index) {
        case VARIABLE_BOOT_ORDER:
            if (!value.empty()) {
                KeepFirstError(first,
                               SaveLoadOrder({&gBootOptions, gDisabledBootMarker, BOOT_ORDER, u"Boot", true}, value));
            }
            break;
        case VARIABLE_DRIVER_ORDER:
            if (!value.empty()) {
                KeepFirstError(
                    first,
                    SaveLoadOrder({&gDriverOptions, gDisabledDriverMarker, DRIVER_ORDER, u"Driver", false}, value));
            }
            break;
        case VARIABLE_LEGACY_DEV_ORDER:
            KeepFirstError(first, SaveLegacyDevOrder(entry));
            break;
        default:
            if (!value.empty()) {
                const std::vector<UINT8> copy(value.begin(), value.end()); // the write refreshes the entry
                const EFI_STATUS status = SetVariableByIndex(index, copy.data(), copy.size());
                if (EFI_ERROR(status) && !AlreadyStored(index, copy)) {
                    KeepFirstError(first, status);
                }
            }
            break;
        }
    }
    // The orders no longer name the deleted options; now their variables go too.
    KeepFirstError(first, StoreOptionDeletions());
    RunHook(HOOK_AFTER_SAVE_CHANGES, EmptyMethod);
    (void)SignalGuidEvent(&SAVE_ENDED_GUID);
    return first;
}

EFI_STATUS DiscardChanges(UINT8 ask)
{
    if (ask != 0) {
        if (EFI_STATUS status = Confirm(&gExitActionTexts[EXIT_TEXT_LOAD_PREVIOUS]); EFI_ERROR(status)) {
            return status;
        }
    }
    const std::optional<UINT16> legacyGroup = CurrentLegacyGroupNumber();
    RestoreDeletedOptions();
    FreeAsReadCache();
    EFI_STATUS status = RebuildVariableCache(nullptr, 0);
    if (gSetupData.LanguageCopy != nullptr && gSetupData.LanguageCopySize != 0) {
        (void)SetVariableByIndex(VARIABLE_LANGUAGE, gSetupData.LanguageCopy, gSetupData.LanguageCopySize);
    }
    RunHook(HOOK_AFTER_DISCARD_CHANGES, EmptyMethod);
    ReselectLegacyGroup(legacyGroup);
    if (gSavedDuringSetup == 0) {
        gResetRequired = 0;
    }
    CallbackAllInteractiveControls(EFI_BROWSER_ACTION_RETRIEVE);
    (void)SignalGuidEvent(&CHANGES_DISCARDED_GUID);
    return status;
}

EFI_STATUS LoadDefaultValues(const VARIABLE_CACHE_ENTRY* defaults, const MESSAGE_RECORD* record)
{
    if (record != nullptr) {
        if (EFI_STATUS status = Confirm(record); EFI_ERROR(status)) {
            return status;
        }
    }
    if (defaults == nullptr || gVariableCache == nullptr) {
        return EFI_NOT_READY;
    }
    CFormTables* tables = GetFormTables();
    const std::optional<UINT16> legacyGroup = CurrentLegacyGroupNumber();
    gEngineCallbackActive = 1;
    for (UINT16 page = 0; tables != nullptr && page < tables->PageCount(); ++page) {
        for (UINT32 offset : tables->Page(page)->Controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control != nullptr && control->Opcode != 0) {
                LoadControlDefault(*tables, *control, defaults);
            }
        }
    }
    (void)SignalGuidEvent(&DEFAULTS_LOADED_GUID);
    gEngineCallbackActive = 0;
    ReselectLegacyGroup(legacyGroup);
    gResetRequired = 1;
    RunHook(HOOK_AFTER_LOAD_DEFAULTS, EmptyMethod);
    return EFI_SUCCESS;
}
