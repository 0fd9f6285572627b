// Template and special controls: copies of a template control made per item, their choices built
// from the live boot options and languages, and the actions of special submenus.
#include "gui/framework/engine_pages/special_controls.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "debug_console.h"
#include "efi_globals.h"
#include "engine/forms/formset_loading.h"
#include "engine/forms/ifr.h"
#include "engine/forms/ifr_package.h"
#include "engine/forms/opcode_access.h"
#include "engine/health/driver_health.h"
#include "engine/setup_data/setup_data.h"
#include "engine/strings/hii_strings.h"
#include "engine/strings/upcalls.h"
#include "engine/values/control_values.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/compositor.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "post/boot/boot_flow.h"
#include "post/boot/boot_menu.h"
#include "post/boot/boot_options.h"
#include "post/boot/device_path_nodes.h"
#include "post/boot/launch.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/option_deletion.h"
#include "post/post_services.h"
#include "resources/string_ids.h"
#include "textui/boxes/message_box.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/drive_security/hdd_devices.h"
#include "textui/pool.h"
#include "uefi/protocols/graphics_output.h"
#include "vendor/pointer.h"

namespace {

// The engine's "Disabled" text, the last choice of a priority slot.
constexpr EFI_STRING_ID ENGINE_DISABLED_STRING = 6;
constexpr char16_t LANGUAGE_CODES_NAME[] = u"PlatformLangCodes";
// A count from storage beyond this is damage: no page lists more items.
constexpr UINT32 MAX_TEMPLATE_ITEMS = 256;
constexpr char16_t NUMBER_FIELD[] = u"%d";
// Engine variable 4: a UINT16 count, then entries of {UINT64 HII handle; UINT16 prompt; UINT16 help}.
constexpr UINT32 VARIABLE_FORM_ENTRIES = 4;
constexpr size_t FORM_ENTRY_SIZE = 12;
// The exit action that a pending reset asks for before anything is started.
constexpr UINT32 SAVE_AND_RESET_ACTION = 9;
// BBS device types of a legacy group's BBS node.
constexpr UINT16 BBS_TYPE_FLOPPY = 1;
constexpr UINT16 BBS_TYPE_HARD_DRIVE = 2;
constexpr UINT16 BBS_TYPE_CD_DVD = 3;
constexpr UINT16 BBS_TYPE_PCMCIA = 4;
constexpr UINT16 BBS_TYPE_USB = 5;
constexpr UINT16 BBS_TYPE_EMBEDDED_NETWORK = 6;
constexpr UINT16 BBS_TYPE_BEV = 0x80;
// The pointer's report mode after a boot that came back.
constexpr UINT32 POINTER_REPORT_RESUMED = 3;
// The working variables that a delete page's one-of writes: the boot or driver option to delete.
constexpr UINT32 VARIABLE_DELETE_BOOT_OPTION = 9;
constexpr UINT32 VARIABLE_DELETE_DRIVER_OPTION = 25;

constexpr size_t PROMPT_OFFSET = offsetof(IFR_QUESTION_OP, Question.Statement.Prompt);
constexpr size_t HELP_OFFSET = offsetof(IFR_QUESTION_OP, Question.Statement.Help);
constexpr size_t FORMSET_HELP_OFFSET = IFR_PACKAGE_HEADER_SIZE + offsetof(IFR_FORM_SET_OP, Help);
constexpr size_t VARSTORE_INFO_OFFSET = offsetof(IFR_QUESTION_OP, Question.VarStoreInfo);
constexpr size_t EQ_VALUE_OFFSET = offsetof(IFR_EQ_ID_VAL_OP, Value);
constexpr size_t EQ_LIST_FIRST_OFFSET = sizeof(IFR_EQ_ID_VAL_LIST_OP);

// A text registered in a package under an id that is kept for it, set again only when it changes.
struct KEPT_STRING {
    EFI_STRING_ID Id = 0;
    std::u16string Text;
};

struct TEMPLATE_COPY {
    UINT32 Offset = UINT32_MAX;
    KEPT_STRING Prompt;
    KEPT_STRING Help;
};

struct TEMPLATE_COPIES {
    UINT32 Template = UINT32_MAX;
    std::vector<TEMPLATE_COPY> Copies;
};

// The option names of one package list: one per boot or driver option by position, and the
// "Disabled" choice; one per language.
struct PACKAGE_STRINGS {
    UINT64 HiiHandle = 0;
    std::vector<KEPT_STRING> BootOptions;
    std::vector<KEPT_STRING> DriverOptions;
    std::vector<KEPT_STRING> Languages;
    std::vector<KEPT_STRING> LegacyDevices;
    KEPT_STRING Disabled;
};

std::vector<TEMPLATE_COPIES> gTemplateCopies;
std::vector<PACKAGE_STRINGS> gPackageStrings;
// The tables that the copies live in; tables parsed again know none of them.
UINT64 gCopiesTables = 0;

void ForgetCopiesOfOtherTables(const CFormTables* tables)
{
    const UINT64 instance = tables != nullptr ? tables->Instance() : 0;
    if (instance != gCopiesTables) {
        gTemplateCopies.clear();
        gPackageStrings.clear();
        gCopiesTables = instance;
    }
}

const UINT8* OpcodeOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<const UINT8*>(control.Opcode);
}

EFI_HII_HANDLE HandleOf(const CONTROL_RECORD& control)
{
    return reinterpret_cast<EFI_HII_HANDLE>(control.HiiHandle);
}

