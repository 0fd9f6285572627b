// The IFR (internal forms representation) that drivers publish in their forms packages: opcode
// numbers, value types, the fixed part of each opcode record, and the value union. Records are
// packed and little-endian as they sit in a package; the engine never casts package bytes to
// them (the bytes come from other drivers and are unaligned): it reads fields through the
// byte reader at the offsets these structs fix.
#pragma once

#include <cstddef>

#include "uefi/base.h"

// Opcodes.
constexpr UINT8 IFR_FORM = 0x01;
constexpr UINT8 IFR_SUBTITLE = 0x02;
constexpr UINT8 IFR_TEXT = 0x03;
constexpr UINT8 IFR_IMAGE = 0x04;
constexpr UINT8 IFR_ONE_OF = 0x05;
constexpr UINT8 IFR_CHECKBOX = 0x06;
constexpr UINT8 IFR_NUMERIC = 0x07;
constexpr UINT8 IFR_PASSWORD = 0x08;
constexpr UINT8 IFR_ONE_OF_OPTION = 0x09;
constexpr UINT8 IFR_SUPPRESS_IF = 0x0A;
constexpr UINT8 IFR_LOCKED = 0x0B;
constexpr UINT8 IFR_ACTION = 0x0C;
constexpr UINT8 IFR_RESET_BUTTON = 0x0D;
constexpr UINT8 IFR_FORM_SET = 0x0E;
constexpr UINT8 IFR_REF = 0x0F;
constexpr UINT8 IFR_NO_SUBMIT_IF = 0x10;
constexpr UINT8 IFR_INCONSISTENT_IF = 0x11;
constexpr UINT8 IFR_EQ_ID_VAL = 0x12;
constexpr UINT8 IFR_EQ_ID_ID = 0x13;
constexpr UINT8 IFR_EQ_ID_VAL_LIST = 0x14;
constexpr UINT8 IFR_AND = 0x15;
constexpr UINT8 IFR_OR = 0x16;
constexpr UINT8 IFR_NOT = 0x17;
constexpr UINT8 IFR_RULE = 0x18;
constexpr UINT8 IFR_GRAY_OUT_IF = 0x19;
constexpr UINT8 IFR_DATE = 0x1A;
constexpr UINT8 IFR_TIME = 0x1B;
constexpr UINT8 IFR_STRING = 0x1C;
constexpr UINT8 IFR_REFRESH = 0x1D;
constexpr UINT8 IFR_DISABLE_IF = 0x1E;
constexpr UINT8 IFR_ANIMATION = 0x1F;
constexpr UINT8 IFR_TO_LOWER = 0x20;
constexpr UINT8 IFR_TO_UPPER = 0x21;
constexpr UINT8 IFR_MAP = 0x22;
constexpr UINT8 IFR_ORDERED_LIST = 0x23;
constexpr UINT8 IFR_VARSTORE = 0x24;
constexpr UINT8 IFR_VARSTORE_NAME_VALUE = 0x25;
constexpr UINT8 IFR_VARSTORE_EFI = 0x26;
constexpr UINT8 IFR_VARSTORE_DEVICE = 0x27;
constexpr UINT8 IFR_VERSION = 0x28;
constexpr UINT8 IFR_END = 0x29;
constexpr UINT8 IFR_MATCH = 0x2A;
constexpr UINT8 IFR_GET = 0x2B;
constexpr UINT8 IFR_SET = 0x2C;
constexpr UINT8 IFR_READ = 0x2D;
constexpr UINT8 IFR_WRITE = 0x2E;
constexpr UINT8 IFR_EQUAL = 0x2F;
constexpr UINT8 IFR_NOT_EQUAL = 0x30;
constexpr UINT8 IFR_GREATER_THAN = 0x31;
constexpr UINT8 IFR_GREATER_EQUAL = 0x32;
constexpr UINT8 IFR_LESS_THAN = 0x33;
constexpr UINT8 IFR_LESS_EQUAL = 0x34;
constexpr UINT8 IFR_BITWISE_AND = 0x35;
constexpr UINT8 IFR_BITWISE_OR = 0x36;
constexpr UINT8 IFR_BITWISE_NOT = 0x37;
constexpr UINT8 IFR_SHIFT_LEFT = 0x38;
constexpr UINT8 IFR_SHIFT_RIGHT = 0x39;
constexpr UINT8 IFR_ADD = 0x3A;
constexpr UINT8 IFR_SUBTRACT = 0x3B;
constexpr UINT8 IFR_MULTIPLY = 0x3C;
constexpr UINT8 IFR_DIVIDE = 0x3D;
constexpr UINT8 IFR_MODULO = 0x3E;
constexpr UINT8 IFR_RULE_REF = 0x3F;
constexpr UINT8 IFR_QUESTION_REF1 = 0x40;
constexpr UINT8 IFR_QUESTION_REF2 = 0x41;
constexpr UINT8 IFR_UINT8 = 0x42;
constexpr UINT8 IFR_UINT16 = 0x43;
constexpr UINT8 IFR_UINT32 = 0x44;
constexpr UINT8 IFR_UINT64 = 0x45;
constexpr UINT8 IFR_TRUE = 0x46;
constexpr UINT8 IFR_FALSE = 0x47;
constexpr UINT8 IFR_TO_UINT = 0x48;
constexpr UINT8 IFR_TO_STRING = 0x49;
constexpr UINT8 IFR_TO_BOOLEAN = 0x4A;
constexpr UINT8 IFR_MID = 0x4B;
constexpr UINT8 IFR_FIND = 0x4C;
constexpr UINT8 IFR_TOKEN = 0x4D;
constexpr UINT8 IFR_STRING_REF1 = 0x4E;
constexpr UINT8 IFR_STRING_REF2 = 0x4F;
constexpr UINT8 IFR_CONDITIONAL = 0x50;
constexpr UINT8 IFR_QUESTION_REF3 = 0x51;
constexpr UINT8 IFR_ZERO = 0x52;
constexpr UINT8 IFR_ONE = 0x53;
constexpr UINT8 IFR_ONES = 0x54;
constexpr UINT8 IFR_UNDEFINED = 0x55;
constexpr UINT8 IFR_LENGTH = 0x56;
constexpr UINT8 IFR_DUP = 0x57;
constexpr UINT8 IFR_THIS = 0x58;
constexpr UINT8 IFR_SPAN = 0x59;
constexpr UINT8 IFR_VALUE = 0x5A;
constexpr UINT8 IFR_DEFAULT = 0x5B;
constexpr UINT8 IFR_DEFAULTSTORE = 0x5C;
constexpr UINT8 IFR_FORM_MAP = 0x5D;
constexpr UINT8 IFR_CATENATE = 0x5E;
constexpr UINT8 IFR_GUID = 0x5F;
constexpr UINT8 IFR_SECURITY = 0x60;
constexpr UINT8 IFR_MODAL_TAG = 0x61;
constexpr UINT8 IFR_REFRESH_ID = 0x62;
constexpr UINT8 IFR_WARNING_IF = 0x63;
constexpr UINT8 IFR_MATCH2 = 0x64;

