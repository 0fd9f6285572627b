// Template and special controls of the engine's pages. A control whose condition compares a question
// with 0xFFFF is a template: its page shows one copy of it per item of the moment (boot options,
// boot-menu entries, languages), each copy with its own condition value, prompt and choices. A
// submenu whose condition tests a special variable runs that variable's action in place of a page.
// The kind of a special variable is its varstore id.
#pragma once

#include <vector>

#include "engine/setup_data/records.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

enum SPECIAL_KIND : UINT32 {
    SPECIAL_KIND_BOOT_MENU = 1,
    SPECIAL_KIND_ACTION = 2,
    SPECIAL_KIND_NOTIFY = 3,
    SPECIAL_KIND_LANGUAGE = 5,
    SPECIAL_KIND_LEGACY_GROUP = 7,
    SPECIAL_KIND_DRIVE_SECURITY = 8,
    SPECIAL_KIND_DRIVER_HEALTH = 16,
    SPECIAL_KIND_HEALTH_REPAIR = 17,
    SPECIAL_KIND_DRIVER_ORDER = 18,
};

// The compare value that marks a template, and the one that stands for no test at all.
constexpr UINT16 TEMPLATE_COMPARE_VALUE = 0xFFFF;
constexpr UINT16 NO_COMPARE_VALUE = 0xFFFE;

// The first EQ_ID_VAL or EQ_ID_VAL_LIST of a control's condition chain that compares a question of a
// special variable, or compares with the template value: its value (the first of a list) and the
// engine variable of the compared question. Value NO_COMPARE_VALUE when there is none.
struct CONDITION_TEST {
    UINT16 Value = NO_COMPARE_VALUE;
    UINT32 VariableIndex = UINT32_MAX;
    // Where the value lies, from the start of the control's condition.
    size_t ValueOffset = 0;
};
CONDITION_TEST GetConditionCompareValue(const CONTROL_RECORD& control);
bool IsTemplateControl(const CONTROL_RECORD& control);

// The number of copies a template gets now: one for the language, else the count that the compared
// variable holds.
UINT32 TemplateItemCount(const CONTROL_RECORD& control);

// Appends one setting row per item of the template (the control at templateOffset) under parent; each
// row's data names its template. The copies are control records of the engine's tables, made once
// per template and item and refreshed on every expansion, so showing a page again costs no memory.
void ExpandSpecialControl(GUI_NODE* parent, UINT32 templateOffset, UINT16 pageNumber, UINT16 formId);

// The choices that a delete page's one-of offers after its own first one (which names none): the boot
// options that may be deleted (legacy groups never are) or the driver options, by name, each with
// its number as the value. Empty for any other control.
struct GENERATED_CHOICE {
    EFI_STRING_ID Text;
    UINT64 Value;
};
std::vector<GENERATED_CHOICE> DeletableOptionChoices(const CONTROL_RECORD& control);

// Starts a boot-menu entry with the screen and the display mode kept around it, the pointer paused;
// a boot that fails or returns finds the screen as it left it, and the caller shows its page again.
void BootMenuEntryKeepingScreen(UINT32 index);

// Enter on a submenu: the special action of the variable that its condition tests. True when the
// submenu was taken (its page is not to be shown). The legacy group, drive and driver-health kinds
// prepare the values of the page that the submenu then opens.
bool HandleSpecialSubmenu(const CONTROL_RECORD& control);
