// The command handler of every page node: an engine row writes the new value into the working
// cache, runs the owning driver's callback and refreshes the page; a template row runs its own
// callbacks; keys that no widget took go to the hot keys.
#include <algorithm>
#include <cstring>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/opcode_access.h"
#include "engine/forms/page_walks.h"
#include "engine/strings/hii_strings.h"
#include "engine/values/control_values.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"
#include "post/boot/option_deletion.h"

GUI_NODE* gAdvancedRoot = nullptr;
GUI_NODE* gCurrentFormPage = nullptr;
UINT16 gCurrentPageNumber = 0;
UINT64 gCurrentFormKey = 0;
bool gFavouritesMode = false;
UINT8 gFavouritesDepth = 0;
bool gPageRebuildPending = false;
bool gRowsRebuilt = false;
bool gTimedRefreshOn = true;

namespace {

ENGINE_PAGE_SERVICES gEngineServices;
CVisitedPages gVisitedPages;

constexpr uint32_t TICK_REFRESH_OFF = 3001;
// The engine variables that the delete pages' one-ofs write: the option chosen for deletion.
constexpr UINT32 VARIABLE_DELETE_BOOT_OPTION = 9;
constexpr UINT32 VARIABLE_DELETE_DRIVER_OPTION = 25;
// The root form: its forms are the tabs, and it has no page to go back to.
constexpr UINT16 ROOT_FORM_ID = 10001;
constexpr uint32_t TICK_REFRESH_ON = 3002;
// A driver's callback that refuses the change; its value is reloaded on the next update.
constexpr EFI_STATUS CALLBACK_REFUSED_ANYWAY = EFI_UNSUPPORTED;

struct DATE_VALUE {
    UINT16 Year;
    UINT8 Month;
    UINT8 Day;
};
constexpr size_t TIME_VALUE_OFFSET = 4;

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}

GUI_NODE* CurrentPageNode()
{
    return GetLastShownPage();
}

// The node of a data record on the page shown now, searched from the advanced root first.
GUI_NODE* NodeOf(GUI_NODE_DATA* data)
{
    GUI_NODE* node = gCurrentFormPage != nullptr ? FindNodeByData(data, gCurrentFormPage) : nullptr;
    if (node == nullptr && CurrentPageNode() != nullptr) {
        node = FindNodeByData(data, CurrentPageNode());
    }
    return node;
}

void MarkForValueReload(GUI_NODE_DATA* data)
{
    if (GUI_NODE* node = NodeOf(data)) {
        node->UpdateLevel = std::max<uint8_t>(node->UpdateLevel, UPDATE_RELOAD);
    }
}

void RefreshCurrentFormPage()
{
    if (gPageRebuildPending) {
        gPageRebuildPending = false;
        RefreshNodeItems(gAdvancedRoot);
    } else {
        RefreshNodeItems(gCurrentFormPage);
    }
    if (CurrentPageNode() != nullptr) {
        UpdateNodeTree(CurrentPageNode());
    }
}

// The driver's callback for an interactive question; false when it refused the change.
bool RunDriverCallback(GUI_NODE_DATA* data, const CONTROL_RECORD& control)
{
    if ((control.Flags & CONTROL_FLAG_INTERACTIVE) == 0) {
        return true;
    }
    const EFI_STATUS status = CallDriverCallback(*EngineTables(), control, CALLBACK_SELECTOR_CHANGE);
    const EFI_BROWSER_ACTION_REQUEST request = gLastActionRequest;
    gLastActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
    if (EFI_ERROR(status)) {
        MarkForValueReload(data);
        return false;
    }
    (void)ApplyBrowserActionRequest(request);
    return true;
}

// The debug console hears of every change that reached the working cache: the question id in the
// upper half, the value's low 32 bits in the lower.
void LogChange(const CONTROL_RECORD& control, std::span<const UINT8> value)
{
    UINT32 low = 0;
    std::memcpy(&low, value.data(), std::min(value.size(), sizeof(low)));
    DebugConsoleLineHex("pages: question changed ", (UINT64{control.QuestionId} << 32) | low);
}

void NoteResetRequired(const CONTROL_RECORD& control)
{
    if ((control.Flags & CONTROL_FLAG_RESET_REQUIRED) != 0) {
        gResetRequired = 1;
    }
}