// The second header byte: the opcode's length in the low 7 bits, the scope flag on top.
constexpr UINT8 IFR_LENGTH_MASK = 0x7F;
constexpr UINT8 IFR_SCOPE_FLAG = 0x80;

// Value types of ONE_OF_OPTION, DEFAULT and driver callbacks.
constexpr UINT8 IFR_TYPE_NUM_SIZE_8 = 0x00;
constexpr UINT8 IFR_TYPE_NUM_SIZE_16 = 0x01;
constexpr UINT8 IFR_TYPE_NUM_SIZE_32 = 0x02;
constexpr UINT8 IFR_TYPE_NUM_SIZE_64 = 0x03;
constexpr UINT8 IFR_TYPE_BOOLEAN = 0x04;
constexpr UINT8 IFR_TYPE_TIME = 0x05;
constexpr UINT8 IFR_TYPE_DATE = 0x06;
constexpr UINT8 IFR_TYPE_STRING = 0x07;
constexpr UINT8 IFR_TYPE_OTHER = 0x08;
constexpr UINT8 IFR_TYPE_UNDEFINED = 0x09;
constexpr UINT8 IFR_TYPE_ACTION = 0x0A;
constexpr UINT8 IFR_TYPE_BUFFER = 0x0B;
constexpr UINT8 IFR_TYPE_REF = 0x0C;