EFI_STRING_ID KeepString(EFI_HII_HANDLE handle, KEPT_STRING& kept, const std::u16string& text)
{
    const auto* wide = reinterpret_cast<const CHAR16*>(text.c_str());
    if (kept.Id != 0 && kept.Id != INVALID_STRING_ID) {
        if (kept.Text != text) {
            for (UINT32 i = 0; i < gLanguageCount; ++i) {
                (void)SetHiiString(handle, kept.Id, gLanguageList[i].WideCode, wide);
            }
            kept.Text = text;
        }
        return kept.Id;
    }
    kept.Id = NewHiiStringAllLanguages(handle, wide);
    if (kept.Id == INVALID_STRING_ID) {
        // Before the language list exists the text goes in the package's own first language.
        kept.Id = SetHiiString(handle, 0, u"en-US", wide);
    }
    kept.Text = text;
    return kept.Id;
}

std::u16string ReadString(EFI_HII_HANDLE handle, EFI_STRING_ID id)
{
    return id != 0 ? GetHiiText(handle, id) : std::u16string();
}

PACKAGE_STRINGS& StringsOf(UINT64 handle)
{
    for (PACKAGE_STRINGS& strings : gPackageStrings) {
        if (strings.HiiHandle == handle) {
            return strings;
        }
    }
    gPackageStrings.push_back({.HiiHandle = handle});
    return gPackageStrings.back();
}

TEMPLATE_COPIES& CopiesOf(UINT32 templateOffset)
{
    for (TEMPLATE_COPIES& copies : gTemplateCopies) {
        if (copies.Template == templateOffset) {
            return copies;
        }
    }
    gTemplateCopies.push_back({.Template = templateOffset});
    return gTemplateCopies.back();
}

// The prompt of copy n: the template's text with its number field, when it has one, showing n.
// The text comes from another driver's package, so it is never used as a format.
std::u16string NumberedPrompt(std::u16string text, UINT32 number)
{
    if (text.empty()) {
        return u" ";
    }
    const size_t at = text.find(NUMBER_FIELD);
    if (at == std::u16string::npos) {
        return text;
    }
    std::u16string digits;
    for (UINT32 n = number; n != 0 || digits.empty(); n /= 10) {
        digits.insert(digits.begin(), char16_t(u'0' + n % 10));
    }
    return text.replace(at, std::size(NUMBER_FIELD) - 1, digits);
}

// Writes one option behind *at in the template option's layout; false when the room runs out.
bool EmitOption(UINT8*& at, const UINT8* end, UINT8 type, EFI_STRING_ID text, UINT64 value, bool isDefault)
{
    const UINT8 width = type == IFR_TYPE_NUM_SIZE_8 ? 1 : UINT8(1u << std::min<UINT8>(type, 3));
    const UINT8 length = UINT8(sizeof(IFR_ONE_OF_OPTION_OP) + width);
    if (end - at < length + ptrdiff_t(sizeof(IFR_OP_HEADER))) {
        return false;
    }
    at[0] = IFR_ONE_OF_OPTION;
    at[1] = length;
    std::memcpy(at + offsetof(IFR_ONE_OF_OPTION_OP, Option), &text, sizeof(text));
    at[offsetof(IFR_ONE_OF_OPTION_OP, Flags)] = isDefault ? IFR_OPTION_DEFAULT : 0;
    at[offsetof(IFR_ONE_OF_OPTION_OP, Type)] = type;
    std::memcpy(at + sizeof(IFR_ONE_OF_OPTION_OP), &value, width);
    at += length;
    return true;
}

void EmitEnd(UINT8*& at, const UINT8* end)
{
    if (end - at >= ptrdiff_t(sizeof(IFR_OP_HEADER))) {
        at[0] = IFR_END;
        at[1] = sizeof(IFR_OP_HEADER);
        at += sizeof(IFR_OP_HEADER);
    }
}

// The value type of the template's first option; a 16-bit value when it has none.
UINT8 TemplateOptionType(const CONTROL_RECORD& control)
{
    const UINT8* question = OpcodeOf(control);
    if (question == nullptr || !IfrOpensScope(question)) {
        return IFR_TYPE_NUM_SIZE_16;
    }
    const UINT8* end = IfrSkipScope(question);
    for (const UINT8* at = IfrNext(question); at != nullptr && at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_ONE_OF_OPTION && IfrLength(at) > sizeof(IFR_ONE_OF_OPTION_OP)) {
            return IfrReadU8(at, offsetof(IFR_ONE_OF_OPTION_OP, Type));
        }
    }
    return IFR_TYPE_NUM_SIZE_16;
}

using CHOICE = GENERATED_CHOICE;

// The boot or driver options in list order by name, each with its number; legacy groups left out
// when asked.
std::vector<CHOICE> OptionChoices(const CONTROL_RECORD& control, bool drivers, bool withoutGroups)
{
    PACKAGE_STRINGS& strings = StringsOf(control.HiiHandle);
    const std::vector<BOOT_OPTION>& options = drivers ? gDriverOptions : gBootOptions;
    std::vector<KEPT_STRING>& names = drivers ? strings.DriverOptions : strings.BootOptions;
    names.resize(std::max(names.size(), options.size()));
    std::vector<CHOICE> choices;
    for (size_t i = 0; i < options.size(); ++i) {
        if (withoutGroups && IsLegacyDevicePath(options[i].FilePaths)) {
            continue;
        }
        choices.push_back({KeepString(HandleOf(control), names[i], options[i].Description), options[i].Number});
    }
    return choices;
}

// The boot or driver options in list order, then "Disabled".
std::vector<CHOICE> OrderChoices(const CONTROL_RECORD& control, bool drivers)
{
    PACKAGE_STRINGS& strings = StringsOf(control.HiiHandle);
    std::vector<CHOICE> choices = OptionChoices(control, drivers, false);
    const std::u16string disabled = ReadString(ENGINE_PACKAGE_LIST, ENGINE_DISABLED_STRING);
    choices.push_back({KeepString(HandleOf(control), strings.Disabled, disabled),
                       drivers ? gDisabledDriverMarker : gDisabledBootMarker});
    return choices;
}