void ShowForm(UINT16 pageNumber)
{
    if (gEngineServices.ShowAdvancedForm != nullptr) {
        gEngineServices.ShowAdvancedForm(pageNumber);
    }
}

void EnterSubmenu(GUI_NODE_DATA* data, const CONTROL_RECORD& control)
{
    // What a special submenu starts, and the boxes it shows, give the focus back to this row.
    GUI_NODE_DATA* const returnFocus = gReturnFocus;
    gReturnFocus = data;
    if (HandleSpecialSubmenu(control)) {
        return;
    }
    gReturnFocus = returnFocus;
    if (control.DestinationPage == CONTROL_NO_DESTINATION) {
        return;
    }
    const UINT16 destination = control.DestinationPage;
    const UINT16 ownPage = control.PageNumber;
    if ((control.Flags & CONTROL_FLAG_INTERACTIVE) != 0) {
        SnapshotControlValue(*EngineTables(), nullptr);
        const EFI_STATUS status = CallDriverCallback(*EngineTables(), control, CALLBACK_SELECTOR_CHANGE);
        gLastActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
        if (EFI_ERROR(status) && status != CALLBACK_REFUSED_ANYWAY) {
            ShowForm(ownPage);
            return;
        }
    }
    (void)data;
    ShowForm(destination);
}

// A date or time question: the edited fields over the question's current value, stored where the
// question keeps it (its variable, the clock or the wake-up timer), never the clock by default.
void CommitDateTime(GUI_NODE_DATA* data, const CONTROL_RECORD& control, const void* value)
{
    if (value == nullptr) {
        RefreshAfterValueChange();
        return;
    }
    EFI_TIME time{};
    (void)gRT->GetTime(&time, nullptr);
    (void)GetDateTimeValue(*EngineTables(), control, &time);
    if (control.ControlType == CONTROL_TYPE_DATE) {
        DATE_VALUE date{};
        std::memcpy(&date, value, sizeof(date));
        time.Year = date.Year;
        time.Month = date.Month;
        time.Day = date.Day;
    } else {
        const auto* bytes = static_cast<const UINT8*>(value);
        time.Hour = bytes[TIME_VALUE_OFFSET];
        time.Minute = bytes[TIME_VALUE_OFFSET + 1];
        time.Second = bytes[TIME_VALUE_OFFSET + 2];
    }
    SnapshotControlValue(*EngineTables(), &control);
    if (EFI_ERROR(SetDateTimeValue(*EngineTables(), control, &time))) {
        MarkForValueReload(data);
    } else {
        (void)RunDriverCallback(data, control);
    }
    RefreshAfterValueChange();
}

// The language question stores its option index; the pages follow the new language at once.
void FollowLanguage(UINT32 index)
{
    const UINT16 position = static_cast<UINT16>(index);
    (void)WriteCacheValueSilently(VARIABLE_LANGUAGE, 0, sizeof(position), &position);
    if (gVariableCacheCount <= 1) {
        return;
    }
    UINTN size = 0;
    auto* copy = static_cast<CHAR8*>(CopyWorkingCacheEntry(VARIABLE_LANGUAGE, &size));
    if (copy == nullptr) {
        return;
    }
    size = std::min<UINTN>(size, sizeof(gCurrentLanguage) - 1);
    if (std::memcmp(copy, gCurrentLanguage, size) != 0) {
        std::memcpy(gCurrentLanguage, copy, size);
        gPageRebuildPending = true;
    }
    (void)gBS->FreePool(copy);
}

// A one-of of the delete pages names a boot or driver option (its first choice names none): the
// option is deleted and the page shown again with the lists of now. True when that happened.
bool DeleteChosenOption(UINT32 variableIndex, UINT64 number)
{
    if (variableIndex != VARIABLE_DELETE_BOOT_OPTION && variableIndex != VARIABLE_DELETE_DRIVER_OPTION) {
        return false;
    }
    if (variableIndex == VARIABLE_DELETE_BOOT_OPTION) {
        DeleteBootOption(static_cast<UINT16>(number));
    } else {
        DeleteDriverOption(static_cast<UINT16>(number));
    }
    ShowForm(gCurrentPageNumber);
    return true;
}

