// The stored records of the setup data and of the parsed tables: the same byte layouts are
// written by the setup-data build tool and by the IFR parse, and are read by other drivers,
// so each is a packed struct with its size and offsets checked.
#pragma once

#include <cstddef>

#include "uefi.h"

#pragma pack(push, 1)

// The head of every offset table: count, then count UINT32 offsets, then the records.
struct OFFSET_TABLE_HEADER {
    UINT32 Count;
    // UINT32 Offsets[Count] follow.
};
static_assert(sizeof(OFFSET_TABLE_HEADER) == 4);

struct PAGE_RECORD {
    UINT64 HiiHandle;    // 0: the formset is not present; PAGE_HANDLE_REMOVING while removed
    UINT16 FormsetIndex; // into the formset table
    UINT16 FormId;
    UINT16 Reserved1;
    UINT16 TitleStringId; // in the page's package list
    UINT16 PageNumber;    // index of the page in the page table
    UINT16 ParentPage;    // 0: top level
    UINT32 Flags;         // PAGE_FLAG_*
    UINT32 Reserved2;
    UINT32 ControlCount;
    // UINT32 ControlOffsets[ControlCount] follow: offsets into the control pool.
};
static_assert(sizeof(PAGE_RECORD) == 32);
static_assert(offsetof(PAGE_RECORD, Flags) == 20);
static_assert(offsetof(PAGE_RECORD, ControlCount) == 28);

constexpr UINT64 PAGE_HANDLE_REMOVING = 0xFFFF;
constexpr UINT32 PAGE_FLAG_NOT_ROOT = 0x01;
constexpr UINT32 PAGE_FLAG_MODAL = 0x10;
constexpr UINT32 PAGE_FLAG_DYNAMIC_CHILD = 0x20;
constexpr UINT32 PAGE_FLAG_STANDARD_FORM_MAP = 0x40;
// A page record of the setup data with no control still carries one offset slot.
constexpr UINT32 PREBUILT_EMPTY_PAGE_SIZE = 40;

struct CONTROL_RECORD {
    UINT64 HiiHandle;
    UINT32 VariableIndex; // engine variable index; 0 without storage
    UINT16 QuestionId;    // the rule id for a RULE record
    UINT16 DevicePathStringId;
    UINT8 DefaultCount; // n default entries after the two default values
    UINT8 Reserved1;
    UINT16 ReferencedQuestion;
    UINT16 ControlType; // CONTROL_TYPE, 12 bits
    UINT16 PageNumber;
    UINT16 DestinationPage; // REF controls; CONTROL_NO_DESTINATION otherwise
    UINT16 Reserved2;
    UINT32 Flags; // CONTROL_FLAG_*
    UINT16 HelpStringId;
    UINT16 Reserved3;
    UINT16 ScopeCounter;
    UINT16 Reserved4;
    UINT64 Opcode;    // pointer (an offset in the setup data) to the question's opcode
    UINT64 Condition; // pointer (an offset in the setup data) to the enclosing condition
    UINT16 DefaultWidth;
    UINT16 DefaultWidthCopy; // the size rule reads this copy
    UINT16 PromptStringId;
    UINT16 Reserved5;
    // Manufacturing default (w), standard default (w), then n x {UINT16 id; w bytes}.
};
static_assert(sizeof(CONTROL_RECORD) == 64);
static_assert(offsetof(CONTROL_RECORD, ControlType) == 20);
static_assert(offsetof(CONTROL_RECORD, Flags) == 28);
static_assert(offsetof(CONTROL_RECORD, Opcode) == 40);
static_assert(offsetof(CONTROL_RECORD, DefaultWidth) == 56);
static_assert(offsetof(CONTROL_RECORD, PromptStringId) == 60);

constexpr UINT16 CONTROL_NO_DESTINATION = 0xFFFF;
constexpr UINT32 CONTROL_POOL_ALIGNMENT = 8;

// Bytes that a control record occupies (before pool padding).
constexpr UINT32 ControlRecordSize(UINT32 width, UINT32 defaultCount)
{
    return sizeof(CONTROL_RECORD) + 2 * width + (width + 2) * defaultCount;
}