std::vector<CHOICE> LanguageChoices(const CONTROL_RECORD& control)
{
    PACKAGE_STRINGS& strings = StringsOf(control.HiiHandle);
    strings.Languages.resize(std::max<size_t>(strings.Languages.size(), gLanguageCount));
    std::vector<CHOICE> choices;
    for (UINT32 i = 0; i < gLanguageCount; ++i) {
        const CHAR16* name =
            gLanguageList[i].DisplayName != nullptr ? gLanguageList[i].DisplayName : gLanguageList[i].WideCode;
        const std::u16string text = name != nullptr ? reinterpret_cast<const char16_t*>(name) : u"";
        choices.push_back({KeepString(HandleOf(control), strings.Languages[i], text), i});
    }
    return choices;
}

// The devices of the legacy group on the device-order page by BBS index, then "Disabled".
std::vector<CHOICE> LegacyDeviceChoices(const CONTROL_RECORD& control)
{
    const BOOT_OPTION* group = CurrentLegacyGroup();
    if (group == nullptr) {
        return {};
    }
    PACKAGE_STRINGS& strings = StringsOf(control.HiiHandle);
    strings.LegacyDevices.resize(std::max(strings.LegacyDevices.size(), group->GroupDevices.size()));
    std::vector<CHOICE> choices;
    for (size_t i = 0; i < group->GroupDevices.size(); ++i) {
        const BBS_GROUP_DEVICE& device = group->GroupDevices[i];
        choices.push_back({KeepString(HandleOf(control), strings.LegacyDevices[i], device.Name), device.BbsIndex});
    }
    const std::u16string disabled = ReadString(ENGINE_PACKAGE_LIST, ENGINE_DISABLED_STRING);
    choices.push_back({KeepString(HandleOf(control), strings.Disabled, disabled), gDisabledBootMarker});
    return choices;
}

// The generated choices of a one-of copy, by the template's kind; none for other kinds.
std::vector<CHOICE> ChoicesOf(const CONTROL_RECORD& control, UINT32 kind)
{
    if (kind == SPECIAL_KIND_BOOT_MENU && control.VariableIndex == VARIABLE_BOOT_ORDER) {
        return OrderChoices(control, false);
    }
    if (kind == SPECIAL_KIND_DRIVER_ORDER && control.VariableIndex == VARIABLE_DRIVER_ORDER) {
        return OrderChoices(control, true);
    }
    if (kind == SPECIAL_KIND_LANGUAGE) {
        return LanguageChoices(control);
    }
    if (kind == SPECIAL_KIND_LEGACY_GROUP && control.VariableIndex == VARIABLE_LEGACY_DEV_ORDER) {
        return LegacyDeviceChoices(control);
    }
    return {};
}

bool IsOrderVariable(UINT32 index)
{
    return index == VARIABLE_BOOT_ORDER || index == VARIABLE_DRIVER_ORDER;
}

// The copy's opcodes: the template's condition with the item's index, the question (a one-of with
// its generated choices and a priority slot at its own place in the order), and the closing ENDs.
bool WriteCopyOpcodes(CFormTables& tables, CONTROL_RECORD& copy, const CONDITION_TEST& test, UINT32 item,
                      const std::vector<CHOICE>& choices, UINT8 optionType)
{
    const UINT8* question = OpcodeOf(copy);
    const UINT8* condition = reinterpret_cast<const UINT8*>(copy.Condition);
    size_t scopes = 0;
    for (const UINT8* at = condition; at != nullptr && at < question; at = IfrNext(at)) {
        scopes += IfrOpensScope(at) ? 1 : 0;
        scopes -= (IfrOpcode(at) == IFR_END && scopes > 0) ? 1 : 0;
    }
    const bool oneOf = IfrOpcode(question) == IFR_ONE_OF;
    const UINT16 width = GetQuestionWidth(question);
    UINT8* opcode = CopyControlOpcodes(tables, copy, UINT32(choices.size()));
    if (opcode == nullptr) {
        return false;
    }
    auto* start = reinterpret_cast<UINT8*>(copy.Condition);
    const UINT16 index = UINT16(item);
    std::memcpy(start + test.ValueOffset, &index, sizeof(index));
    // A device slot addresses the entries of the current group, which start behind its header.
    const BOOT_OPTION* group = copy.VariableIndex == VARIABLE_LEGACY_DEV_ORDER ? CurrentLegacyGroup() : nullptr;
    if (oneOf && (IsOrderVariable(copy.VariableIndex) || group != nullptr)) {
        const UINT64 first = group != nullptr ? group->GroupOffset + sizeof(LEGACY_GROUP_HEADER) : 0;
        const UINT16 slot = UINT16(IfrReadU16(opcode, VARSTORE_INFO_OFFSET) + first + item * width);
        std::memcpy(opcode + VARSTORE_INFO_OFFSET, &slot, sizeof(slot));
    }
    // The buffer's room: CopyControlOpcodes sized it for the options and the ENDs.
    UINT8* at = opcode + IfrLength(opcode);
    const UINT8* end = at + choices.size() * COPIED_OPTION_MAX_SIZE + (scopes + 1) * sizeof(IFR_OP_HEADER);
    if (IfrOpensScope(opcode)) {
        for (size_t i = 0; i < choices.size(); ++i) {
            (void)EmitOption(at, end, optionType, choices[i].Text, choices[i].Value, i == item);
        }
        EmitEnd(at, end);
    }
    for (size_t i = 0; i < scopes; ++i) {
        EmitEnd(at, end);
    }
    return true;
}

// The legacy group options, in list order: the groups that the device-order rows stand for.
std::vector<const BOOT_OPTION*> LegacyGroupOptions()
{
    std::vector<const BOOT_OPTION*> groups;
    for (const BOOT_OPTION& option : gBootOptions) {
        if (IsLegacyDevicePath(option.FilePaths)) {
            groups.push_back(&option);
        }
    }
    return groups;
}