void CommitOneOf(GUI_NODE_DATA* data, const CONTROL_RECORD& control, const void* value)
{
    if (value == nullptr) {
        return;
    }
    UINT32 index = 0;
    std::memcpy(&index, value, sizeof(index));
    BuildOptionVector(data);
    const auto* options = static_cast<const OPTION_VECTOR*>(data->OptionVector);
    // An index the widget had no option for changes nothing.
    if (options == nullptr || index >= options->Entries.size()) {
        return;
    }
    const UINT16 width = GetQuestionWidth(OpcodeOf(control));
    std::vector<UINT8> bytes(width);
    const UINT64 chosen = options->Entries[index].Value;
    std::memcpy(bytes.data(), &chosen, std::min<size_t>(width, sizeof(chosen)));
    CFormTables& tables = *EngineTables();
    SnapshotControlValue(tables, &control);
    if (EFI_ERROR(WriteQuestionBytes(tables, control, width, bytes.data()))) {
        MarkForValueReload(data);
        RefreshCurrentFormPage();
        return;
    }
    LogChange(control, bytes);
    const bool accepted = RunDriverCallback(data, control);
    if (accepted && control.VariableIndex == VARIABLE_LANGUAGE) {
        FollowLanguage(index);
    }
    if (accepted && index != 0 && DeleteChosenOption(control.VariableIndex, chosen)) {
        return; // the page was shown again: this row is gone
    }
    if (accepted) {
        NoteResetRequired(control);
    }
    RefreshCurrentFormPage();
}

// Checkboxes, numbers and strings: the widget's value bytes, as wide as the question.
void CommitValueBytes(GUI_NODE_DATA* data, const CONTROL_RECORD& control, const void* value)
{
    if (value == nullptr) {
        return;
    }
    const UINT16 width = GetQuestionWidth(OpcodeOf(control));
    if (width == 0) {
        return;
    }
    // A text comes as far as its terminator and no further; the rest of its width is zeros.
    std::vector<UINT8> bytes(width);
    if (control.ControlType == CONTROL_TYPE_STRING) {
        const auto* text = static_cast<const char16_t*>(value);
        for (size_t i = 0; i + 1 < width && text[i / sizeof(char16_t)] != 0; i += sizeof(char16_t)) {
            std::memcpy(&bytes[i], &text[i / sizeof(char16_t)], sizeof(char16_t));
        }
    } else {
        std::memcpy(bytes.data(), value, width);
    }
    CFormTables& tables = *EngineTables();
    SnapshotControlValue(tables, &control);
    const bool written = !EFI_ERROR(WriteQuestionBytes(tables, control, width, bytes.data()));
    const bool accepted = written && RunDriverCallback(data, control);
    if (!written) {
        MarkForValueReload(data);
    } else {
        LogChange(control, bytes);
    }
    if (accepted) {
        NoteResetRequired(control);
    }
    if (control.ControlType == CONTROL_TYPE_CHECKBOX || control.ControlType == CONTROL_TYPE_GUID_CHECKBOX) {
        RefreshCurrentFormPage();
        return;
    }
    if (GUI_NODE* node = NodeOf(data); node != nullptr) {
        MarkNumericRowsForReload(node->Parent != nullptr ? node->Parent : node);
    }
    // Dependent rows follow a number or text at once, as they follow a list.
    RefreshNodeItems(gCurrentFormPage);
    RefreshAfterValueChange();
}

// The popup edits the question's record in the engine's tables, so it gets that record, not a
// copy; the row keeps the focus for the return.
void OpenPasswordPopup(GUI_NODE_DATA* data, const CONTROL_RECORD& control)
{
    if (gEngineServices.OpenPasswordPopup != nullptr) {
        gReturnFocus = data;
        gEngineServices.OpenPasswordPopup(&control);
    }
}

