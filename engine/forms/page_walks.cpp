#include "engine/forms/page_walks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "efi_globals.h"
#include "engine/forms/conditions.h"
#include "engine/forms/form_parse.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr_package.h"
#include "engine/library/pool.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"

namespace {

constexpr UINT16 kNoOffset = 0xFFFF;

// One stored place of a question: variable, offset and width.
struct VALUE_PLACE {
    UINT32 Variable;
    UINT16 Offset;
    UINT16 Width;
};

bool IsReference(const CONTROL_RECORD& control)
{
    return control.ControlType == CONTROL_TYPE_SUBMENU || control.ControlType == CONTROL_TYPE_REFERENCE;
}

// Variables whose working form is not their stored form: their own save code stores them.
bool HasOwnSaveCode(UINT32 index)
{
    return index == VARIABLE_LANGUAGE || index == VARIABLE_BOOT_ORDER || index == VARIABLE_LEGACY_DEV_ORDER ||
           index == VARIABLE_DRIVER_ORDER;
}

UINT16 PlaceWidth(const CONTROL_RECORD& control)
{
    const UINT8* opcode = reinterpret_cast<const UINT8*>(control.Opcode);
    if (IfrOpcode(opcode) == IFR_ORDERED_LIST) {
        return control.DefaultWidthCopy;
    }
    return GetQuestionWidth(opcode);
}

void CollectPlaces(const CFormTables& tables, CVisitedPages& visited, UINT16 page, std::vector<VALUE_PLACE>& places)
{
    visited.Mark(page);
    const PAGE_BUILD* built = tables.Page(page);
    if (built == nullptr || built->Header.HiiHandle == 0 || built->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
        return;
    }
    for (UINT32 offset : built->Controls) {
        const CONTROL_RECORD* control = tables.Control(offset);
        if (control == nullptr || control->Opcode == 0) {
            continue;
        }
        if (IsReference(*control)) {
            const UINT16 target = control->DestinationPage;
            if (target != CONTROL_NO_DESTINATION && !visited.IsVisited(target)) {
                CollectPlaces(tables, visited, target, places);
            }
            continue;
        }
        const UINT16 at = GetQuestionOffset(tables, *control);
        const UINT16 width = PlaceWidth(*control);
        if ((control->Flags & CONTROL_FLAG_NO_STORAGE) != 0 || width == 0 || at == kNoOffset) {
            continue;
        }
        places.push_back({control->VariableIndex, at, width});
    }
}

std::vector<UINT32> VariablesOf(const std::vector<VALUE_PLACE>& places)
{
    std::vector<UINT32> variables;
    for (const VALUE_PLACE& place : places) {
        if (std::find(variables.begin(), variables.end(), place.Variable) == variables.end()) {
            variables.push_back(place.Variable);
        }
    }
    return variables;
}

EFI_STATUS StoreWhole(UINT32 index, const std::vector<UINT8>& value)
{
    const VARIABLE_RECORD* record = GetVariableRecord(index);
    if (record == nullptr || (record->Flags & VARIABLE_FLAG_NEVER_STORED) != 0) {
        return EFI_SUCCESS;
    }
    if (IsDirectNvramVariable(index, record)) {
        CHAR16 name[VARIABLE_NAME_MAX_CHARS + 1] = {};
        std::memcpy(name, record->Name, sizeof(CHAR16) * VARIABLE_NAME_MAX_CHARS);
        return gRT->SetVariable(name, &record->Guid, record->Attributes, value.size(), value.data());
    }
    return WriteRoutedVariable(index, 0, value.size(), value.data());
}

} // namespace

bool CVisitedPages::IsVisited(UINT16 page) const
{
    return std::find(mPages.begin(), mPages.end(), page) != mPages.end();
}

void CVisitedPages::Mark(UINT16 page)
{
    if (!IsVisited(page)) {
        mPages.push_back(page);
    }
}