// The title of a legacy group's row, by the device type of its option's BBS node.
std::u16string LegacyGroupTitle(const BOOT_OPTION& option)
{
    constexpr size_t DEVICE_TYPE_AT = 4;
    UINT16 type = 0;
    if (option.FilePaths.size() >= DEVICE_TYPE_AT + sizeof(type)) {
        std::memcpy(&type, option.FilePaths.data() + DEVICE_TYPE_AT, sizeof(type));
    }
    EFI_STRING_ID id = STR_BBS_UNKNOWN;
    switch (type) {
    case BBS_TYPE_FLOPPY:
        id = STR_BBS_FLOPPY;
        break;
    case BBS_TYPE_HARD_DRIVE:
        // The platform lists USB disks as hard disks under a group described as "USB".
        id = option.Description == u"USB" ? STR_BBS_USB : STR_BBS_HARD_DRIVE;
        break;
    case BBS_TYPE_CD_DVD:
        id = STR_BBS_CD_DVD;
        break;
    case BBS_TYPE_PCMCIA:
        id = STR_BBS_PCMCIA;
        break;
    case BBS_TYPE_USB:
        id = STR_BBS_USB;
        break;
    case BBS_TYPE_EMBEDDED_NETWORK:
        id = STR_BBS_NETWORK;
        break;
    case BBS_TYPE_BEV:
        id = STR_BBS_BEV;
        break;
    default:
        break;
    }
    return ReadString(ENGINE_PACKAGE_LIST, id);
}

// A pool text taken over: its characters, the pool freed; empty for NULL.
std::u16string TakePoolText(CHAR16* text)
{
    std::u16string copy = text != nullptr ? reinterpret_cast<const char16_t*>(text) : u"";
    if (text != nullptr) {
        (void)gBS->FreePool(text);
    }
    return copy;
}

// The drive page of the index-th drive shows what the drive reports now.
void OpenDriveSecurity(UINT16 index)
{
    UINTN size = 0;
    void* copy = CopyWorkingCacheEntry(VARIABLE_HDD_SECURITY, &size);
    // A cached value shorter than the record is left alone.
    if (copy != nullptr && size >= sizeof(HDD_SECURITY_CONFIG)) {
        ReadHddSecurityStatus(static_cast<HDD_SECURITY_CONFIG*>(copy), index);
        (void)WriteCacheValue(VARIABLE_HDD_SECURITY, 0, size, copy);
    }
    if (copy != nullptr) {
        FreeSecret(copy, size);
    }
}

// The name of the index-th drive with security, its state read first for the page it opens.
std::u16string DriveName(UINT32 index)
{
    OpenDriveSecurity(UINT16(index));
    const EFI_STRING_ID id = GetHddDriveNameId(index);
    const HDD_SECURITY_DEVICE* drive = id != 0 ? GetHddSecurityDevice(index) : nullptr;
    return drive != nullptr ? ReadString(drive->HiiHandle, id) : u"";
}

// Entry `item` of the forms entries, as the working values hold it now.
struct FORM_ENTRY {
    UINT64 HiiHandle = 0;
    EFI_STRING_ID Prompt = 0;
    EFI_STRING_ID Help = 0;
};
std::optional<FORM_ENTRY> FormEntry(UINT32 item)
{
    UINTN size = 0;
    auto* entries = static_cast<UINT8*>(CopyWorkingCacheEntry(VARIABLE_FORM_ENTRIES, &size));
    if (entries == nullptr) {
        return std::nullopt;
    }
    UINT16 count = 0;
    const size_t at = sizeof(count) + size_t(item) * FORM_ENTRY_SIZE;
    std::optional<FORM_ENTRY> entry;
    if (size >= sizeof(count)) {
        std::memcpy(&count, entries, sizeof(count));
    }
    if (item < count && at + FORM_ENTRY_SIZE <= size) {
        entry.emplace();
        std::memcpy(&entry->HiiHandle, entries + at, sizeof(entry->HiiHandle));
        std::memcpy(&entry->Prompt, entries + at + sizeof(UINT64), sizeof(entry->Prompt));
        std::memcpy(&entry->Help, entries + at + sizeof(UINT64) + sizeof(EFI_STRING_ID), sizeof(entry->Help));
    }
    (void)gBS->FreePool(entries);
    return entry;
}

// The name of submenu copy `item` by kind; empty when the kind names none.
std::u16string SubmenuName(UINT32 kind, UINT32 item)
{
    switch (kind) {
    case SPECIAL_KIND_DRIVE_SECURITY:
        return DriveName(item);
    case SPECIAL_KIND_BOOT_MENU: {
        const CHAR16* name = GetBootMenuEntryName(item, 1, MENU_IN_OPTION_ORDER);
        return name != nullptr ? reinterpret_cast<const char16_t*>(name) : u"";
    }
    case SPECIAL_KIND_LEGACY_GROUP: {
        const std::vector<const BOOT_OPTION*> groups = LegacyGroupOptions();
        return item < groups.size() ? LegacyGroupTitle(*groups[item]) : u"";
    }
    case SPECIAL_KIND_DRIVER_HEALTH:
        return TakePoolText(GetDriverHealthLine(item));
    case SPECIAL_KIND_HEALTH_REPAIR: {
        HEALTH_ENTRY* entry = GetHealthEntry(item);
        return entry != nullptr ? TakePoolText(GetControllerHealthLine(entry)) : u"";
    }
    default:
        return {};
    }
}

// The first page of the item-th formset that another driver added (a page flagged as a dynamic
// child), in page order; UINT16_MAX when there are fewer.
UINT16 AddedFormsetPage(const CFormTables& tables, UINT32 item)
{
    UINT32 seen = 0;
    for (UINT16 p = 0; p < tables.PageCount(); ++p) {
        const PAGE_RECORD& header = tables.Page(p)->Header;
        if ((header.Flags & PAGE_FLAG_DYNAMIC_CHILD) == 0 || header.HiiHandle == 0 ||
            header.HiiHandle == PAGE_HANDLE_REMOVING) {
            continue;
        }
        if (seen++ == item) {
            return p;
        }
    }
    return UINT16_MAX;
}