// A password row's box offers each typed key before it takes it: the key is dropped, since the
// password is typed into the popup, which the key opens.
bool TakePasswordRowKey(GUI_NODE_DATA* data, uint32_t code, void* argument)
{
    const CONTROL_RECORD* control = data->Class == NODE_CLASS_ENGINE_ROW ? ControlOf(data) : nullptr;
    if (control == nullptr || control->ControlType != CONTROL_TYPE_PASSWORD || argument == nullptr ||
        (code != ACTION_LETTER && code != ACTION_DIGIT && code != ACTION_PLUS && code != ACTION_MINUS &&
         code != ACTION_SPACE)) {
        return false;
    }
    *static_cast<CHAR16*>(argument) = 0;
    OpenPasswordPopup(data, *control);
    return true;
}

void HandleEngineEnter(GUI_NODE_DATA* data, const void* value)
{
    const CONTROL_RECORD* found = ControlOf(data);
    if (found == nullptr || EngineTables() == nullptr) {
        return;
    }
    // The record is copied: a callback may grow the pool that holds it.
    const CONTROL_RECORD control = *found;
    switch (control.ControlType) {
    case CONTROL_TYPE_SUBMENU:
    case CONTROL_TYPE_REFERENCE:
        EnterSubmenu(data, control);
        break;
    case CONTROL_TYPE_DATE:
    case CONTROL_TYPE_TIME:
        CommitDateTime(data, control, value);
        break;
    case CONTROL_TYPE_ONE_OF:
        CommitOneOf(data, control, value);
        break;
    case CONTROL_TYPE_ACTION:
        (void)RouteActionConfig(&control);
        SnapshotControlValue(*EngineTables(), nullptr);
        (void)RunDriverCallback(data, control);
        break;
    case CONTROL_TYPE_PASSWORD:
        OpenPasswordPopup(data, *found);
        break;
    case CONTROL_TYPE_TEXT:
    case CONTROL_TYPE_SUBTITLE:
        break;
    default:
        CommitValueBytes(data, control, value);
        break;
    }
}

void CallSlot(NODE_HANDLER handler, GUI_NODE_DATA* data, void* argument)
{
    if (handler != nullptr) {
        handler(data, argument);
    }
}

void HandleTemplateEnter(TEMPLATE_NODE_DATA* row, void* value)
{
    switch (row->Node.RowKind) {
    case ROW_KIND_FORM_TAB:
    case ROW_KIND_APPLY:
    case ROW_KIND_PAGE_PATH:
    case ROW_KIND_FOCUS_ACTION:
        CallSlot(row->Handler.Slot3, &row->Node, nullptr);
        break;
    case ROW_KIND_HOVER_ACTION:
        CallSlot(row->Handler.Slot3, &row->Node, value);
        break;
    case ROW_KIND_LIST_BOX:
        CallSlot(row->Handler.Slot2, &row->Node, value);
        break;
    default:
        CallSlot(row->Handler.Slot1, &row->Node, nullptr);
        break;
    }
}

void HandleEscape(GUI_NODE_DATA* data)
{
    if (const CONTROL_RECORD* control = ControlOf(data);
        control != nullptr &&
        (control->ControlType == CONTROL_TYPE_DATE || control->ControlType == CONTROL_TYPE_TIME)) {
        RefreshAfterValueChange();
    }
    if (data->RowKind == ROW_KIND_PAGE_ROOT) {
        (void)GoBack();
        return;
    }
    // The roots of the dialogs, popup lists and password popup.
    constexpr UINT32 POPUP_ROOT_KINDS[] = {0x10100, 0x10140, 0x10160, 0x1001B, 0x1001C};
    for (UINT32 kind : POPUP_ROOT_KINDS) {
        if (data->RowKind == kind && gEngineServices.EscapeFromPopup != nullptr) {
            gEngineServices.EscapeFromPopup();
            return;
        }
    }
}

// Whichever row of the flash utility's page an Esc reaches, the page's root hears it (and asks
// before leaving). Only Esc: a click reports like Enter, with the last key still in the context.
void OfferEscToFlashRoot()
{
    GUI_NODE* shown = CurrentPageNode();
    TEMPLATE_NODE_DATA* root = shown != nullptr && shown->Data != nullptr ? TemplateRowOf(shown->Data) : nullptr;
    if (root != nullptr && root->Node.RowKind == ROW_KIND_FLASH_ROOT) {
        CallSlot(root->Handler.Slot3, &root->Node, nullptr);
    }
}