EFI_STATUS SubmitPageTree(const CFormTables& tables, CVisitedPages& visited, UINT16 page)
{
    std::vector<VALUE_PLACE> places;
    CollectPlaces(tables, visited, page, places);
    EFI_STATUS first = EFI_SUCCESS;
    for (UINT32 index : VariablesOf(places)) {
        if (HasOwnSaveCode(index) || index >= gVariableCacheCount) {
            continue;
        }
        // The stored value, grown to the working entry; a variable not stored yet starts as the
        // working one.
        UINTN workingSize = 0;
        CPoolBuffer<UINT8> working(static_cast<UINT8*>(CopyWorkingCacheEntry(index, &workingSize)));
        UINTN storedSize = 0;
        CPoolBuffer<UINT8> stored(static_cast<UINT8*>(GetVariableByIndex(index, &storedSize)));
        std::vector<UINT8> value(std::max(storedSize, workingSize), 0);
        const UINT8* base = stored ? stored.Get() : working.Get();
        const UINTN baseSize = stored ? storedSize : workingSize;
        if (base != nullptr && baseSize != 0) {
            std::memcpy(value.data(), base, baseSize);
        }
        for (const VALUE_PLACE& place : places) {
            if (place.Variable != index || place.Offset + place.Width > value.size() || !working) {
                continue;
            }
            const UINTN available =
                place.Offset < workingSize ? std::min<UINTN>(place.Width, workingSize - place.Offset) : 0;
            std::memcpy(value.data() + place.Offset, working.Get() + place.Offset, available);
        }
        if (value.empty()) {
            continue;
        }
        const EFI_STATUS status = StoreWhole(index, value);
        if (EFI_ERROR(status) && !EFI_ERROR(first)) {
            first = status;
        }
        if (!EFI_ERROR(status)) {
            RefreshCacheEntry(index);
        }
    }
    return first;
}

EFI_STATUS ReloadPageTree(const CFormTables& tables, CVisitedPages& visited, UINT16 page)
{
    std::vector<VALUE_PLACE> places;
    CollectPlaces(tables, visited, page, places);
    for (UINT32 index : VariablesOf(places)) {
        UINTN storedSize = 0;
        CPoolBuffer<UINT8> stored(static_cast<UINT8*>(GetVariableByIndex(index, &storedSize)));
        if (!stored) {
            continue;
        }
        for (const VALUE_PLACE& place : places) {
            if (place.Variable == index && UINTN(place.Offset) + place.Width <= storedSize) {
                (void)WriteCacheValueSilently(index, place.Offset, place.Width,
                                              stored.Get() + place.Offset); // a failed write keeps the working value
            }
        }
    }
    return EFI_SUCCESS;
}

UINT16 EvaluateDefaultExpression(const CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId,
                                 std::vector<UINT8>& value)
{
    const UINT8* question = reinterpret_cast<const UINT8*>(control.Opcode);
    value.clear();
    if (question == nullptr || !IfrOpensScope(question)) {
        return 0;
    }
    const UINT8* end = IfrSkipScope(question);
    const UINT8* valueOp = nullptr;
    for (const UINT8* at = IfrNext(question); at < end && valueOp == nullptr; at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_DEFAULT && IfrOpensScope(at) && IfrOpcode(IfrNext(at)) == IFR_VALUE &&
            IfrReadU16(at, offsetof(IFR_DEFAULT_OP, DefaultId)) == defaultId) {
            valueOp = IfrNext(at);
        }
    }
    if (valueOp == nullptr) {
        return 0;
    }
    CEngineValueSource source;
    CConditionEvaluator conditions(tables, source);
    EXPRESSION_OPERAND result;
    if (EFI_ERROR(conditions.Evaluate(control, valueOp, result))) {
        return 0;
    }
    const UINT16 width = GetQuestionWidth(question);
    switch (result.Value.Type) {
    case EXPRESSION_UINT8:
    case EXPRESSION_UINT16:
    case EXPRESSION_UINT32:
    case EXPRESSION_UINT64:
    case EXPRESSION_BOOLEAN: {
        const UINT64 number = ExpressionNumber(result.Value);
        for (UINT16 i = 0; i < width; ++i) {
            value.push_back(i < sizeof(number) ? UINT8(number >> (8 * i)) : 0);
        }
        return width;
    }
    case EXPRESSION_STRING:
        if (!result.HasText) {
            return 0;
        }
        value.assign(width, 0);
        for (size_t i = 0; i < result.Text.size() && 2 * i + 1 < width; ++i) {
            value[2 * i] = UINT8(result.Text[i]);
            value[2 * i + 1] = UINT8(result.Text[i] >> 8);
        }
        return width;
    default:
        return 0; // an undefined or other result is no default
    }
}

namespace {

// A default computed by its expression; the standard store's also becomes the question's
// standard default. Whether there was one; status takes the write's.
bool WriteExpressionDefault(const CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId,
                            EFI_STATUS& status)
{
    std::vector<UINT8> value;
    const UINT16 width = EvaluateDefaultExpression(tables, control, defaultId, value);
    if (width == 0) {
        return false;
    }
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
        const_cast<CFormTables&>(tables).MemoryValue(control.HiiHandle, control.QuestionId) = value;
        return true;
    }
    const UINT16 at = GetQuestionOffset(tables, control);
    status = WriteCacheValue(control.VariableIndex, at, width, value.data());
    if (defaultId == IFR_DEFAULT_ID_STANDARD && gStdDefaultsCache != nullptr) {
        (void)AccessVariableCache(true, gStdDefaultsCache, gStdDefaultsCacheCount, control.VariableIndex, at, width,
                                  value.data()); // a cache that cannot grow keeps its bytes
    }
    return true;
}