// Question flags (question header byte 12).
constexpr UINT8 IFR_FLAG_READ_ONLY = 0x01;
constexpr UINT8 IFR_FLAG_CALLBACK = 0x04;
constexpr UINT8 IFR_FLAG_RESET_REQUIRED = 0x10;

// ONE_OF and NUMERIC size flags (byte 13): the low two bits give the storage width.
constexpr UINT8 IFR_NUMERIC_SIZE_MASK = 0x03;
// CHECKBOX flags (byte 13).
constexpr UINT8 IFR_CHECKBOX_DEFAULT = 0x01;
constexpr UINT8 IFR_CHECKBOX_DEFAULT_MFG = 0x02;
// ONE_OF_OPTION flags.
constexpr UINT8 IFR_OPTION_DEFAULT = 0x10;
constexpr UINT8 IFR_OPTION_DEFAULT_MFG = 0x20;
// DATE and TIME flags (byte 13): where the value is kept.
constexpr UINT8 IFR_DATE_TIME_STORAGE_MASK = 0x30;
constexpr UINT8 IFR_DATE_TIME_STORAGE_NORMAL = 0x00;
constexpr UINT8 IFR_DATE_TIME_STORAGE_CLOCK = 0x10;
constexpr UINT8 IFR_DATE_TIME_STORAGE_WAKEUP = 0x20;
// FORM_SET flags: the low two bits count the class GUIDs behind the fixed part.
constexpr UINT8 IFR_FORM_SET_CLASS_GUID_COUNT_MASK = 0x03;

// Default stores.
constexpr UINT16 IFR_DEFAULT_ID_STANDARD = 0x0000;
constexpr UINT16 IFR_DEFAULT_ID_MANUFACTURING = 0x0001;

// Extension opcodes carried in the vendor GUID opcode's byte 18 (class and subclass).
constexpr UINT8 IFR_GUID_EXTEND_CLASS = 0x03;
constexpr UINT8 IFR_GUID_EXTEND_SUBCLASS = 0x04;

// Formset classes and form methods.
inline constexpr EFI_GUID IFR_PLATFORM_SETUP_FORMSET_GUID = {
    0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};
inline constexpr EFI_GUID IFR_DRIVER_HEALTH_FORMSET_GUID = {
    0xF22FC20C, 0x8CF4, 0x45EB, {0x8E, 0x06, 0xAD, 0x4E, 0x50, 0xB9, 0x5D, 0xD3}};
inline constexpr EFI_GUID IFR_USER_CREDENTIAL_FORMSET_GUID = {
    0x337F4407, 0x5AEE, 0x4B83, {0xB2, 0xA7, 0x4E, 0xAD, 0xCA, 0x30, 0x88, 0xCD}};
inline constexpr EFI_GUID IFR_STANDARD_FORM_GUID = {
    0x3BD2F4EC, 0xE524, 0x46E4, {0xA9, 0xD8, 0x51, 0x01, 0x17, 0x42, 0x55, 0x62}};
// The checkbox extension that marks a checkbox of its own kind.
inline constexpr EFI_GUID IFR_CHECKBOX_EXTENSION_GUID = {
    0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};

#pragma pack(push, 1)

struct IFR_OP_HEADER {
    UINT8 OpCode;
    UINT8 LengthAndScope;
};
static_assert(sizeof(IFR_OP_HEADER) == 2);