// The help text of the formset whose package list is the handle; empty when it has none.
std::u16string FormsetHelp(UINT64 handle)
{
    const std::vector<FORMSET_ENTRY>* formsets = GetFormsetEntries();
    if (formsets == nullptr) {
        return {};
    }
    for (const FORMSET_ENTRY& formset : *formsets) {
        if (reinterpret_cast<UINT64>(formset.HiiHandle) == handle &&
            formset.Package.size() >= FORMSET_HELP_OFFSET + sizeof(EFI_STRING_ID)) {
            EFI_STRING_ID help = 0;
            std::memcpy(&help, formset.Package.data() + FORMSET_HELP_OFFSET, sizeof(help));
            return ReadString(reinterpret_cast<EFI_HII_HANDLE>(handle), help);
        }
    }
    return {};
}

void SetPrompt(CONTROL_RECORD& copy, EFI_STRING_ID id)
{
    if (id == 0 || id == INVALID_STRING_ID) {
        return;
    }
    auto* opcode = reinterpret_cast<UINT8*>(copy.Opcode);
    std::memcpy(opcode + PROMPT_OFFSET, &id, sizeof(id));
    copy.PromptStringId = id;
}

// The copy's help becomes the text, kept in the template's package; an empty text changes nothing.
void SetHelp(CONTROL_RECORD& copy, TEMPLATE_COPY& slot, const std::u16string& text)
{
    if (text.empty()) {
        return;
    }
    const EFI_STRING_ID id = KeepString(reinterpret_cast<EFI_HII_HANDLE>(copy.HiiHandle), slot.Help, text);
    if (id != 0 && id != INVALID_STRING_ID && IfrLength(OpcodeOf(copy)) >= HELP_OFFSET + sizeof(id)) {
        std::memcpy(reinterpret_cast<UINT8*>(copy.Opcode) + HELP_OFFSET, &id, sizeof(id));
        copy.HelpStringId = id;
    }
}

// Makes (or refreshes) copy `item` of the template; its pool offset, or UINT32_MAX.
UINT32 MakeCopy(CFormTables& tables, UINT32 templateOffset, TEMPLATE_COPY& slot, const CONDITION_TEST& test,
                UINT32 item, UINT32 kind)
{
    const CONTROL_RECORD* found = tables.Control(templateOffset);
    if (found == nullptr) {
        return UINT32_MAX;
    }
    const CONTROL_RECORD original = *found;
    if (slot.Offset == UINT32_MAX) {
        const std::span<const UINT8> defaults = tables.ControlDefaults(templateOffset);
        std::vector<UINT8> bytes(sizeof(CONTROL_RECORD) + defaults.size());
        std::memcpy(bytes.data(), &original, sizeof(original));
        std::copy(defaults.begin(), defaults.end(), bytes.begin() + sizeof(CONTROL_RECORD));
        slot.Offset = tables.AddControlRecord(bytes);
    }
    CONTROL_RECORD* copy = tables.Control(slot.Offset);
    if (copy == nullptr) {
        return UINT32_MAX;
    }
    *copy = original;
    const bool oneOf = original.ControlType == CONTROL_TYPE_ONE_OF;
    const std::vector<CHOICE> choices = oneOf ? ChoicesOf(original, kind) : std::vector<CHOICE>{};
    if (!WriteCopyOpcodes(tables, *copy, test, item, choices, TemplateOptionType(original))) {
        return UINT32_MAX;
    }
    std::u16string prompt;
    const bool submenu = original.ControlType == CONTROL_TYPE_SUBMENU || original.ControlType == CONTROL_TYPE_REFERENCE;
    if (oneOf) {
        prompt = NumberedPrompt(ReadString(HandleOf(original), GetQuestionPrompt(OpcodeOf(original))), item + 1);
    } else if (submenu && kind == SPECIAL_KIND_ADDED_FORMSETS) {
        // The copy leads to the formset's first page, which now lies under the template's page.
        const UINT16 added = AddedFormsetPage(tables, item);
        PAGE_BUILD* page = tables.Page(added);
        copy->DestinationPage = page != nullptr ? added : CONTROL_NO_DESTINATION;
        if (page != nullptr) {
            page->Header.ParentPage = original.PageNumber;
            prompt = ReadString(reinterpret_cast<EFI_HII_HANDLE>(page->Header.HiiHandle), page->Header.TitleStringId);
            // The formset's own help, when it has one, is the row's help.
            SetHelp(*copy, slot, FormsetHelp(page->Header.HiiHandle));
        }
    } else if (submenu && kind == SPECIAL_KIND_NOTIFY) {
        // An entry of the forms entries names its prompt and help in a package of its own.
        if (const std::optional<FORM_ENTRY> entry = FormEntry(item)) {
            const auto handle = reinterpret_cast<EFI_HII_HANDLE>(entry->HiiHandle);
            prompt = ReadString(handle, entry->Prompt);
            SetHelp(*copy, slot, ReadString(handle, entry->Help));
        }
    } else if (submenu) {
        prompt = SubmenuName(kind, item);
    }
    if (!prompt.empty()) {
        SetPrompt(*copy, KeepString(HandleOf(original), slot.Prompt, prompt));
    }
    return slot.Offset;
}

bool IsBootCountVariable(UINT32 index)
{
    return index == VARIABLE_BOOT_OPTION_COUNT || index == VARIABLE_BOOT_MENU_COUNT;
}

