#include "engine/values/control_values.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/conditions.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/opcode_access.h"
#include "engine/forms/package_notifications.h"
#include "engine/forms/refresh_events.h"
#include "engine/library/nvram.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"

namespace {

constexpr UINT16 kTextWidth = 2;
constexpr UINT8 kFirstMonth = 1;
constexpr UINT8 kLastMonth = 12;
constexpr UINT8 kFirstDay = 1;
constexpr UINT8 kLastDay = 31;
constexpr UINT8 kLastHour = 23;
constexpr UINT8 kLastMinute = 59;

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}

UINT8 StorageKind(const CONTROL_RECORD& control)
{
    return IfrReadU8(OpcodeOf(control), offsetof(IFR_DATE_TIME_OP, Flags)) & IFR_DATE_TIME_STORAGE_MASK;
}

// The wanted field when it lies in range, else the stored one when that does, else the first.
UINT8 Field(UINT8 wanted, UINT8 stored, UINT8 first, UINT8 last)
{
    if (wanted >= first && wanted <= last) {
        return wanted;
    }
    return (stored >= first && stored <= last) ? stored : first;
}

} // namespace

UINT16 GetControlDataWidth(const CONTROL_RECORD& control)
{
    switch (control.ControlType) {
    case CONTROL_TYPE_TEXT:
        return kTextWidth;
    case CONTROL_TYPE_DATE:
        return sizeof(EFI_HII_DATE);
    case CONTROL_TYPE_TIME:
        return sizeof(EFI_HII_TIME);
    case CONTROL_TYPE_ONE_OF:
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_GUID_CHECKBOX:
    case CONTROL_TYPE_NUMERIC:
    case CONTROL_TYPE_PASSWORD:
    case CONTROL_TYPE_STRING:
        return GetQuestionWidth(OpcodeOf(control));
    case CONTROL_TYPE_ORDERED_LIST:
        return IfrReadU8(OpcodeOf(control), offsetof(IFR_ORDERED_LIST_OP, MaxContainers));
    default:
        return 0;
    }
}

