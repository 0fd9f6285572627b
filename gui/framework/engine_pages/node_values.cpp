// What a node of a page shows: the prompt, help or value of an engine control, the title of a form
// tab or the path of a form page, a fixed text; and the limits and option texts that editing
// widgets need.
#include <algorithm>
#include <cstring>

#include "efi_globals.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr.h"
#include "engine/forms/opcode_access.h"
#include "engine/library/pool.h"
#include "engine/strings/hii_strings.h"
#include "engine/values/control_values.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"

namespace {

constexpr size_t TEXT_TWO_OFFSET = 6;
constexpr size_t NUMERIC_FLAGS_OFFSET = 13;
constexpr uint8_t NUMERIC_DISPLAY_MASK = 0x30;
constexpr uint8_t NUMERIC_DISPLAY_HEX = 0x20;
constexpr size_t STRING_MIN_SIZE_OFFSET = 13;
constexpr size_t PASSWORD_MIN_SIZE_OFFSET = 13;
constexpr UINT32 VARIABLE_BOOT_DELETION = 9;
constexpr UINT32 VARIABLE_DRIVER_DELETION = 25;
constexpr UINT8 OPCODE_LENGTH_MASK = 0x7F;
constexpr char16_t PATH_SEPARATOR[] = u"\\";
constexpr UINT16 ROOT_FORM_ID = 10001;

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}

// A byte or word of the opcode, 0 beyond its length.
UINT8 OpcodeByte(const CONTROL_RECORD& control, size_t offset)
{
    const UINT8* op = OpcodeOf(control);
    if (op == nullptr || offset >= static_cast<size_t>(op[1] & OPCODE_LENGTH_MASK)) {
        return 0;
    }
    return op[offset];
}

UINT16 OpcodeWord(const CONTROL_RECORD& control, size_t offset)
{
    return static_cast<UINT16>(OpcodeByte(control, offset) | (OpcodeByte(control, offset + 1) << 8));
}

std::vector<uint8_t> TextBytes(const std::u16string& text)
{
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

std::u16string ReadString(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    return id != 0 ? GetHiiText(handle, id) : std::u16string();
}

EFI_HII_HANDLE HandleOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
}

std::vector<uint8_t> StringValue(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    return TextBytes(ReadString(handle, id));
}

std::vector<uint8_t> ReadWorkingBytes(const CONTROL_RECORD& control)
{
    CFormTables* tables = EngineTables();
    const UINT16 width = GetQuestionWidth(OpcodeOf(control));
    if (tables == nullptr || width == 0) {
        return {};
    }
    std::vector<uint8_t> value(width);
    if (EFI_ERROR(ReadQuestionBytes(*tables, control, width, value.data()))) {
        return {};
    }
    return value;
}

UINT64 LittleEndianValue(std::span<const uint8_t> bytes)
{
    UINT64 value = 0;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(value)));
    return value;
}