// Puts the display back in the mode of the saved screen when a boot changed it.
void RestoreVideoMode(const SCREEN_SURFACE& surface)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = surface.GraphicsOutput;
    if (gop == nullptr || gop->Mode == nullptr || gop->Mode->Info == nullptr ||
        (gop->Mode->Info->HorizontalResolution == surface.CaptureWidth &&
         gop->Mode->Info->VerticalResolution == surface.CaptureHeight)) {
        return;
    }
    for (UINT32 mode = 0; mode < gop->Mode->MaxMode; ++mode) {
        UINTN size = 0;
        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
        if (EFI_ERROR(gop->QueryMode(gop, mode, &size, &info)) || info == nullptr) {
            continue;
        }
        const bool match =
            info->HorizontalResolution == surface.CaptureWidth && info->VerticalResolution == surface.CaptureHeight;
        (void)gBS->FreePool(info);
        if (match) {
            (void)gop->SetMode(gop, mode);
            return;
        }
    }
}

// Runs a start of something outside setup with the screen and the display mode kept around it and
// the pointer paused; whatever it leaves on the screen is replaced by the screen as it was.
template <typename START>
EFI_STATUS KeepingScreen(START start)
{
    SCREEN_SURFACE& surface = GetScreenSurface();
    CaptureScreen(surface);
    CGuiPointerDevice* device = GetPointerDevice(GetEventContext());
    VENDOR_POINTER_PROTOCOL* pointer = device != nullptr ? device->Protocol() : nullptr;
    if (pointer != nullptr) {
        (void)pointer->Pause(pointer);
        (void)pointer->Stop(pointer);
    }
    const EFI_STATUS status = start();
    if (pointer != nullptr) {
        (void)pointer->SetReportMode(pointer, POINTER_REPORT_RESUMED);
        (void)pointer->Resume(pointer);
    }
    RestoreVideoMode(surface);
    RestoreScreen(surface);
    surface.Capture.reset();
    return status;
}

// The bytes of the setup data that the variable-GUID list lies in.
std::span<const UINT8> SetupDataBytes()
{
    constexpr size_t SECTION_GUID_SIZE = sizeof(EFI_GUID);
    if (gSetupDataSection == nullptr || gSetupDataSectionSize < SECTION_GUID_SIZE) {
        return {};
    }
    return {gSetupDataSection + SECTION_GUID_SIZE, gSetupDataSectionSize - SECTION_GUID_SIZE};
}

// Bytes of the setup data from `at` to its end; 0 when `at` lies outside it.
size_t BytesLeftFrom(const UINT8* at)
{
    const std::span<const UINT8> data = SetupDataBytes();
    if (at == nullptr || data.empty() || at < data.data() || at >= data.data() + data.size()) {
        return 0;
    }
    return size_t(data.data() + data.size() - at);
}

// A launch from a special submenu: a pending reset asks to save first, as nothing starts behind the
// user's back; while the start-up flow boots nothing, nothing starts from here either; a start that
// fails, or a record that names nothing to start, gives the warning.
void LaunchFromRecord(const VARIABLE_RECORD& record)
{
    const ENGINE_PAGE_SERVICES& services = GetEnginePageServices();
    if (gResetRequired != 0) {
        if (services.RunSpecialAction != nullptr) {
            services.RunSpecialAction(SAVE_AND_RESET_ACTION);
        }
        return;
    }
    if (gStayInSetup != 0) {
        return;
    }
    const EFI_STATUS status = KeepingScreen([&record] {
        EFI_STATUS result = EFI_NOT_FOUND;
        if ((record.Flags & SPECIAL_RECORD_LAUNCH_FILE) != 0) {
            result = LaunchFvFile(record.Guid);
        }
        if (EFI_ERROR(result) && (record.Flags & SPECIAL_RECORD_LAUNCH_PATHS) != 0) {
            for (const std::u16string& path : LaunchPathsOf(record)) {
                result = LaunchDevicePath(reinterpret_cast<const CHAR16*>(path.c_str()));
                if (!EFI_ERROR(result)) {
                    break;
                }
            }
        }
        return result;
    });
    if (gCurrentFormPage != nullptr) {
        RefreshNodeItems(gCurrentFormPage);
    }
    if (GUI_NODE* page = GetLastShownPage()) {
        UpdateNodeTree(page);
        ShowPage(page, gReturnFocus);
    }
    if (EFI_ERROR(status) && gPostServices.ShowPostMessageBox != nullptr) {
        UINT8 answer = 0;
        const std::u16string title = ReadString(ENGINE_PACKAGE_LIST, STR_WARNING_TITLE);
        const std::u16string message = ReadString(ENGINE_PACKAGE_LIST, STR_LAUNCH_FAILED_WARNING);
        (void)gPostServices.ShowPostMessageBox(reinterpret_cast<const CHAR16*>(title.c_str()),
                                               reinterpret_cast<const CHAR16*>(message.c_str()), MESSAGE_BOX_OK,
                                               &answer);
    }
}

} // namespace

std::vector<GENERATED_CHOICE> DeletableOptionChoices(const CONTROL_RECORD& control)
{
    const bool boot = control.VariableIndex == VARIABLE_DELETE_BOOT_OPTION;
    if (!boot && control.VariableIndex != VARIABLE_DELETE_DRIVER_OPTION) {
        return {};
    }
    return OptionChoices(control, !boot, boot);
}

void BootMenuEntryKeepingScreen(UINT32 index)
{
    (void)KeepingScreen([index] { return LaunchBootMenuEntry(index, 1); });
}

const VARIABLE_RECORD* FindVariableGuidRecord(const EFI_GUID& guid)
{
    const UINT8* list = gSetupData.GuidList;
    if (list == nullptr || BytesLeftFrom(list) < sizeof(OFFSET_TABLE_HEADER)) {
        return nullptr;
    }
    const UINT32 count = OffsetTableCount(list);
    for (UINT32 i = 0; i < count; ++i) {
        UINT32 offset = 0;
        if (!OffsetTableEntry(list, i, &offset) || BytesLeftFrom(list) <= offset) {
            continue;
        }
        const UINT8* at = list + offset;
        // Only a whole record counts: its kind and flags lie behind the GUID.
        if (BytesLeftFrom(at) >= sizeof(VARIABLE_RECORD) && std::memcmp(at, &guid, sizeof(guid)) == 0) {
            return reinterpret_cast<const VARIABLE_RECORD*>(at);
        }
    }
    return nullptr;
}