EFI_STATUS GetDateTimeValue(const CFormTables& tables, const CONTROL_RECORD& control, EFI_TIME* time)
{
    if (time == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (control.Opcode == 0) {
        return gRT->GetTime(time, nullptr);
    }
    switch (StorageKind(control)) {
    case IFR_DATE_TIME_STORAGE_CLOCK:
        return gRT->GetTime(time, nullptr);
    case IFR_DATE_TIME_STORAGE_WAKEUP: {
        BOOLEAN enabled = 0;
        BOOLEAN pending = 0;
        return gRT->GetWakeupTime(&enabled, &pending, time);
    }
    case IFR_DATE_TIME_STORAGE_NORMAL:
        break;
    default:
        return EFI_UNSUPPORTED;
    }
    const UINTN offset = GetQuestionOffset(tables, control);
    if (IfrOpcode(OpcodeOf(control)) == IFR_DATE) {
        UINT8 date[sizeof(EFI_HII_DATE)] = {};
        const EFI_STATUS status = ReadCacheValue(control.VariableIndex, offset, sizeof(date), date, 0);
        time->Year = UINT16(date[0] | (date[1] << 8));
        time->Month = date[2];
        time->Day = date[3];
        return status;
    }
    UINT8 clock[sizeof(EFI_HII_TIME)] = {};
    const EFI_STATUS status = ReadCacheValue(control.VariableIndex, offset, sizeof(clock), clock, 0);
    time->Hour = clock[0];
    time->Minute = clock[1];
    time->Second = clock[2];
    return status;
}

EFI_STATUS SetDateTimeValue(const CFormTables& tables, const CONTROL_RECORD& control, const EFI_TIME* time)
{
    if (time == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_TIME copy = *time;
    if (control.Opcode == 0 || StorageKind(control) == IFR_DATE_TIME_STORAGE_CLOCK) {
        return gRT->SetTime(&copy);
    }
    if (StorageKind(control) == IFR_DATE_TIME_STORAGE_WAKEUP) {
        return gRT->SetWakeupTime(1, &copy);
    }
    if (StorageKind(control) != IFR_DATE_TIME_STORAGE_NORMAL) {
        return EFI_UNSUPPORTED;
    }
    EFI_TIME stored{};
    (void)GetDateTimeValue(tables, control, &stored); // a value never stored reads as zeros
    const UINTN offset = GetQuestionOffset(tables, control);
    if (IfrOpcode(OpcodeOf(control)) == IFR_DATE) {
        const UINT8 date[sizeof(EFI_HII_DATE)] = {UINT8(time->Year), UINT8(time->Year >> 8),
                                                  Field(time->Month, stored.Month, kFirstMonth, kLastMonth),
                                                  Field(time->Day, stored.Day, kFirstDay, kLastDay)};
        return WriteCacheValue(control.VariableIndex, offset, sizeof(date), date);
    }
    const UINT8 clock[sizeof(EFI_HII_TIME)] = {Field(time->Hour, stored.Hour, 0, kLastHour),
                                               Field(time->Minute, stored.Minute, 0, kLastMinute),
                                               Field(time->Second, stored.Second, 0, kLastMinute)};
    return WriteCacheValue(control.VariableIndex, offset, sizeof(clock), clock);
}

EFI_STATUS ReadQuestionBytes(const CFormTables& tables, const CONTROL_RECORD& control, UINTN size, void* bytes,
                             bool standardDefault)
{
    if (bytes == nullptr || size == 0) {
        return EFI_INVALID_PARAMETER;
    }
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) == 0) {
        return ReadCacheValue(control.VariableIndex, GetQuestionOffset(tables, control), size, bytes,
                              standardDefault ? 1 : 0);
    }
    auto* out = static_cast<UINT8*>(bytes);
    std::memset(out, 0, size);
    if (standardDefault) {
        // The recorded defaults: manufacturing, then standard, each of the default width.
        const UINTN width = control.DefaultWidthCopy;
        const std::span<const UINT8> defaults = tables.ControlDefaults(tables.OffsetOf(&control));
        if (width == 0 || defaults.size() < 2 * width) {
            return EFI_NOT_FOUND;
        }
        std::memcpy(out, defaults.data() + width, std::min(size, width));
        return EFI_SUCCESS;
    }
    if (const std::vector<UINT8>* kept = tables.FindMemoryValue(control.HiiHandle, control.QuestionId)) {
        std::memcpy(out, kept->data(), std::min<size_t>(size, kept->size()));
    }
    return EFI_SUCCESS;
}

EFI_STATUS WriteQuestionBytes(CFormTables& tables, const CONTROL_RECORD& control, UINTN size, const void* bytes)
{
    if (bytes == nullptr || size == 0) {
        return EFI_INVALID_PARAMETER;
    }
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) == 0) {
        return WriteCacheValue(control.VariableIndex, GetQuestionOffset(tables, control), size, bytes);
    }
    const auto* in = static_cast<const UINT8*>(bytes);
    tables.MemoryValue(control.HiiHandle, control.QuestionId).assign(in, in + size);
    return EFI_SUCCESS;
}