struct IFR_STATEMENT_HEADER {
    EFI_STRING_ID Prompt;
    EFI_STRING_ID Help;
};
static_assert(sizeof(IFR_STATEMENT_HEADER) == 4);

struct IFR_QUESTION_HEADER {
    IFR_STATEMENT_HEADER Statement;
    EFI_QUESTION_ID QuestionId;
    EFI_VARSTORE_ID VarStoreId;
    UINT16 VarStoreInfo; // an offset in a buffer store, a name's string id in a name/value store
    UINT8 Flags;
};
static_assert(sizeof(IFR_QUESTION_HEADER) == 11);

// The opcodes' fixed parts, as far as the engine reads them.
struct IFR_QUESTION_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
};
static_assert(sizeof(IFR_QUESTION_OP) == 13);
static_assert(offsetof(IFR_QUESTION_OP, Question.QuestionId) == 6);
static_assert(offsetof(IFR_QUESTION_OP, Question.VarStoreId) == 8);
static_assert(offsetof(IFR_QUESTION_OP, Question.VarStoreInfo) == 10);
static_assert(offsetof(IFR_QUESTION_OP, Question.Flags) == 12);

struct IFR_FORM_SET_OP {
    IFR_OP_HEADER Header;
    EFI_GUID Guid;
    EFI_STRING_ID FormSetTitle;
    EFI_STRING_ID Help;
    UINT8 Flags;
    // EFI_GUID ClassGuid[Flags & 3] follows.
};
static_assert(sizeof(IFR_FORM_SET_OP) == 23);
static_assert(offsetof(IFR_FORM_SET_OP, FormSetTitle) == 18);

struct IFR_FORM_OP {
    IFR_OP_HEADER Header;
    EFI_FORM_ID FormId;
    EFI_STRING_ID FormTitle;
};
static_assert(sizeof(IFR_FORM_OP) == 6);

struct IFR_FORM_MAP_METHOD {
    EFI_STRING_ID MethodTitle;
    EFI_GUID MethodIdentifier;
};
static_assert(sizeof(IFR_FORM_MAP_METHOD) == 18);

struct IFR_FORM_MAP_OP {
    IFR_OP_HEADER Header;
    EFI_FORM_ID FormId;
    // IFR_FORM_MAP_METHOD Methods[] follow.
};
static_assert(sizeof(IFR_FORM_MAP_OP) == 4);

struct IFR_SUBTITLE_OP {
    IFR_OP_HEADER Header;
    IFR_STATEMENT_HEADER Statement;
    UINT8 Flags;
};
static_assert(sizeof(IFR_SUBTITLE_OP) == 7);

struct IFR_TEXT_OP {
    IFR_OP_HEADER Header;
    IFR_STATEMENT_HEADER Statement;
    EFI_STRING_ID TextTwo;
};
static_assert(sizeof(IFR_TEXT_OP) == 8);

// ONE_OF and NUMERIC: minimum, maximum and step follow in the width of the size flags.
struct IFR_NUMERIC_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT8 Flags;
};
static_assert(sizeof(IFR_NUMERIC_OP) == 14);
constexpr size_t IFR_NUMERIC_LIMITS_OFFSET = 14;

struct IFR_CHECKBOX_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT8 Flags;
};
static_assert(sizeof(IFR_CHECKBOX_OP) == 14);

struct IFR_PASSWORD_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT16 MinSize;
    UINT16 MaxSize;
};
static_assert(sizeof(IFR_PASSWORD_OP) == 17);

struct IFR_STRING_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT8 MinSize;
    UINT8 MaxSize;
    UINT8 Flags;
};
static_assert(sizeof(IFR_STRING_OP) == 16);

struct IFR_ORDERED_LIST_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT8 MaxContainers;
    UINT8 Flags;
};
static_assert(sizeof(IFR_ORDERED_LIST_OP) == 15);

struct IFR_DATE_TIME_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    UINT8 Flags;
};
static_assert(sizeof(IFR_DATE_TIME_OP) == 14);