// The option index that a one-of shows; a value that no option has is repaired first.
std::vector<uint8_t> OneOfValue(GUI_NODE_DATA* data, const CONTROL_RECORD& control)
{
    const CONTROL_STATE state = EvaluateControlState(control);
    if (state != CONTROL_STATE_VISIBLE && state != CONTROL_STATE_GRAYED) {
        return {};
    }
    std::vector<uint8_t> bytes = ReadWorkingBytes(control);
    BuildOptionVector(data);
    const auto* options = static_cast<const OPTION_VECTOR*>(data->OptionVector);
    // A delete page always shows its first choice, whatever the working value holds (before the
    // first deletion it holds nothing).
    const bool deletion =
        control.VariableIndex == VARIABLE_BOOT_DELETION || control.VariableIndex == VARIABLE_DRIVER_DELETION;
    if (deletion && options != nullptr) {
        return std::vector<uint8_t>(sizeof(UINT64), 0);
    }
    if (bytes.empty() || options == nullptr) {
        return {};
    }
    const UINT64 value = LittleEndianValue(bytes);
    UINT64 index = 0;
    auto found = std::find_if(options->Entries.begin(), options->Entries.end(),
                              [value](const OPTION_VECTOR::ENTRY& e) { return e.Value == value; });
    if (found != options->Entries.end()) {
        index = static_cast<UINT64>(found - options->Entries.begin());
    } else if (control.VariableIndex != VARIABLE_BOOT_ORDER && control.VariableIndex != VARIABLE_DRIVER_ORDER &&
               !options->Entries.empty()) {
        // The repair writes the question's whole width, so no stale upper byte keeps it invalid.
        CFormTables* tables = EngineTables();
        std::vector<uint8_t> fallback(bytes.size());
        auto chosen = options->Entries.end();
        if (control.DefaultWidth != 0 &&
            !EFI_ERROR(ReadQuestionBytes(*tables, control, fallback.size(), fallback.data(), true))) {
            const UINT64 standard = LittleEndianValue(fallback);
            chosen = std::find_if(options->Entries.begin(), options->Entries.end(),
                                  [standard](const OPTION_VECTOR::ENTRY& e) { return e.Value == standard; });
        }
        auto write = [&](const OPTION_VECTOR::ENTRY& entry) {
            std::memcpy(fallback.data(), &entry.Value, std::min(fallback.size(), sizeof(entry.Value)));
            return !EFI_ERROR(WriteQuestionBytes(*tables, control, fallback.size(), fallback.data()));
        };
        if (chosen == options->Entries.end() || !write(*chosen)) {
            chosen = std::min_element(options->Entries.begin(), options->Entries.end(),
                                      [](const auto& a, const auto& b) { return a.Value < b.Value; });
            (void)write(*chosen);
        }
        index = static_cast<UINT64>(chosen - options->Entries.begin());
    }
    std::vector<uint8_t> result(sizeof(UINT64));
    std::memcpy(result.data(), &index, sizeof(index));
    return result;
}

std::vector<uint8_t> DateTimeValue(const CONTROL_RECORD& control)
{
    EFI_TIME time{};
    (void)gRT->GetTime(&time, nullptr); // the fields the question does not keep
    CFormTables* tables = EngineTables();
    if (tables == nullptr || EFI_ERROR(GetDateTimeValue(*tables, control, &time))) {
        return {};
    }
    // A date shows no time of day: without it the row's value changes once a day, not every second
    // (a change of the date writes only the date's fields, read fresh then).
    if (control.ControlType == CONTROL_TYPE_DATE) {
        time.Hour = 0;
        time.Minute = 0;
        time.Second = 0;
        time.Nanosecond = 0;
    }
    std::vector<uint8_t> bytes(sizeof(time));
    std::memcpy(bytes.data(), &time, sizeof(time));
    return bytes;
}

std::vector<uint8_t> ControlValue(GUI_NODE_DATA* data, const CONTROL_RECORD& control)
{
    switch (control.ControlType) {
    case CONTROL_TYPE_TEXT:
        return StringValue(HandleOf(control), OpcodeWord(control, TEXT_TWO_OFFSET));
    case CONTROL_TYPE_DATE:
    case CONTROL_TYPE_TIME:
        return DateTimeValue(control);
    case CONTROL_TYPE_ONE_OF:
        return OneOfValue(data, control);
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_GUID_CHECKBOX:
    case CONTROL_TYPE_NUMERIC:
    case CONTROL_TYPE_STRING:
        return ReadWorkingBytes(control);
    case CONTROL_TYPE_PASSWORD:
        // The stored password is never read into a page.
        return std::vector<uint8_t>(GetQuestionWidth(OpcodeOf(control)), 0);
    default:
        return {};
    }
}

EFI_STRING_ID PromptOf(const CONTROL_RECORD& control)
{
    const EFI_STRING_ID prompt = GetQuestionPrompt(OpcodeOf(control));
    return prompt != 0 ? prompt : control.PromptStringId;
}