std::vector<std::u16string> LaunchPathsOf(const VARIABLE_RECORD& record)
{
    const auto* text = reinterpret_cast<const UINT8*>(&record) + sizeof(VARIABLE_RECORD);
    const size_t room = BytesLeftFrom(text) / sizeof(CHAR16);
    std::u16string all;
    bool ended = false;
    for (size_t i = 0; i < room; ++i) {
        char16_t c = 0;
        std::memcpy(&c, text + i * sizeof(CHAR16), sizeof(c));
        if (c == 0) {
            ended = true;
            break;
        }
        all.push_back(c);
    }
    std::vector<std::u16string> paths;
    if (!ended) {
        return paths; // a text without its end is damage, not a path
    }
    for (size_t from = 0; from <= all.size();) {
        const size_t bar = std::min(all.find(LAUNCH_PATH_SEPARATOR, from), all.size());
        if (bar > from) {
            paths.push_back(all.substr(from, bar - from));
        }
        from = bar + 1;
    }
    return paths;
}

CONDITION_TEST GetConditionCompareValue(const CONTROL_RECORD& control)
{
    CONDITION_TEST result;
    const auto* start = reinterpret_cast<const UINT8*>(control.Condition);
    const UINT8* end = OpcodeOf(control);
    CFormTables* tables = EngineTables();
    if (start == nullptr || end == nullptr || start >= end || tables == nullptr) {
        return result;
    }
    for (const UINT8* at = start; end - at >= 2;) {
        const UINT8 length = IfrLength(at);
        if (length < 2 || length > end - at) {
            return result;
        }
        const UINT8 code = IfrOpcode(at);
        const bool single = code == IFR_EQ_ID_VAL && length >= sizeof(IFR_EQ_ID_VAL_OP);
        const bool list = code == IFR_EQ_ID_VAL_LIST && length >= EQ_LIST_FIRST_OFFSET + sizeof(UINT16) &&
                          IfrReadU16(at, offsetof(IFR_EQ_ID_VAL_LIST_OP, ListLength)) != 0;
        if (single || list) {
            const size_t valueAt = single ? EQ_VALUE_OFFSET : EQ_LIST_FIRST_OFFSET;
            const UINT16 value = IfrReadU16(at, valueAt);
            const CONTROL_RECORD* tested = tables->FindQuestion(
                control.HiiHandle, IfrReadU16(at, offsetof(IFR_EQ_ID_VAL_OP, QuestionId)), control.PageNumber);
            const VARIABLE_RECORD* variable = tested != nullptr ? tables->Variable(tested->VariableIndex) : nullptr;
            const VARIABLE_RECORD* listed = variable != nullptr ? FindVariableGuidRecord(variable->Guid) : nullptr;
            if (variable != nullptr && (listed != nullptr || (variable->Flags & VARIABLE_FLAG_SPECIAL) != 0 ||
                                        value == TEMPLATE_COMPARE_VALUE)) {
                result.Value = value;
                result.VariableIndex = tested->VariableIndex;
                result.ValueOffset = size_t(at - start) + valueAt;
                result.Record = listed != nullptr ? listed : variable;
                result.Listed = listed != nullptr;
                return result;
            }
        }
        at += length;
    }
    return result;
}

bool IsTemplateControl(const CONTROL_RECORD& control)
{
    return GetConditionCompareValue(control).Value == TEMPLATE_COMPARE_VALUE;
}

UINT32 TemplateItemCount(const CONTROL_RECORD& control)
{
    const CONDITION_TEST test = GetConditionCompareValue(control);
    CFormTables* tables = EngineTables();
    const VARIABLE_RECORD* variable = tables != nullptr ? tables->Variable(test.VariableIndex) : nullptr;
    if (variable == nullptr) {
        return 0;
    }
    if (std::u16string_view(reinterpret_cast<const char16_t*>(variable->Name)) == LANGUAGE_CODES_NAME) {
        return 1;
    }
    const bool submenu = control.ControlType == CONTROL_TYPE_SUBMENU || control.ControlType == CONTROL_TYPE_REFERENCE;
    // The lists of the moment: the drivers that report their health, and the legacy groups (the
    // variable of the legacy kind holds the device count of the open group, for its slots).
    if (variable->VarStoreId == SPECIAL_KIND_DRIVER_HEALTH) {
        return std::min<UINT32>(CountHealthDrivers(), MAX_TEMPLATE_ITEMS);
    }
    if (variable->VarStoreId == SPECIAL_KIND_LEGACY_GROUP && submenu) {
        return std::min<UINT32>(UINT32(LegacyGroupOptions().size()), MAX_TEMPLATE_ITEMS);
    }
    // The controller count is written to storage when a driver's row is opened.
    if (variable->VarStoreId == SPECIAL_KIND_HEALTH_REPAIR) {
        RefreshCacheEntry(test.VariableIndex);
    }
    // The list of forms entries is read fresh; its count cannot claim more entries than it holds.
    UINT32 limit = MAX_TEMPLATE_ITEMS;
    if (test.VariableIndex == VARIABLE_FORM_ENTRIES) {
        RefreshCacheEntry(VARIABLE_FORM_ENTRIES);
        UINTN size = 0;
        if (void* entries = CopyWorkingCacheEntry(VARIABLE_FORM_ENTRIES, &size)) {
            (void)gBS->FreePool(entries);
        }
        limit = size < sizeof(UINT16) ? 0 : UINT32((size - sizeof(UINT16)) / FORM_ENTRY_SIZE);
    }
    UINT16 count = 0;
    if (EFI_ERROR(ReadCacheValue(test.VariableIndex, 0, sizeof(count), &count, 0))) {
        return 0;
    }
    return std::min<UINT32>({count, limit, MAX_TEMPLATE_ITEMS});
}