struct IFR_ACTION_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    EFI_STRING_ID QuestionConfig; // present only in the 15-byte form
};
static_assert(sizeof(IFR_ACTION_OP) == 15);
constexpr size_t IFR_ACTION_SHORT_SIZE = 13;

// REF1 to REF4 add a field each; REF5 is the bare question header.
struct IFR_REF4_OP {
    IFR_OP_HEADER Header;
    IFR_QUESTION_HEADER Question;
    EFI_FORM_ID FormId;
    EFI_QUESTION_ID QuestionId;
    EFI_GUID FormSetId;
    EFI_STRING_ID DevicePath;
};
static_assert(sizeof(IFR_REF4_OP) == 35);
static_assert(offsetof(IFR_REF4_OP, FormId) == 13);
static_assert(offsetof(IFR_REF4_OP, QuestionId) == 15);
static_assert(offsetof(IFR_REF4_OP, FormSetId) == 17);
static_assert(offsetof(IFR_REF4_OP, DevicePath) == 33);
constexpr size_t IFR_REF5_SIZE = 13;
constexpr size_t IFR_REF1_SIZE = 15;
constexpr size_t IFR_REF2_SIZE = 17;
constexpr size_t IFR_REF3_SIZE = 33;
constexpr size_t IFR_REF4_SIZE = 35;

struct IFR_RESET_BUTTON_OP {
    IFR_OP_HEADER Header;
    IFR_STATEMENT_HEADER Statement;
    EFI_DEFAULT_ID DefaultId;
};
static_assert(sizeof(IFR_RESET_BUTTON_OP) == 8);

struct IFR_ONE_OF_OPTION_OP {
    IFR_OP_HEADER Header;
    EFI_STRING_ID Option;
    UINT8 Flags;
    UINT8 Type;
    // the value follows, in the width of its type
};
static_assert(sizeof(IFR_ONE_OF_OPTION_OP) == 6);

struct IFR_DEFAULT_OP {
    IFR_OP_HEADER Header;
    EFI_DEFAULT_ID DefaultId;
    UINT8 Type;
    // the value follows
};
static_assert(sizeof(IFR_DEFAULT_OP) == 5);

struct IFR_VARSTORE_OP {
    IFR_OP_HEADER Header;
    EFI_GUID Guid;
    EFI_VARSTORE_ID VarStoreId;
    UINT16 Size;
    // CHAR8 Name[] follows, zero-terminated
};
static_assert(sizeof(IFR_VARSTORE_OP) == 22);

struct IFR_VARSTORE_NAME_VALUE_OP {
    IFR_OP_HEADER Header;
    EFI_VARSTORE_ID VarStoreId;
    EFI_GUID Guid;
};
static_assert(sizeof(IFR_VARSTORE_NAME_VALUE_OP) == 20);

struct IFR_VARSTORE_EFI_OP {
    IFR_OP_HEADER Header;
    EFI_VARSTORE_ID VarStoreId;
    EFI_GUID Guid;
    UINT32 Attributes;
    UINT16 Size;
    // CHAR8 Name[] follows, zero-terminated
};
static_assert(sizeof(IFR_VARSTORE_EFI_OP) == 26);
constexpr size_t IFR_VARSTORE_EFI_SHORT_SIZE = 24; // the older form, without size and name

struct IFR_GUID_OP {
    IFR_OP_HEADER Header;
    EFI_GUID Guid;
    // extension data follows; byte 18 is the extension opcode of the class and subclass GUID
};
static_assert(sizeof(IFR_GUID_OP) == 18);
constexpr size_t IFR_GUID_EXTEND_OFFSET = 18;
constexpr size_t IFR_GUID_CLASS_OFFSET = 19;

struct IFR_EQ_ID_VAL_OP {
    IFR_OP_HEADER Header;
    EFI_QUESTION_ID QuestionId;
    UINT16 Value;
};
static_assert(sizeof(IFR_EQ_ID_VAL_OP) == 6);