void HandleTick(GUI_NODE_DATA* data, const void* value)
{
    if (value != nullptr) {
        UINT32 switchValue = 0;
        std::memcpy(&switchValue, value, sizeof(switchValue));
        if (switchValue == TICK_REFRESH_OFF || switchValue == TICK_REFRESH_ON) {
            gTimedRefreshOn = switchValue == TICK_REFRESH_ON;
        }
    }
    if (CurrentPageNode() != gAdvancedRoot) {
        if (data->RowKind == ROW_KIND_PAGE_TICKER && gEngineServices.OtherPageTick != nullptr) {
            gEngineServices.OtherPageTick();
        }
        return;
    }
    if (data->RowKind == ROW_KIND_PAGE_ROOT && gTimedRefreshOn && RefreshTimedRows(gCurrentFormPage)) {
        UpdateNodeTree(CurrentPageNode());
    }
    if (data->RowKind == ROW_KIND_PAGE_TICKER && gEngineServices.RefreshMonitorItem != nullptr) {
        gEngineServices.RefreshMonitorItem();
    }
}

// Moves the focus on from the widget of the node.
void FocusAfter(GUI_NODE_DATA* data)
{
    GUI_NODE* node = NodeOf(data);
    if (node == nullptr || node->Widget == nullptr) {
        return;
    }
    GUI_EVENT_CONTEXT& context = GetEventContext();
    SetFocus(context, node->Widget->GetElement());
    for (IKeyReceiver* receiver : context.KeyReceivers) {
        CElement* next = nullptr;
        if (receiver != nullptr) {
            receiver->FindFocusTarget(FOCUS_FORWARD, &next);
        }
        if (next != nullptr) {
            SetFocus(context, next);
            return;
        }
    }
}

} // namespace

void SetEnginePageServices(const ENGINE_PAGE_SERVICES& services)
{
    gEngineServices = services;
}

const ENGINE_PAGE_SERVICES& GetEnginePageServices()
{
    return gEngineServices;
}

CFormTables* EngineTables()
{
    return GetFormTables();
}

CONTROL_STATE EvaluateControlState(const CONTROL_RECORD& control)
{
    CFormTables* tables = EngineTables();
    const UINT32 offset = tables != nullptr ? tables->OffsetOf(&control) : UINT32_MAX;
    if (offset == UINT32_MAX) {
        return CONTROL_STATE_VISIBLE;
    }
    CEngineValueSource source;
    CConditionEvaluator conditions(*tables, source);
    return conditions.EvaluateControlCondition(offset);
}

void HandleGuiEvent(void* record, uint32_t* code, void* argument)
{
    auto* data = static_cast<GUI_NODE_DATA*>(record);
    if (code == nullptr) {
        return;
    }
    if (data == nullptr || record == reinterpret_cast<void*>(~uintptr_t{0})) {
        return;
    }
    TEMPLATE_NODE_DATA* row = TemplateRowOf(data);
    if (TakePasswordRowKey(data, *code, argument)) {
        return;
    }
    if (gEngineServices.OfferDialogEvent != nullptr && gEngineServices.OfferDialogEvent(data, *code)) {
        return;
    }
    switch (*code) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
        break;
    case ACTION_UP:
        if (data->Class == NODE_CLASS_ENGINE_ROW && data->RowKind == ROW_KIND_SETTING_ROW &&
            gEngineServices.OnSettingRowEvent != nullptr) {
            gEngineServices.OnSettingRowEvent(data, argument != nullptr ? 1 : 0);
        }
        // A tree node's focus, with its code as the argument.
        if (row != nullptr && row->Node.RowKind == ROW_KIND_HOVER_ACTION && argument != nullptr) {
            CallSlot(row->Handler.Slot3, &row->Node, argument);
        }
        break;
    case ACTION_ENTER:
        if (data->Class == NODE_CLASS_ENGINE_ROW) {
            HandleEngineEnter(data, argument);
        } else if (row != nullptr) {
            HandleTemplateEnter(row, argument);
        }
        break;
    case ACTION_ESC:
        OfferEscToFlashRoot();
        HandleEscape(data);
        break;
    case PAGE_EVENT_TICK:
        HandleTick(data, argument);
        break;
    case PAGE_EVENT_HOVER_BEGINS:
    case PAGE_EVENT_HOVER_ENDS:
        if (row != nullptr && row->Node.RowKind == ROW_KIND_HOVER_ACTION) {
            CallSlot(row->Handler.Slot3, &row->Node, argument);
        }
        break;
    case PAGE_EVENT_FOCUS_GAINED:
    case PAGE_EVENT_FOCUS_LOST:
        if (row != nullptr && row->Node.RowKind == ROW_KIND_FOCUS_ACTION) {
            CallSlot(row->Handler.Slot3, &row->Node, argument);
        }
        break;
    case PAGE_EVENT_CONTENT_FOCUS:
        gReturnFocus = static_cast<GUI_NODE_DATA*>(argument);
        break;
    case PAGE_EVENT_FOCUS_NEXT:
        FocusAfter(data);
        break;
    default:
        // A key passes every page on its way up; the bodies leave it to the page that holds them, so
        // that each key is matched once.
        // Only keys: focus and hover reports come with the last key still in the context, and a hot key
        // that shows a page would see its own key again from the page's first focus.
        if (data->RowKind != ROW_KIND_PAGE_BODY && *code <= ACTION_SPACE) {
            (void)HotKeyMatch(GetEventContext().CurrentKey);
        }
        break;
    }
}

