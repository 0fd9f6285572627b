// The records behind the nodes of the engine's pages: row kinds, the data record of an engine row
// (its control, found again by its pool offset so that a grown control pool never leaves a row
// pointing into freed memory), the option vector of a one-of, the edit data that editing widgets
// take, and the handler record of template rows. Every page of the front end shares them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/setup_data/records.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"
#include "uefi/protocols/hii.h"

// Row kinds of the engine's rows and of the template rows that the framework itself serves.
enum ENGINE_ROW_KIND : uint32_t {
    ROW_KIND_CONTROL_PROMPT = 0x10000,
    ROW_KIND_CONTROL_HELP = 0x10001,
    ROW_KIND_CONTROL_VALUE = 0x10002,
    ROW_KIND_FORM_TAB = 0x10004,
    ROW_KIND_BOARD_LINE = 0x10005,
    ROW_KIND_PAGE_BODY = 0x10010,
    ROW_KIND_CONTROL_GROUP = 0x10011,
    ROW_KIND_SETTING_ROW = 0x10012,
    ROW_KIND_TEXT = 0x10013,
    ROW_KIND_PAGE_ROOT = 0x10014,
    ROW_KIND_APPLY = 0x10015,
    ROW_KIND_PAGE_PATH = 0x10018,
    ROW_KIND_PAGE_TICKER = 0x10019,
    // A button that hears its activation and, with the event value (1 gained, 0 lost), its focus.
    ROW_KIND_FOCUS_ACTION = 0x10027,
    ROW_KIND_HOVER_ACTION = 0x10028,
    // A template list box: its requests (the items, leaving) and its choices go to the second slot.
    ROW_KIND_LIST_BOX = 0x10029,
    ROW_KIND_PLAIN_PROMPT = 0x40001,
    // The flash utility's page root: its handler hears an Esc on any row of that page.
    ROW_KIND_FLASH_ROOT = 0x41006,
};

// Node ids of the children of a setting row; the refresh code recognises some of them.
enum ENGINE_NODE_ID : uint32_t {
    NODE_ID_SETTING_ROW = 0x10000,
    NODE_ID_PROMPT = 0x10001,
    NODE_ID_SUBMENU_PROMPT = 0x10002,
    NODE_ID_CHECKBOX_VALUE = 0x10004,
    NODE_ID_SUBTITLE_PROMPT = 0x10005,
    NODE_ID_TEXT_PROMPT = 0x10006,
    NODE_ID_TEXT_VALUE = 0x10007,
    NODE_ID_CHECKBOX_PROMPT = 0x10009,
    NODE_ID_ONE_OF_VALUE = 0x1000A,
    NODE_ID_ONE_OF_PROMPT = 0x1000B,
    NODE_ID_PASSWORD_VALUE = 0x1000C,
    NODE_ID_DIVIDER_PROMPT = 0x1000D,
    NODE_ID_DATE_VALUE = 0x1000F,
    NODE_ID_TIME_VALUE = 0x10010,
    NODE_ID_PAGE_HEADER = 0x10011,
    NODE_ID_EDIT_VALUE = 0x10012,
    // Rows of texts and subtitles, of dates and times, and of submenus.
    NODE_ID_PLAIN_ROW = 0x10020,
    NODE_ID_DATE_TIME_ROW = 0x10021,
    NODE_ID_SUBMENU_ROW = 0x10022,
    NODE_ID_SEPARATOR = 0x7845,
};

// Widget view states.
enum NODE_VIEW_STATE : uint8_t {
    VIEW_ACTIVE = 0,
    VIEW_INACTIVE = 1,
    VIEW_HIDDEN = 2,
};

// Edit kinds: how a widget edits its value.
enum NODE_EDIT_KIND : uint32_t {
    EDIT_NONE = 0,
    EDIT_TEXT_LIMITS = 201,
    EDIT_OPTION_LIST = 202,
    EDIT_SIGNED_8 = 204,
    EDIT_SIGNED_16 = 205,
    EDIT_SIGNED_32 = 206,
    EDIT_SIGNED_64 = 207,
    EDIT_UNSIGNED_8 = 208,
    EDIT_UNSIGNED_16 = 209,
    EDIT_UNSIGNED_32 = 210,
    EDIT_UNSIGNED_64 = 211,
};