std::u16string PageTitle(UINT16 pageNumber)
{
    CFormTables* tables = EngineTables();
    const PAGE_BUILD* page = tables != nullptr ? tables->Page(pageNumber) : nullptr;
    if (page == nullptr) {
        return {};
    }
    return ReadString(reinterpret_cast<EFI_HII_HANDLE>(page->Header.HiiHandle), page->Header.TitleStringId);
}

std::vector<uint8_t> TemplateValue(TEMPLATE_NODE_DATA* row)
{
    const auto* tab = static_cast<const TAB_RECORD*>(row->Handler.Extra);
    switch (row->Node.RowKind) {
    case ROW_KIND_FORM_TAB:
        return tab != nullptr ? TextBytes(PageTitle(tab->PageNumber)) : std::vector<uint8_t>{};
    case ROW_KIND_PAGE_PATH:
        return tab != nullptr ? TextBytes(BuildPagePath(tab->PageNumber)) : std::vector<uint8_t>{};
    case ROW_KIND_TEXT:
    case ROW_KIND_APPLY:
    case ROW_KIND_HOVER_ACTION:
        return StringValue(ENGINE_PACKAGE_LIST, static_cast<EFI_STRING_ID>(row->Handler.TextId));
    default:
        return {};
    }
}

} // namespace

std::vector<uint8_t> GetNodeValue(GUI_NODE_DATA* data)
{
    if (TEMPLATE_NODE_DATA* row = TemplateRowOf(data)) {
        return TemplateValue(row);
    }
    const CONTROL_RECORD* control = ControlOf(data);
    if (control == nullptr) {
        return {};
    }
    switch (data->RowKind) {
    case ROW_KIND_CONTROL_PROMPT:
    case ROW_KIND_PLAIN_PROMPT:
        return StringValue(HandleOf(*control), PromptOf(*control));
    case ROW_KIND_CONTROL_HELP:
        return StringValue(HandleOf(*control), GetQuestionHelp(OpcodeOf(*control)));
    case ROW_KIND_CONTROL_VALUE:
        return ControlValue(data, *control);
    default:
        return {};
    }
}

void BuildOptionVector(GUI_NODE_DATA* data)
{
    const CONTROL_RECORD* control = ControlOf(data);
    CFormTables* tables = EngineTables();
    if (control == nullptr || tables == nullptr) {
        return;
    }
    CEngineValueSource source;
    CConditionEvaluator conditions(*tables, source);
    OPTION_LIST list;
    if (EFI_ERROR(GetOneOfOptions(conditions, *control, list))) {
        return;
    }
    auto* vector = new (std::nothrow) OPTION_VECTOR;
    if (vector == nullptr) {
        return;
    }
    vector->HiiHandle = list.FromEngineStrings ? ENGINE_PACKAGE_LIST : HandleOf(*control);
    const size_t count = std::min(list.Strings.size(), list.Values.size());
    vector->Entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        vector->Entries.push_back({list.Strings[i], list.Values[i]});
    }
    // A delete page's one-of keeps its own first choice, which names none, and lists the options.
    const std::vector<GENERATED_CHOICE> deletable = DeletableOptionChoices(*control);
    if (!deletable.empty() && vector->HiiHandle == HandleOf(*control)) {
        vector->Entries.resize(std::min<size_t>(vector->Entries.size(), 1));
        for (const GENERATED_CHOICE& choice : deletable) {
            vector->Entries.push_back({choice.Text, choice.Value});
        }
    }
    // The old vector goes with the new one in place, so a timed reload leaks nothing.
    delete static_cast<OPTION_VECTOR*>(data->OptionVector);
    data->OptionVector = vector;
}