struct IFR_EQ_ID_ID_OP {
    IFR_OP_HEADER Header;
    EFI_QUESTION_ID QuestionId1;
    EFI_QUESTION_ID QuestionId2;
};
static_assert(sizeof(IFR_EQ_ID_ID_OP) == 6);

struct IFR_EQ_ID_VAL_LIST_OP {
    IFR_OP_HEADER Header;
    EFI_QUESTION_ID QuestionId;
    UINT16 ListLength;
    // UINT16 ValueList[ListLength] follows
};
static_assert(sizeof(IFR_EQ_ID_VAL_LIST_OP) == 6);

struct IFR_GET_SET_OP {
    IFR_OP_HEADER Header;
    EFI_VARSTORE_ID VarStoreId;
    UINT16 VarStoreInfo;
    UINT8 VarStoreType;
};
static_assert(sizeof(IFR_GET_SET_OP) == 7);

struct IFR_QUESTION_REF3_OP {
    IFR_OP_HEADER Header;
    EFI_STRING_ID DevicePath;
    EFI_GUID Guid;
};
static_assert(sizeof(IFR_QUESTION_REF3_OP) == 20);

#pragma pack(pop)

// The value union of driver callbacks and DEFAULT/ONE_OF_OPTION values.
struct EFI_HII_TIME {
    UINT8 Hour;
    UINT8 Minute;
    UINT8 Second;
};
static_assert(sizeof(EFI_HII_TIME) == 3);

#pragma pack(push, 1)
struct EFI_HII_DATE {
    UINT16 Year;
    UINT8 Month;
    UINT8 Day;
};
static_assert(sizeof(EFI_HII_DATE) == 4);

struct EFI_HII_REF {
    EFI_QUESTION_ID QuestionId;
    EFI_FORM_ID FormId;
    EFI_GUID FormSetGuid;
    EFI_STRING_ID DevicePath;
};
static_assert(sizeof(EFI_HII_REF) == 22);

union EFI_IFR_TYPE_VALUE {
    UINT8 u8;
    UINT16 u16;
    UINT32 u32;
    UINT64 u64;
    BOOLEAN b;
    EFI_HII_TIME time;
    EFI_HII_DATE date;
    EFI_STRING_ID string;
    EFI_HII_REF ref;
    UINT8 bytes[22];
};
#pragma pack(pop)
static_assert(sizeof(EFI_IFR_TYPE_VALUE) == 22);
constexpr size_t IFR_TYPE_VALUE_SIZE = sizeof(EFI_IFR_TYPE_VALUE);

// The storage width of a value of the given type; 0 for types without a fixed width.
constexpr UINT16 IfrTypeWidth(UINT8 type)
{
    switch (type) {
    case IFR_TYPE_NUM_SIZE_8:
    case IFR_TYPE_BOOLEAN:
        return 1;
    case IFR_TYPE_NUM_SIZE_16:
    case IFR_TYPE_STRING:
        return 2;
    case IFR_TYPE_NUM_SIZE_32:
    case IFR_TYPE_DATE:
        return 4;
    case IFR_TYPE_NUM_SIZE_64:
        return 8;
    case IFR_TYPE_TIME:
        return 3;
    case IFR_TYPE_REF:
        return sizeof(EFI_HII_REF);
    default:
        return 0;
    }
}

constexpr bool IsQuestionOpcode(UINT8 op)
{
    switch (op) {
    case IFR_ONE_OF:
    case IFR_CHECKBOX:
    case IFR_NUMERIC:
    case IFR_PASSWORD:
    case IFR_ACTION:
    case IFR_REF:
    case IFR_DATE:
    case IFR_TIME:
    case IFR_STRING:
    case IFR_ORDERED_LIST:
        return true;
    default:
        return false;
    }
}

constexpr bool IsConditionOpcode(UINT8 op)
{
    return op == IFR_SUPPRESS_IF || op == IFR_GRAY_OUT_IF || op == IFR_DISABLE_IF || op == IFR_NO_SUBMIT_IF ||
           op == IFR_INCONSISTENT_IF;
}