struct VARIABLE_RECORD {
    EFI_GUID Guid;
    CHAR16 Name[40]; // zero-terminated, at most 39 characters
    UINT32 Attributes;
    UINT32 VarStoreId;
    UINT32 Flags; // VARIABLE_FLAG_*
    UINT16 VarStoreInfo;
    UINT16 Reserved1;
    UINT64 HiiHandle; // the package list that declared the store; 0 = not yet bound
    UINT16 Size;
    UINT8 Reserved2[6];
};
static_assert(sizeof(VARIABLE_RECORD) == 128);
static_assert(offsetof(VARIABLE_RECORD, Attributes) == 96);
static_assert(offsetof(VARIABLE_RECORD, Flags) == 104);
static_assert(offsetof(VARIABLE_RECORD, HiiHandle) == 112);
static_assert(offsetof(VARIABLE_RECORD, Size) == 120);

constexpr UINT32 VARIABLE_NAME_MAX_CHARS = 39;
// An engine variable whose varstore id is a special kind: setup items that test it run the kind's
// special action, and templates that test it are repeated once per item.
constexpr UINT32 VARIABLE_FLAG_SPECIAL = 0x0001;
constexpr UINT32 VARIABLE_FLAG_NEVER_STORED = 0x0002;
constexpr UINT32 VARIABLE_FLAG_MEMORY_ONLY = 0x0004;
constexpr UINT32 VARIABLE_FLAG_EFI_VARSTORE = 0x1000;
constexpr UINT32 VARIABLE_FLAG_NAME_VALUE = 0x2000;
// The varstore id by which the front end finds its own variable.
constexpr UINT32 VARSTORE_ID_FRONT_END = 0xF017;

struct FORMSET_GUID_ENTRY {
    EFI_GUID Guid;
    UINT16 Class;
    UINT16 SubClass;
};
static_assert(sizeof(FORMSET_GUID_ENTRY) == 20);

#pragma pack(pop)

enum CONTROL_TYPE : UINT16 {
    CONTROL_TYPE_NONE = 0,
    CONTROL_TYPE_SUBMENU = 1,
    CONTROL_TYPE_ACTION_PROMPT = 2,
    CONTROL_TYPE_TEXT = 3,
    CONTROL_TYPE_DATE = 4,
    CONTROL_TYPE_TIME = 5,
    CONTROL_TYPE_ONE_OF = 6,
    CONTROL_TYPE_SUBTITLE = 8,
    CONTROL_TYPE_INCONSISTENT_IF = 9,
    CONTROL_TYPE_CHECKBOX = 10,
    CONTROL_TYPE_NUMERIC = 11,
    CONTROL_TYPE_PASSWORD = 13,
    CONTROL_TYPE_TAB_STRIP = 14,
    CONTROL_TYPE_ORDERED_LIST = 15,
    CONTROL_TYPE_STRING = 19,
    CONTROL_TYPE_NO_SUBMIT_IF = 22,
    CONTROL_TYPE_ACTION = 27,
    CONTROL_TYPE_RESET_BUTTON = 28,
    CONTROL_TYPE_RULE = 29,
    CONTROL_TYPE_REFERENCE = 30,
    CONTROL_TYPE_GUID_CHECKBOX = 31,
};

constexpr UINT32 CONTROL_FLAG_NOT_ROOT = 0x00000001;
constexpr UINT32 CONTROL_FLAG_ACCESS_MASK = 0x00000006;
constexpr UINT32 CONTROL_FLAG_RESET_REQUIRED = 0x00000008;
constexpr UINT32 CONTROL_FLAG_READ_ONLY = 0x00000010;
constexpr UINT32 CONTROL_FLAG_INTERACTIVE = 0x00000020;
constexpr UINT32 CONTROL_FLAG_DEFAULT_EXPRESSION = 0x00000040;
constexpr UINT32 CONTROL_FLAG_REFRESH_MASK = 0x0000FF00;
constexpr UINT32 CONTROL_FLAG_REFRESH_GROUP = 0x00010000;
constexpr UINT32 CONTROL_FLAG_STORAGE_EXPRESSION = 0x00020000;
