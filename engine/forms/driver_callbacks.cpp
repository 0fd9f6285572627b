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
#include "engine/forms/upcalls.h"
#include "engine/hooks/hooks.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "engine/strings/upcalls.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"

EFI_BROWSER_ACTION_REQUEST gLastActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;

namespace {

constexpr UINT8 kTypeUndefined = IFR_TYPE_UNDEFINED;
constexpr UINT64 kAllOnesHandle = ~UINT64(0);

std::vector<UINT8> gOldValue;
bool gHaveOldValue = false;
// The typed text of a password question, question-width bytes, and the control it is for.
std::vector<UINT8> gPasswordValue;
const CONTROL_RECORD* gPasswordControl = nullptr;
// The engine keeps its own passwords (the setup and drive-security variables) encoded; other
// drivers own the form of theirs.
constexpr UINT32 kEncodedPasswordVariables[] = {5, 6};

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
    // A package list that no driver handle published has no driver to call: as for a driver
    // without the access protocol, the call is unsupported.
    if (!EFI_ERROR(status) && driver == nullptr) {
        status = EFI_UNSUPPORTED;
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

void DropPasswordValue()
{
    if (!gPasswordValue.empty()) {
        WipeMemory(gPasswordValue.data(), gPasswordValue.size());
    }
    gPasswordValue.clear();
    gPasswordControl = nullptr;
}

bool IsEncodedPassword(const CONTROL_RECORD& control)
{
    if (IfrOpcode(OpcodeOf(control)) != IFR_PASSWORD) {
        return false;
    }
    for (UINT32 index : kEncodedPasswordVariables) {
        if (control.VariableIndex == index && (control.Flags & CONTROL_FLAG_NO_STORAGE) == 0) {
            return true;
        }
    }
    return false;
}

std::u16string TextOf(const std::vector<UINT8>& bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += sizeof(CHAR16)) {
        const CHAR16 c = CHAR16(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

// The question-width bytes of a text: cut at the width, zeros behind it.
std::vector<UINT8> TextBytes(const std::u16string& text, size_t width)
{
    std::vector<UINT8> bytes(width, 0);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < width; ++i) {
        bytes[2 * i] = UINT8(text[i]);
        bytes[2 * i + 1] = UINT8(text[i] >> 8);
    }
    return bytes;
}

// The text the driver left under the string id, stored back: a newly typed or changed text
// only, so that a stored (perhaps encoded) value that came back unchanged is never rewritten.
void WriteBackText(CFormTables& tables, const CONTROL_RECORD& control, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                   const std::u16string& sent, bool typed, UINTN width)
{
    CPoolBuffer<CHAR16> left(id == INVALID_STRING_ID ? nullptr : GetHiiString(handle, id, nullptr));
    if (!left && !typed) {
        return; // the driver's package holds no such string: nothing to store
    }
    // Without a string the driver could not have changed the text: a typed one stands.
    std::u16string text = left ? u"" : sent;
    for (const CHAR16* c = left.Get(); c != nullptr && *c != 0 && text.size() < width; ++c) {
        text.push_back(*c);
    }
    if (!typed && text == sent) {
        WipeMemory(text.data(), text.size() * sizeof(CHAR16));
        return;
    }
    std::vector<UINT8> bytes = TextBytes(text, width);
    WipeMemory(text.data(), text.size() * sizeof(CHAR16));
    if (IsEncodedPassword(control) && !TextOf(bytes).empty()) {
        RunHookWithArgs(HOOK_ENCODE_PASSWORD, EncodePasswordHandler, reinterpret_cast<UINTN>(bytes.data()),
                        bytes.size());
    }
    (void)WriteControlBytes(tables, control, bytes); // a cache that cannot grow keeps its value
    WipeMemory(bytes.data(), bytes.size());
}

// The temporary string of a STRING or PASSWORD callback must not keep the typed text.
void ClearStringInAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    if (id == 0 || id == INVALID_STRING_ID) {
        return;
    }
    for (UINT32 i = 0; gLanguageList != nullptr && i < gLanguageCount; ++i) {
        (void)SetHiiString(handle, id, gLanguageList[i].WideCode, u""); // a language it lacks is skipped
    }
    if (gLanguageList == nullptr) {
        (void)SetHiiString(handle, id, nullptr, u"");
    }
}

} // namespace

void SnapshotPasswordValue(const CONTROL_RECORD* control, const CHAR16* text)
{
    DropPasswordValue();
    if (control == nullptr || text == nullptr || (control->Flags & CONTROL_FLAG_INTERACTIVE) == 0) {
        return;
    }
    std::u16string typed;
    for (size_t i = 0; text[i] != 0 && i < GetQuestionWidth(OpcodeOf(*control)) / sizeof(CHAR16); ++i) {
        typed.push_back(text[i]);
    }
    gPasswordValue = TextBytes(typed, GetQuestionWidth(OpcodeOf(*control)));
    WipeMemory(typed.data(), typed.size() * sizeof(CHAR16));
    gPasswordControl = control;
}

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
    std::u16string sent; // the text of a STRING or PASSWORD callback
    bool typed = false;  // a password as the user just typed it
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
    case IFR_PASSWORD:
        typed = code == IFR_PASSWORD && gPasswordControl == &control && !gPasswordValue.empty();
        sent = TextOf(typed ? gPasswordValue : value);
        type = IFR_TYPE_STRING;
        small.string = NewHiiStringAllLanguages(handle, sent.c_str());
        break;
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
    const EFI_STRING_ID temporary = type == IFR_TYPE_STRING ? small.string : EFI_STRING_ID(0);
    if (writeBack && type == IFR_TYPE_STRING) {
        // A STRING edited by the user was typed; a password only when its typed text was given.
        const bool newText = code == IFR_PASSWORD ? typed : (changing && gHaveOldValue);
        WriteBackText(tables, control, handle, small.string, sent, newText, value.size());
    } else if (writeBack) {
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
    ClearStringInAllLanguages(handle, temporary); // an id the driver answered with is its own
    WipeMemory(sent.data(), sent.size() * sizeof(CHAR16));
    if (!value.empty()) {
        WipeMemory(value.data(), value.size());
    }
    DropOldValue();
    DropPasswordValue();
    return status;
}

EFI_STATUS CallRefCallback(const CONTROL_RECORD& control)
{
    if (control.HiiHandle == kAllOnesHandle || control.HiiHandle == 0 || control.HiiHandle == PAGE_HANDLE_REMOVING) {
        return EFI_SUCCESS;
    }
    const EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
    EFI_IFR_TYPE_VALUE value{};
    value.string = IfrReadU16(OpcodeOf(control), offsetof(IFR_QUESTION_OP, Question.Statement.Prompt));
    if (EFI_ERROR(PushCallbackContext(handle, control.VariableIndex))) {
        return EFI_OUT_OF_RESOURCES; // ten nested calls are the most
    }
    EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
    const EFI_STATUS status = InvokeConfigAccessCallback(handle, control.QuestionId, IFR_TYPE_ACTION, &value,
                                                         EFI_BROWSER_ACTION_CHANGING, &request);
    PopCallbackContext();
    gLastActionRequest = request;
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