EFI_STATUS GoBack()
{
    CFormTables* tables = EngineTables();
    const PAGE_BUILD* page = tables != nullptr ? tables->Page(gCurrentPageNumber) : nullptr;
    if (page == nullptr || page->Header.HiiHandle == PAGE_HANDLE_REMOVING) {
        return EFI_UNSUPPORTED;
    }
    const UINT16 parent = page->Header.ParentPage;
    const PAGE_BUILD* up = tables->Page(parent);
    // A parent page is shown; above the tabs the user is asked to leave.
    if (parent > 1 && up != nullptr && up->Header.HiiHandle != 0 && up->Header.FormId != ROOT_FORM_ID) {
        if (gEngineServices.ShowParentForm != nullptr) {
            gEngineServices.ShowParentForm(parent);
        } else {
            ShowForm(parent);
        }
        return EFI_UNSUPPORTED;
    }
    if (gEngineServices.ConfirmExit != nullptr) {
        gEngineServices.ConfirmExit(EXIT_ACTION_LEAVE_WITHOUT_SAVING);
    }
    return EFI_SUCCESS;
}

EFI_STATUS ApplyBrowserActionRequest(EFI_BROWSER_ACTION_REQUEST request)
{
    CFormTables* tables = EngineTables();
    const auto confirm = [](UINT32 action) {
        if (gEngineServices.ConfirmExit != nullptr) {
            gEngineServices.ConfirmExit(action);
        }
    };
    switch (request) {
    case EFI_BROWSER_ACTION_REQUEST_RESET:
        confirm(EXIT_ACTION_RESET_WITHOUT_SAVING);
        break;
    case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
        confirm(EXIT_ACTION_SAVE_AND_EXIT);
        break;
    case EFI_BROWSER_ACTION_REQUEST_EXIT:
        confirm(EXIT_ACTION_LEAVE_WITHOUT_SAVING);
        break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
        if (tables != nullptr) {
            (void)SubmitPageTree(*tables, gVisitedPages, gCurrentPageNumber);
        }
        (void)GoBack();
        break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
        if (tables != nullptr) {
            (void)ReloadPageTree(*tables, gVisitedPages, gCurrentPageNumber);
        }
        RefreshCurrentFormPage();
        (void)GoBack();
        break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
        if (tables != nullptr) {
            (void)SubmitPageTree(*tables, gVisitedPages, gCurrentPageNumber);
        }
        break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
        if (tables != nullptr) {
            (void)ReloadPageTree(*tables, gVisitedPages, gCurrentPageNumber);
        }
        RefreshCurrentFormPage();
        break;
    default:
        break;
    }
    gVisitedPages.Clear();
    return EFI_SUCCESS;
}

void InstallEnginePageTreeServices()
{
    PAGE_TREE_SERVICES services;
    services.CommandHandler = HandleGuiEvent;
    services.ReloadNode = ReloadNode;
    services.ReloadNodeValue = ReloadNodeValue;
    services.RefreshNodeState = RefreshNodeState;
    SetPageTreeServices(services);
}
