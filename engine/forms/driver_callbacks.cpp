#include "engine/forms/driver_callbacks.h"

#include <algorithm>
#include <cstring>

#include "efi_globals.h"
#include "engine/core/entry.h"
#include "engine/core/upcalls.h"
#include "engine/forms/callback_state.h"
#include "engine/forms/conditions.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr_package.h"
#include "engine/library/pool.h"
#include "engine/strings/upcalls.h"
#include "engine/variables/variable_cache.h"

EFI_BROWSER_ACTION_REQUEST gLastActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;

namespace {

constexpr UINT8 kTypeUndefined = IFR_TYPE_UNDEFINED;
constexpr UINT64 kAllOnesHandle = ~UINT64(0);

std::vector<UINT8> gOldValue;
bool gHaveOldValue = false;

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}

bool ReadsNoValue(UINT8 code)
{
    return code == IFR_ACTION || code == IFR_REF;
}

bool SendsChanged(UINT8 code)
{
    switch (code) {
    case IFR_ONE_OF:
    case IFR_CHECKBOX:
    case IFR_NUMERIC:
    case IFR_PASSWORD:
    case IFR_ACTION:
    case IFR_DATE:
    case IFR_TIME:
    case IFR_STRING:
    case IFR_ORDERED_LIST:
        return true;
    default:
        return false;
    }
}

// The discard requests: their value is not written back.
bool IsDiscardRequest(EFI_BROWSER_ACTION_REQUEST request)
{
    return request == EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT ||
           request == EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD;
}

UINT16 ValueWidth(const CONTROL_RECORD& control)
{
    const UINT8* opcode = OpcodeOf(control);
    if (IfrOpcode(opcode) == IFR_ORDERED_LIST) {
        return control.DefaultWidthCopy != 0 ? control.DefaultWidthCopy
                                             : IfrReadU8(opcode, offsetof(IFR_ORDERED_LIST_OP, MaxContainers));
    }
    return GetQuestionWidth(opcode);
}

EFI_STATUS ReadControlBytes(const CFormTables& tables, const CONTROL_RECORD& control, std::vector<UINT8>& bytes)
{
    bytes.assign(ValueWidth(control), 0);
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
        const std::vector<UINT8>* kept = tables.FindMemoryValue(control.HiiHandle, control.QuestionId);
        for (size_t i = 0; kept != nullptr && i < bytes.size() && i < kept->size(); ++i) {
            bytes[i] = (*kept)[i];
        }
        return EFI_SUCCESS;
    }
    return bytes.empty() ? EFI_SUCCESS
                         : ReadCacheValue(control.VariableIndex, GetQuestionOffset(tables, control), bytes.size(),
                                          bytes.data(), 0);
}

EFI_STATUS WriteControlBytes(CFormTables& tables, const CONTROL_RECORD& control, const std::vector<UINT8>& bytes)
{
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) != 0) {
        tables.MemoryValue(control.HiiHandle, control.QuestionId) = bytes; // never an engine variable
        return EFI_SUCCESS;
    }
    return bytes.empty()
               ? EFI_SUCCESS
               : WriteCacheValue(control.VariableIndex, GetQuestionOffset(tables, control), bytes.size(), bytes.data());
}

EFI_BROWSER_ACTION ActionOf(UINTN selector)
{
    return selector == CALLBACK_SELECTOR_CHANGE ? EFI_BROWSER_ACTION_CHANGING : EFI_BROWSER_ACTION(selector);
}

bool IsKnownSelector(UINTN selector)
{
    return selector == CALLBACK_SELECTOR_CHANGE || selector == CALLBACK_SELECTOR_RETRIEVE ||
           selector == CALLBACK_SELECTOR_FORM_OPEN || selector == CALLBACK_SELECTOR_FORM_CLOSE ||
           selector == CALLBACK_SELECTOR_DEFAULT_STANDARD || selector == CALLBACK_SELECTOR_DEFAULT_MANUFACTURING;
}

} // namespace

EFI_STATUS InvokeConfigAccessCallback(EFI_HII_HANDLE hiiHandle, EFI_QUESTION_ID question, UINT8 type, void* value,
                                      EFI_BROWSER_ACTION action, EFI_BROWSER_ACTION_REQUEST* request)
{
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
    EFI_BROWSER_ACTION_REQUEST asked = EFI_BROWSER_ACTION_REQUEST_NONE;
    const UINT8 wasActive = gEngineCallbackActive;
    {
        CCallbackRunningScope running;
        gEngineCallbackActive = 1;
        status = protocol->Callback(protocol, action, question, type, static_cast<EFI_IFR_TYPE_VALUE*>(value), &asked);
    }
    gEngineCallbackActive = wasActive;
    if (request != nullptr) {
        *request = asked;
    }
    return status;
}

namespace {

// The snapshot may hold a password as typed: its bytes are wiped before they are let go.
void DropOldValue()
{
    if (!gOldValue.empty()) {
        WipeMemory(gOldValue.data(), gOldValue.size());
    }
    gOldValue.clear();
    gHaveOldValue = false;
}

} // namespace