std::vector<UINT32> MakeSpecialControlCopies(UINT32 templateOffset)
{
    std::vector<UINT32> made;
    CFormTables* tables = EngineTables();
    const CONTROL_RECORD* found = tables != nullptr ? tables->Control(templateOffset) : nullptr;
    if (found == nullptr) {
        return made;
    }
    ForgetCopiesOfOtherTables(tables);
    const CONTROL_RECORD original = *found;
    const CONDITION_TEST test = GetConditionCompareValue(original);
    if (test.Value != TEMPLATE_COMPARE_VALUE || test.Record == nullptr) {
        return made;
    }
    const UINT32 kind = test.Record->VarStoreId;
    if (test.Listed && (test.Record->Flags & SPECIAL_RECORD_NOTIFY_TEMPLATE) != 0) {
        (void)NotifyQuestionChanged(HandleOf(original), NO_COMPARE_VALUE, test.VariableIndex);
    }
    const UINT32 count = TemplateItemCount(original);
    const UINT8 modified = gValuesModified;
    TEMPLATE_COPIES& copies = CopiesOf(templateOffset);
    copies.Copies.resize(std::max<size_t>(copies.Copies.size(), count));
    const bool skipDisabled = IsBootCountVariable(test.VariableIndex) && original.ControlType != CONTROL_TYPE_ONE_OF;
    for (UINT32 i = 0; i < count; ++i) {
        if (skipDisabled && (IsBootMenuEntryDisabled(i, 1, MENU_IN_OPTION_ORDER, 1) != 0 ||
                             GetBootMenuEntryName(i, 1, MENU_IN_OPTION_ORDER) == nullptr)) {
            continue;
        }
        if (kind == SPECIAL_KIND_ADDED_FORMSETS && AddedFormsetPage(*tables, i) == UINT16_MAX) {
            continue; // a count from before a formset left
        }
        const UINT32 offset = MakeCopy(*tables, templateOffset, copies.Copies[i], test, i, kind);
        if (offset != UINT32_MAX) {
            made.push_back(offset);
        }
    }
    // Building the copies is the engine's own work: the flag says what the user changed, as before.
    gValuesModified = modified;
    return made;
}

void ExpandSpecialControl(GUI_NODE* parent, UINT32 templateOffset, UINT16 pageNumber, UINT16 formId)
{
    for (UINT32 offset : MakeSpecialControlCopies(templateOffset)) {
        GUI_NODE* row = BuildSettingRow(parent, offset, pageNumber, formId);
        if (ENGINE_NODE_DATA* data = row != nullptr ? EngineDataOf(row->Data) : nullptr) {
            data->TemplateOffset = templateOffset;
        }
    }
}

namespace {

// The device-order page of the index-th legacy group: the group becomes current and its device count
// goes to the working values, so that the page repeats one slot per device.
void OpenLegacyGroup(UINT16 index)
{
    SelectLegacyGroup(index);
    if (const BOOT_OPTION* group = CurrentLegacyGroup()) {
        const UINT16 count = static_cast<UINT16>(group->GroupDevices.size());
        (void)WriteCacheValue(VARIABLE_LEGACY_GROUP_DEVICE_COUNT, 0, sizeof(count), &count);
    }
}

} // namespace

bool HandleSpecialSubmenu(const CONTROL_RECORD& control)
{
    const CONDITION_TEST test = GetConditionCompareValue(control);
    const VARIABLE_RECORD* record = test.Record;
    if (test.Value == NO_COMPARE_VALUE || record == nullptr) {
        return false;
    }
    // An engine variable's flags above the first mean how it is stored; only a record of the
    // variable-GUID list asks for a launch.
    if ((record->Flags & VARIABLE_FLAG_SPECIAL) == 0) {
        if (!test.Listed || (record->Flags & (SPECIAL_RECORD_LAUNCH_FILE | SPECIAL_RECORD_LAUNCH_PATHS)) == 0) {
            return false;
        }
        LaunchFromRecord(*record);
        return true;
    }
    const ENGINE_PAGE_SERVICES& services = GetEnginePageServices();
    switch (record->VarStoreId) {
    case SPECIAL_KIND_BOOT_MENU:
        // A change that needs a reset is saved first; nothing starts behind the user's back, nor
        // while the start-up flow keeps the machine in setup.
        if (gResetRequired != 0) {
            if (services.RunSpecialAction != nullptr) {
                services.RunSpecialAction(SAVE_AND_RESET_ACTION);
            }
        } else if (gStayInSetup == 0) {
            BootMenuEntryKeepingScreen(test.Value);
            if (gCurrentFormPage != nullptr) {
                RefreshNodeItems(gCurrentFormPage);
            }
            if (GUI_NODE* page = GetLastShownPage()) {
                UpdateNodeTree(page);
                ShowPage(page, gReturnFocus);
            }
        }
        return true;
    case SPECIAL_KIND_ACTION:
        if (services.RunSpecialAction != nullptr) {
            services.RunSpecialAction(test.Value);
        }
        return true;
    case SPECIAL_KIND_NOTIFY:
        (void)NotifyQuestionChanged(HandleOf(control), test.Value, test.VariableIndex);
        return true;
    case SPECIAL_KIND_LEGACY_GROUP:
        OpenLegacyGroup(test.Value);
        return false;
    case SPECIAL_KIND_DRIVE_SECURITY:
        OpenDriveSecurity(test.Value);
        DebugConsoleLineHex("pages: drive page opened for drive ", test.Value);
        return false;
    case SPECIAL_KIND_DRIVER_HEALTH:
        (void)UpdateDriverHealthCount(test.Value);
        return false;
    case SPECIAL_KIND_HEALTH_REPAIR:
        // A repaired controller may link its configuration form as the row's destination.
        RunDriverHealthRepair(const_cast<CONTROL_RECORD*>(&control), test.Value);
        return false;
    default:
        return false;
    }
}