// The display base of a number's text.
enum NODE_DISPLAY : uint8_t {
    NODE_DISPLAY_SIGNED = 0,
    NODE_DISPLAY_UNSIGNED = 0x10,
    NODE_DISPLAY_HEX = 0x20,
};

// What an editing widget needs: the limits of a number or a text, or the texts of a list. Counts
// and steps are full width, so 256 options or a step of 256 stay what they are.
struct NODE_EDIT_DATA {
    uint32_t Kind = EDIT_NONE;
    uint64_t Minimum = 0;
    uint64_t Maximum = 0;
    uint64_t Step = 0;
    uint8_t Display = 0;
    std::vector<std::u16string> Options;
};

// The options of a one-of, in the order shown.
struct OPTION_VECTOR {
    struct ENTRY {
        EFI_STRING_ID StringId;
        UINT64 Value;
    };
    std::vector<ENTRY> Entries;
    EFI_HII_HANDLE HiiHandle = nullptr;
};

// The data record of every node of an engine page. The control is kept by its pool offset;
// Target is refreshed from it whenever the row is used.
struct ENGINE_NODE_DATA {
    GUI_NODE_DATA Node;
    UINT32 ControlOffset = UINT32_MAX;
    UINT16 PageNumber = 0;
    UINT16 FormId = 0;
    // The question keys of the row last focused on this page, to focus it again.
    UINT16 RefocusKeys[2] = {};
    // For a row made from a template: the template control's pool offset.
    UINT32 TemplateOffset = UINT32_MAX;
};

// The handler record of a template row; its data record's target points at it.
using NODE_HANDLER = void (*)(GUI_NODE_DATA* data, void* argument);
struct NODE_HANDLER_RECORD {
    uint64_t TextId = 0;
    NODE_HANDLER Slot1 = nullptr;
    NODE_HANDLER Slot2 = nullptr;
    // The apply callback.
    NODE_HANDLER Slot3 = nullptr;
    void* Extra = nullptr;
};
static_assert(offsetof(NODE_HANDLER_RECORD, Slot1) == 8);
static_assert(offsetof(NODE_HANDLER_RECORD, Slot3) == 24);
static_assert(offsetof(NODE_HANDLER_RECORD, Extra) == 32);

// The data record of a template row: the framework's data first, then the row's handler record.
struct TEMPLATE_NODE_DATA {
    GUI_NODE_DATA Node;
    NODE_HANDLER_RECORD Handler;
};

// What a form tab stands for; the tab's handler record holds it as its extra.
struct TAB_RECORD {
    UINT64 FormId = 0;
    EFI_GUID FormsetGuid = {};
    UINT16 PageNumber = 0;
    UINT16 ParentPage = 0;
};

// The engine record of an engine row, or NULL for other data.
ENGINE_NODE_DATA* EngineDataOf(GUI_NODE_DATA* data);
TEMPLATE_NODE_DATA* TemplateRowOf(GUI_NODE_DATA* data);
// The row's control, looked up afresh in the parsed tables; NULL when it is gone.
CONTROL_RECORD* ControlOf(GUI_NODE_DATA* data);
// A new engine record for the control (UINT32_MAX for none) of the page.
ENGINE_NODE_DATA* NewEngineData(uint32_t rowKind, UINT32 controlOffset, UINT16 pageNumber, UINT16 formId);
// Frees what a data record owns (its value buffer and option vector), not the record.
void FreeNodeDataContents(GUI_NODE_DATA* data);
// Frees a tree of engine rows taken off its parent: nodes, properties and their engine or template
// records; during an event dispatch, when the dispatch returns.
void FreeEngineTree(GUI_NODE* node);