void SnapshotControlValue(const CFormTables& tables, const CONTROL_RECORD* control)
{
    DropOldValue();
    if (control != nullptr && (control->Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
        gHaveOldValue = !EFI_ERROR(ReadControlBytes(tables, *control, gOldValue));
    }
}

EFI_STATUS CallDriverCallback(CFormTables& tables, const CONTROL_RECORD& control, UINTN selector)
{
    if (!IsKnownSelector(selector)) {
        return EFI_UNSUPPORTED;
    }
    if (control.HiiHandle == kAllOnesHandle || control.HiiHandle == 0) {
        return EFI_SUCCESS;
    }
    const EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
    const UINT8 code = IfrOpcode(OpcodeOf(control));
    EFI_IFR_TYPE_VALUE small{};
    std::vector<UINT8> value;
    UINT8 type = kTypeUndefined;
    const bool formOpen = selector == CALLBACK_SELECTOR_FORM_OPEN;
    if (!formOpen && !ReadsNoValue(code)) {
        const EFI_STATUS read = ReadControlBytes(tables, control, value);
        if (EFI_ERROR(read)) {
            return read;
        }
        // The driver sees the old value in the browser data and the new one as its argument.
        if (gHaveOldValue && gOldValue.size() == value.size()) {
            (void)WriteControlBytes(tables, control, gOldValue); // the new value is written back below
        }
    }
    switch (code) {
    case IFR_ONE_OF:
    case IFR_NUMERIC:
        type = IfrReadU8(OpcodeOf(control), offsetof(IFR_NUMERIC_OP, Flags)) & IFR_NUMERIC_SIZE_MASK;
        break;
    case IFR_CHECKBOX:
        type = IFR_TYPE_BOOLEAN;
        break;
    case IFR_DATE:
        type = IFR_TYPE_DATE;
        break;
    case IFR_TIME:
        type = IFR_TYPE_TIME;
        break;
    case IFR_ORDERED_LIST:
        type = IFR_TYPE_BUFFER;
        break;
    case IFR_ACTION:
        type = IFR_TYPE_ACTION;
        small.string = IfrReadU16(OpcodeOf(control), offsetof(IFR_ACTION_OP, QuestionConfig));
        break;
    case IFR_REF:
        type = IFR_TYPE_REF;
        break;
    case IFR_STRING:
    case IFR_PASSWORD: {
        std::u16string text;
        for (size_t i = 0; i + 1 < value.size(); i += sizeof(CHAR16)) {
            const CHAR16 c = CHAR16(value[i] | (value[i + 1] << 8));
            if (c == 0) {
                break;
            }
            text.push_back(c);
        }
        type = IFR_TYPE_STRING;
        small.string = NewHiiStringAllLanguages(handle, text.c_str());
        break;
    }
    default:
        if (!formOpen) {
            return EFI_SUCCESS; // statements carry nothing a driver could be told
        }
        break;
    }
    if (formOpen) {
        type = kTypeUndefined;
    }
    const bool buffer = code == IFR_ORDERED_LIST && !formOpen;
    if (!buffer && type != IFR_TYPE_STRING && type != IFR_TYPE_ACTION && !value.empty()) {
        std::memcpy(&small, value.data(), std::min(value.size(), sizeof(small)));
    }
    void* argument = buffer ? static_cast<void*>(value.data()) : static_cast<void*>(&small);

    UINT32 variable = control.VariableIndex;
    if (EFI_ERROR(PushCallbackContext(handle, variable))) {
        return EFI_OUT_OF_RESOURCES; // ten nested calls are the most
    }
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    EFI_STATUS status =
        InvokeConfigAccessCallback(handle, control.QuestionId, type, argument, ActionOf(selector), &request);
    PopCallbackContext();

    // A driver without a CHANGING handler takes the user's value as it stands.
    const bool changing = selector == CALLBACK_SELECTOR_CHANGE;
    if (changing && status == EFI_UNSUPPORTED) {
        status = EFI_SUCCESS;
    }
    const bool writeBack = (status == EFI_SUCCESS || status == EFI_NOT_FOUND) && !ReadsNoValue(code) && !formOpen &&
                           control.ControlType != CONTROL_TYPE_SUBMENU && !IsDiscardRequest(request);
    if (writeBack && type != IFR_TYPE_STRING) {
        if (!buffer && !value.empty()) {
            std::memcpy(value.data(), &small, std::min(value.size(), sizeof(small)));
        }
        (void)WriteControlBytes(tables, control, value); // the value the driver left
    } else if (EFI_ERROR(status) && gHaveOldValue && changing) {
        (void)WriteControlBytes(tables, control, gOldValue); // the old value stays
    }
    if (changing && status == EFI_SUCCESS && SendsChanged(code)) {
        EFI_BROWSER_ACTION_REQUEST changed = EFI_BROWSER_ACTION_REQUEST_NONE;
        if (!EFI_ERROR(PushCallbackContext(handle, variable))) {
            (void)InvokeConfigAccessCallback(handle, control.QuestionId, type, argument, EFI_BROWSER_ACTION_CHANGED,
                                             &changed); // its status does not change the edit
            PopCallbackContext();
        }
        if (request == EFI_BROWSER_ACTION_REQUEST_NONE) {
            request = changed;
        }
    }
    gLastActionRequest = request;
    DropOldValue();
    return status;
}

void CallbackAllInteractiveControls(EFI_BROWSER_ACTION action)
{
    CFormTables* tables = GetFormTables();
    if (tables == nullptr) {
        return;
    }
    const UINT8 wasActive = gEngineCallbackActive;
    gEngineCallbackActive = 1;
    for (UINT16 page = 1; page < tables->PageCount(); ++page) {
        const UINT64 handle = tables->Page(page)->Header.HiiHandle;
        if (handle == 0 || handle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        const std::vector<UINT32> controls = tables->Page(page)->Controls; // a driver may change the page
        for (UINT32 offset : controls) {
            const CONTROL_RECORD* control = tables->Control(offset);
            if (control != nullptr && (control->Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
                SnapshotControlValue(*tables, nullptr);
                (void)CallDriverCallback(*tables, *control, action); // one driver's failure stops no other
            }
        }
    }
    gEngineCallbackActive = wasActive;
}