EFI_STATUS ApplyExpressionDefault(const CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId,
                                  EFI_STATUS status)
{
    (void)WriteExpressionDefault(tables, control, defaultId, status);
    return status;
}

} // namespace

EFI_STATUS ApplyPageDefaults(const CFormTables& tables, UINT16 page, UINT16 defaultId)
{
    const PAGE_BUILD* built = tables.Page(page);
    if (built == nullptr || built->Header.HiiHandle == 0 || built->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
        return EFI_UNSUPPORTED;
    }
    EFI_STATUS status = EFI_SUCCESS;
    for (UINT32 offset : built->Controls) {
        const CONTROL_RECORD* control = tables.Control(offset);
        const UINT16 width = control == nullptr ? 0 : control->DefaultWidthCopy;
        if (control != nullptr && width != 1 && width != 2 && width != 4 && width != 8) {
            if ((control->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) != 0) {
                status = ApplyExpressionDefault(tables, *control, defaultId, status);
            }
            continue; // default entries are kept for these widths only
        }
        const std::span<const UINT8> defaults = tables.ControlDefaults(offset);
        const size_t entries = size_t(2) * width;
        for (size_t n = 0; n < control->DefaultCount; ++n) {
            const size_t at = entries + n * (sizeof(UINT16) + width);
            if (at + sizeof(UINT16) + width > defaults.size()) {
                break;
            }
            const UINT16 id = UINT16(defaults[at] | (defaults[at + 1] << 8));
            if (id != defaultId) {
                continue;
            }
            std::vector<UINT8> value(defaults.begin() + at + sizeof(UINT16),
                                     defaults.begin() + at + sizeof(UINT16) + width);
            if ((control->Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
                const_cast<CFormTables&>(tables).MemoryValue(control->HiiHandle, control->QuestionId) = value;
                continue;
            }
            status = WriteCacheValue(control->VariableIndex, GetQuestionOffset(tables, *control), width, value.data());
        }
        if ((control->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) != 0) {
            status = ApplyExpressionDefault(tables, *control, defaultId, status);
        }
    }
    return status;
}

bool LoadOwnDefault(CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId)
{
    EFI_STATUS status = EFI_SUCCESS;
    if ((control.Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) != 0 &&
        WriteExpressionDefault(tables, control, defaultId, status)) {
        return true; // a working cache that cannot grow keeps the value it had
    }
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) == 0) {
        return false;
    }
    // The two recorded defaults: manufacturing, then standard.
    const UINTN width = control.DefaultWidthCopy;
    const std::span<const UINT8> defaults = tables.ControlDefaults(tables.OffsetOf(&control));
    const size_t from = defaultId == IFR_DEFAULT_ID_MANUFACTURING ? 0 : width;
    if (width != 0 && defaults.size() >= from + width) {
        tables.MemoryValue(control.HiiHandle, control.QuestionId)
            .assign(defaults.begin() + from, defaults.begin() + from + width);
    }
    return true; // never an engine variable
}

namespace {

constexpr UINTN kColumnPixels = 19;
constexpr EFI_STRING_ID kNoString = 0xFFFF;

} // namespace

UINTN GetStringColumns(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(id == kNoString ? nullptr : GetHiiString(handle, id, nullptr));
    return text ? GetStringDisplayWidth(text.Get()) / kColumnPixels : 0;
}

UINTN GetStringMaxLineColumns(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    CPoolBuffer<CHAR16> text(id == kNoString ? nullptr : GetHiiString(handle, id, nullptr));
    if (!text) {
        return 0;
    }
    UINTN widest = 0;
    std::u16string line;
    for (const CHAR16* c = text.Get();; ++c) {
        if (*c == 0 || (c[0] == u'\r' && c[1] == u'\n')) {
            widest = std::max<UINTN>(widest, GetStringDisplayWidth(line.c_str()) / kColumnPixels);
            line.clear();
            if (*c == 0) {
                break;
            }
            ++c; // the LF of the pair
            continue;
        }
        line.push_back(*c);
    }
    return widest;
}

EFI_STRING_ID NewStringInAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* text)
{
    EFI_STRING_ID current = id == 0 ? kNoString : id;
    for (UINT32 i = 0; gLanguageList != nullptr && i < gLanguageCount; ++i) {
        const EFI_STRING_ID set =
            SetHiiString(handle, current == kNoString ? 0 : current, gLanguageList[i].WideCode, text);
        if (set != kNoString) {
            current = set;
        }
    }
    return current;
}