bool BuildNodeEditData(GUI_NODE* node, NODE_EDIT_DATA& edit)
{
    const CONTROL_RECORD* control = node->Data != nullptr ? ControlOf(node->Data) : nullptr;
    if (control == nullptr) {
        return false;
    }
    const bool valueNode = node->Data->RowKind == ROW_KIND_CONTROL_VALUE;
    const UINT8* opcode = OpcodeOf(*control);
    switch (control->ControlType) {
    case CONTROL_TYPE_ONE_OF:
        if (!valueNode) {
            return false;
        }
        BuildOptionVector(node->Data);
        edit.Kind = EDIT_OPTION_LIST;
        if (const auto* options = static_cast<const OPTION_VECTOR*>(node->Data->OptionVector)) {
            for (const OPTION_VECTOR::ENTRY& entry : options->Entries) {
                edit.Options.push_back(entry.StringId == 0xFFFF ? std::u16string()
                                                                : ReadString(options->HiiHandle, entry.StringId));
            }
        }
        return true;
    case CONTROL_TYPE_NUMERIC: {
        if (!valueNode) {
            return false;
        }
        const uint8_t display = OpcodeByte(*control, NUMERIC_FLAGS_OFFSET) & NUMERIC_DISPLAY_MASK;
        const bool isNumeric = opcode != nullptr && opcode[0] == IFR_NUMERIC;
        edit.Display = !isNumeric                       ? NODE_DISPLAY_HEX
                       : display == NUMERIC_DISPLAY_HEX ? NODE_DISPLAY_HEX
                       : display == 0                   ? NODE_DISPLAY_SIGNED
                                                        : NODE_DISPLAY_UNSIGNED;
        const UINT16 width = GetQuestionWidth(opcode);
        const uint32_t step = width <= 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
        edit.Kind = (edit.Display == NODE_DISPLAY_SIGNED ? EDIT_SIGNED_8 : EDIT_UNSIGNED_8) + step;
        edit.Minimum = GetNumericMin(opcode);
        edit.Maximum = GetNumericMax(opcode);
        edit.Step = GetNumericStep(opcode);
        return true;
    }
    case CONTROL_TYPE_STRING:
        if (!valueNode) {
            return false;
        }
        edit.Kind = EDIT_TEXT_LIMITS;
        edit.Minimum = OpcodeByte(*control, STRING_MIN_SIZE_OFFSET);
        edit.Maximum = OpcodeByte(*control, STRING_MIN_SIZE_OFFSET + 1);
        return true;
    case CONTROL_TYPE_PASSWORD:
        edit.Kind = EDIT_TEXT_LIMITS;
        edit.Minimum = OpcodeWord(*control, PASSWORD_MIN_SIZE_OFFSET);
        edit.Maximum = OpcodeWord(*control, PASSWORD_MIN_SIZE_OFFSET + 2);
        return true;
    default:
        return false;
    }
}

std::u16string BuildPagePath(UINT16 pageNumber)
{
    CFormTables* tables = EngineTables();
    const PAGE_BUILD* page = tables != nullptr ? tables->Page(pageNumber) : nullptr;
    if (pageNumber == 0 || page == nullptr) {
        return {};
    }
    std::u16string path;
    // Each step goes one page up; the count bounds a parent chain that loops.
    UINT16 parent = page->Header.ParentPage;
    std::vector<UINT16> chain{pageNumber};
    // The root form, whose forms are the tabs, has no page of its own and stays out of the path.
    while (parent != 0 && parent != 1 && chain.size() < tables->PageCount()) {
        const PAGE_BUILD* up = tables->Page(parent);
        if (up == nullptr || up->Header.FormId == ROOT_FORM_ID) {
            break;
        }
        chain.push_back(parent);
        parent = up->Header.ParentPage;
    }
    // A form reached from the favourites' tab: the tab's form stands for the forms above the ones
    // opened from there.
    const UINT16 favourites = gFavouritesMode ? FindPageByKey(FAVOURITES_FORM_KEY) : UINT16_MAX;
    if (favourites != UINT16_MAX) {
        chain.resize(std::min<size_t>(chain.size() - 1, gFavouritesDepth));
        chain.push_back(favourites);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) {
            path += PATH_SEPARATOR;
        }
        path += PageTitle(*it);
    }
    return path;
}
