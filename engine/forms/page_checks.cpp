#include "engine/forms/page_checks.h"

#include "efi_globals.h"
#include "engine/forms/conditions.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr_package.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "vendor/post_services.h"

namespace {

constexpr UINT8 kBoxKindOk = 1;
constexpr size_t kErrorStringOffset = 2;
constexpr UINT16 kNoOffset = 0xFFFF;

// Shows the box of a check that holds; false when the POST services cannot show one.
bool ShowCheckBox(const CFormTables& tables, UINT32 offset, EFI_STRING_ID title)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &interface))) {
        return false;
    }
    auto* services = static_cast<ZUL_POST_SERVICES_PROTOCOL*>(interface);
    const CONTROL_RECORD* control = tables.Control(offset);
    const UINT8* check = tables.CheckOpcode(offset);
    const EFI_STRING_ID textId = IfrReadU16(check, kErrorStringOffset);
    CPoolBuffer<CHAR16> heading(GetHiiString(ENGINE_PACKAGE_LIST, title, nullptr));
    CPoolBuffer<CHAR16> text(textId == INVALID_STRING_ID
                                 ? nullptr
                                 : GetHiiString(reinterpret_cast<EFI_HII_HANDLE>(control->HiiHandle), textId, nullptr));
    UINT8 button = 0;
    (void)services->ShowPostMessageBox(heading.Get(), text ? text.Get() : u"", kBoxKindOk, &button); // a notice only
    return true;
}

bool CheckPage(CFormTables& tables, CConditionEvaluator& conditions, UINT16 page, UINT16 type, CONTROL_STATE state,
               EFI_STRING_ID title)
{
    const PAGE_BUILD* built = tables.Page(page);
    if (built == nullptr || built->Header.HiiHandle == 0 || built->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
        return false;
    }
    for (UINT32 offset : built->Controls) {
        const CONTROL_RECORD* control = tables.Control(offset);
        if (control != nullptr && control->ControlType == type &&
            conditions.EvaluateControlCondition(offset) == state && ShowCheckBox(tables, offset, title)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool CheckInconsistentIf(CFormTables& tables, UINT16 page)
{
    CEngineValueSource source;
    CConditionEvaluator conditions(tables, source);
    return CheckPage(tables, conditions, page, CONTROL_TYPE_INCONSISTENT_IF, CONTROL_STATE_INCONSISTENT,
                     INCONSISTENCY_TITLE_STRING);
}

bool CheckNoSubmitIf(CFormTables& tables)
{
    CEngineValueSource source;
    CConditionEvaluator conditions(tables, source);
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        if (CheckPage(tables, conditions, page, CONTROL_TYPE_NO_SUBMIT_IF, CONTROL_STATE_NO_SUBMIT,
                      SUBMIT_ERROR_TITLE_STRING)) {
            return true;
        }
    }
    return false;
}

bool PageHasEditedValue(const CFormTables& tables, UINT16 page)
{
    const PAGE_BUILD* built = tables.Page(page);
    if (built == nullptr || built->Header.HiiHandle == 0 || built->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
        return false;
    }
    if (gSetupEntryCache == nullptr) {
        return gValuesModified != 0;
    }
    for (UINT32 offset : built->Controls) {
        const CONTROL_RECORD* control = tables.Control(offset);
        const UINT8* opcode = control == nullptr ? nullptr : reinterpret_cast<const UINT8*>(control->Opcode);
        if (opcode == nullptr || !IsQuestionOpcode(IfrOpcode(opcode)) ||
            (control->Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
            continue;
        }
        const UINT16 width =
            IfrOpcode(opcode) == IFR_ORDERED_LIST ? control->DefaultWidthCopy : GetQuestionWidth(opcode);
        const UINT16 at = GetQuestionOffset(tables, *control);
        if (width == 0 || at == kNoOffset) {
            continue;
        }
        std::vector<UINT8> now(width, 0);
        std::vector<UINT8> before(width, 0);
        const EFI_STATUS working = AccessVariableCache(false, gVariableCache, gVariableCacheCount,
                                                       control->VariableIndex, at, width, now.data());
        const EFI_STATUS started = AccessVariableCache(false, gSetupEntryCache, gSetupEntryCacheCount,
                                                       control->VariableIndex, at, width, before.data());
        if (EFI_ERROR(working) != EFI_ERROR(started) || now != before) {
            return true;
        }
    }
    return false;
}

bool CheckLeavingPage(CFormTables& tables, UINT16 page)
{
    return PageHasEditedValue(tables, page) && CheckInconsistentIf(tables, page);
}

bool CheckBeforeSave(CFormTables& tables)
{
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        if (CheckLeavingPage(tables, page)) {
            return true;
        }
    }
    return CheckNoSubmitIf(tables);
}