EFI_STATUS GetControlIndexByQuestion(const CFormTables& tables, UINT16 page, EFI_QUESTION_ID question, UINT32* index)
{
    const PAGE_BUILD* built = tables.Page(page);
    if (built == nullptr || index == nullptr) {
        return EFI_NOT_FOUND;
    }
    for (UINT32 i = 0; i < built->Controls.size(); ++i) {
        const CONTROL_RECORD* control = tables.Control(built->Controls[i]);
        const UINT8* opcode = control == nullptr ? nullptr : OpcodeOf(*control);
        if (opcode != nullptr && IsQuestionOpcode(IfrOpcode(opcode)) &&
            IfrReadU16(opcode, offsetof(IFR_QUESTION_OP, Question.QuestionId)) == question) {
            *index = i;
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

bool IsPasswordEncoded(const CONTROL_RECORD& control)
{
    // The board's table of exceptions has one empty entry, so the variable decides.
    return control.VariableIndex == VARIABLE_ENGINE_SETTINGS || control.VariableIndex == VARIABLE_HDD_SECURITY;
}

EFI_STATUS NotifyQuestionChanged(EFI_HII_HANDLE hiiHandle, EFI_QUESTION_ID question, UINT64 value)
{
    constexpr UINT8 kTypeNumber64 = 3;
    EFI_HANDLE driver = nullptr;
    void* access = nullptr;
    EFI_STATUS status = LocateHiiProtocols();
    if (!EFI_ERROR(status)) {
        status = gHiiDatabase->GetPackageListHandle(gHiiDatabase, hiiHandle, &driver);
    }
    if (!EFI_ERROR(status)) {
        status = gBS->HandleProtocol(driver, &EFI_HII_CONFIG_ACCESS_PROTOCOL_GUID, &access);
    }
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* protocol = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(access);
    EFI_IFR_TYPE_VALUE argument{};
    argument.u64 = value;
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    {
        CCallbackRunningScope running;
        // The driver's answer changes nothing here: the value is the engine's already.
        (void)protocol->Callback(protocol, EFI_BROWSER_ACTION_CHANGED, question, kTypeNumber64, &argument, &request);
    }
    return ProcessPackageListChanges();
}

EFI_STATUS RouteActionConfig(const CONTROL_RECORD* control)
{
    const UINT8* op = control == nullptr ? nullptr : OpcodeOf(*control);
    if (op == nullptr) {
        return EFI_UNSUPPORTED;
    }
    if (IfrOpcode(op) != IFR_ACTION || IfrLength(op) < sizeof(IFR_ACTION_OP)) {
        return EFI_SUCCESS;
    }
    const EFI_STRING_ID id = IfrReadU16(op, offsetof(IFR_ACTION_OP, QuestionConfig));
    if (id == 0) {
        return EFI_SUCCESS;
    }
    CPoolBuffer<CHAR16> config(GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(control->HiiHandle), id, nullptr));
    if (!config || config.Get()[0] == 0) {
        return EFI_SUCCESS;
    }
    EFI_STATUS status = LocateHiiProtocols();
    if (EFI_ERROR(status) || gHiiConfigRouting == nullptr) {
        return EFI_ERROR(status) ? status : EFI_NOT_READY;
    }
    CHAR16* progress = nullptr;
    CCallbackRunningScope running;
    return gHiiConfigRouting->RouteConfig(gHiiConfigRouting, config.Get(), &progress);
}

namespace {

// The stored bytes of a control's value: from NVRAM for the engine's own variables and EFI
// stores, through config routing for the others. False when nothing can be read.
bool ReadStoredBytes(UINT32 index, UINTN offset, UINTN width, std::vector<UINT8>& bytes)
{
    VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr) {
        return false;
    }
    bytes.assign(width, 0);
    if (IsDirectNvramVariable(index, record)) {
        if (record->Attributes == 0) {
            record->Attributes = EFI_VARIABLE_NV_BS_RT;
        }
        UINTN size = 0;
        CPoolBuffer<UINT8> stored(static_cast<UINT8*>(ReadVariableAlloc(record->Name, &record->Guid, nullptr, &size)));
        if (!stored || size == 0) {
            return true; // a missing variable reads as zeros
        }
        if (size < offset + width) {
            return false;
        }
        for (UINTN i = 0; i < width; ++i) {
            bytes[i] = stored[offset + i];
        }
        return true;
    }
    if (record->Size < offset + width) {
        return false;
    }
    UINTN size = record->Size;
    CPoolBuffer<UINT8> routed(static_cast<UINT8*>(ReadRoutedVariable(index, 0, &size)));
    if (!routed || size < offset + width) {
        return false;
    }
    for (UINTN i = 0; i < width; ++i) {
        bytes[i] = routed[offset + i];
    }
    return true;
}

} // namespace

EFI_STATUS RefreshControlValue(CFormTables& tables, const CONTROL_RECORD& control)
{
    if (control.Opcode == 0 || (control.Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
        return EFI_SUCCESS; // nothing is stored, so nothing can have changed
    }
    const UINTN offset = GetQuestionOffset(tables, control);
    UINTN stored = GetControlDataWidth(control);
    UINTN compared = GetQuestionWidth(OpcodeOf(control));
    if (control.ControlType == CONTROL_TYPE_ORDERED_LIST) {
        CEngineValueSource source;
        CConditionEvaluator conditions(tables, source);
        OPTION_LIST options;
        UINT8 type = 0;
        UINT16 width = 0;
        if (EFI_ERROR(GetOneOfOptions(conditions, control, options)) ||
            !GetOptionValueType(conditions, control, type, width)) {
            return EFI_SUCCESS;
        }
        stored = compared = UINTN(width) * options.Values.size();
    }
    std::vector<UINT8> bytes;
    if (stored == 0 || !ReadStoredBytes(control.VariableIndex, offset, stored, bytes)) {
        return EFI_SUCCESS;
    }
    if (stored < compared) {
        return EFI_UNSUPPORTED;
    }
    switch (control.ControlType) {
    case CONTROL_TYPE_DATE:
    case CONTROL_TYPE_TIME:
        if (StorageKind(control) != IFR_DATE_TIME_STORAGE_NORMAL) {
            return EFI_SUCCESS; // the clock is read when the row is drawn
        }
        break;
    case CONTROL_TYPE_ONE_OF:
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_GUID_CHECKBOX:
    case CONTROL_TYPE_NUMERIC:
    case CONTROL_TYPE_PASSWORD:
    case CONTROL_TYPE_ORDERED_LIST:
    case CONTROL_TYPE_STRING:
        break;
    default:
        return EFI_UNSUPPORTED;
    }
    std::vector<UINT8> working(compared, 0);
    if (EFI_ERROR(ReadCacheValue(control.VariableIndex, offset, compared, working.data(), 0))) {
        return EFI_SUCCESS;
    }
    if (!std::equal(working.begin(), working.end(), bytes.begin())) {
        // The store changed under the form: not an edit, so no hook and no modified flag.
        return AccessVariableCache(true, gVariableCache, gVariableCacheCount, control.VariableIndex, offset, compared,
                                   bytes.data());
    }
    if ((control.Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
        (void)CallDriverCallback(tables, control, CALLBACK_SELECTOR_RETRIEVE); // the driver may refuse
    }
    return EFI_SUCCESS;
}

size_t RunPendingRefreshEvents()
{
    CFormTables* tables = GetFormTables();
    if (tables == nullptr) {
        return 0;
    }
    size_t refreshed = 0;
    for (const CONTROL_RECORD& control : TakePendingRefreshes()) {
        (void)RefreshControlValue(*tables, control); // a value that cannot be read stays shown
        if ((control.Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
            SnapshotControlValue(*tables, &control);
            (void)CallDriverCallback(*tables, control, CALLBACK_SELECTOR_CHANGE);
        }
        ++refreshed;
    }
    return refreshed;
}

UINT8* CopyControlOpcodes(CFormTables& tables, CONTROL_RECORD& control, UINT32 extra)
{
    const UINT8* question = OpcodeOf(control);
    const UINT8* condition = reinterpret_cast<const UINT8*>(control.Condition);
    if (question == nullptr || tables.PackageEnd(question) == nullptr) {
        return nullptr;
    }
    if (condition != nullptr && (condition > question || tables.PackageEnd(condition) != tables.PackageEnd(question))) {
        return nullptr;
    }
    const size_t before = condition == nullptr ? 0 : size_t(question - condition);
    // Every scope opened on the way to the question, and the question's own, needs its END.
    size_t scopes = 1;
    for (const UINT8* at = condition; at != nullptr && at < question; at = IfrNext(at)) {
        scopes += IfrOpensScope(at) ? 1 : 0;
        scopes -= (IfrOpcode(at) == IFR_END && scopes > 1) ? 1 : 0;
    }
    constexpr size_t kSlack = 40;
    const size_t size =
        extra * COPIED_OPTION_MAX_SIZE + before + IfrLength(question) + scopes * sizeof(IFR_OP_HEADER) + kSlack;
    UINT8* copy = tables.AdoptOpcodeBuffer(size);
    if (before != 0) {
        std::memcpy(copy, condition, before);
    }
    std::memcpy(copy + before, question, IfrLength(question));
    control.Condition = condition == nullptr ? 0 : UINT64(reinterpret_cast<UINTN>(copy));
    control.Opcode = UINT64(reinterpret_cast<UINTN>(copy + before));
    return copy + before;
}
