#include "engine/forms/ifr_package.h"

#include <cstring>

#include "byte_reader.h"
#include "uefi/protocols/hii.h"

namespace {

// The least length of each opcode whose fixed fields the engine reads unconditionally. Opcodes
// with a shorter legal form (REF5, short ACTION, old VARSTORE_EFI, bare GUID) list that form.
struct IFR_MIN_LENGTH {
    UINT8 Op;
    UINT8 Length;
};

constexpr IFR_MIN_LENGTH kMinLengths[] = {
    {IFR_FORM, sizeof(IFR_FORM_OP)},
    {IFR_SUBTITLE, 6},
    {IFR_TEXT, 6},
    {IFR_ONE_OF, sizeof(IFR_NUMERIC_OP)},
    {IFR_CHECKBOX, sizeof(IFR_CHECKBOX_OP)},
    {IFR_NUMERIC, sizeof(IFR_NUMERIC_OP)},
    {IFR_PASSWORD, sizeof(IFR_PASSWORD_OP)},
    {IFR_ONE_OF_OPTION, sizeof(IFR_ONE_OF_OPTION_OP)},
    {IFR_ACTION, IFR_ACTION_SHORT_SIZE},
    {IFR_RESET_BUTTON, sizeof(IFR_RESET_BUTTON_OP)},
    {IFR_FORM_SET, sizeof(IFR_FORM_SET_OP)},
    {IFR_REF, IFR_REF5_SIZE},
    {IFR_NO_SUBMIT_IF, 4},
    {IFR_INCONSISTENT_IF, 4},
    {IFR_EQ_ID_VAL, sizeof(IFR_EQ_ID_VAL_OP)},
    {IFR_EQ_ID_ID, sizeof(IFR_EQ_ID_ID_OP)},
    {IFR_EQ_ID_VAL_LIST, sizeof(IFR_EQ_ID_VAL_LIST_OP)},
    {IFR_RULE, 3},
    {IFR_DATE, sizeof(IFR_DATE_TIME_OP)},
    {IFR_TIME, sizeof(IFR_DATE_TIME_OP)},
    {IFR_STRING, sizeof(IFR_STRING_OP)},
    {IFR_REFRESH, 3},
    {IFR_ORDERED_LIST, sizeof(IFR_ORDERED_LIST_OP)},
    {IFR_VARSTORE, sizeof(IFR_VARSTORE_OP) + 1},
    {IFR_VARSTORE_NAME_VALUE, sizeof(IFR_VARSTORE_NAME_VALUE_OP)},
    {IFR_VARSTORE_EFI, IFR_VARSTORE_EFI_SHORT_SIZE},
    {IFR_VARSTORE_DEVICE, 4},
    {IFR_GET, sizeof(IFR_GET_SET_OP)},
    {IFR_SET, sizeof(IFR_GET_SET_OP)},
    {IFR_RULE_REF, 3},
    {IFR_QUESTION_REF1, 4},
    {IFR_UINT8, 3},
    {IFR_UINT16, 4},
    {IFR_UINT32, 6},
    {IFR_UINT64, 10},
    {IFR_TO_STRING, 3},
    {IFR_FIND, 3},
    {IFR_STRING_REF1, 4},
    {IFR_SPAN, 3},
    {IFR_DEFAULT, sizeof(IFR_DEFAULT_OP)},
    {IFR_FORM_MAP, sizeof(IFR_FORM_MAP_OP)},
    {IFR_GUID, sizeof(IFR_GUID_OP)},
    {IFR_REFRESH_ID, 18},
};

UINT8 MinimumLength(UINT8 op)
{
    for (const IFR_MIN_LENGTH& entry : kMinLengths) {
        if (entry.Op == op) {
            return entry.Length;
        }
    }
    return sizeof(IFR_OP_HEADER);
}

bool HasTerminatedAsciiName(std::span<const UINT8> opcode, size_t nameOffset)
{
    CByteReader reader(opcode);
    size_t chars = 0;
    return reader.Seek(nameOffset) && reader.MeasureAsciiString(opcode.size(), chars);
}

// The counted and variable parts of one opcode.
bool CountedPartsFit(std::span<const UINT8> opcode)
{
    const size_t length = opcode.size();
    UINT8 byte = 0;
    UINT16 word = 0;
    switch (opcode[0]) {
    case IFR_FORM_SET:
        return sizeof(IFR_FORM_SET_OP) +
                   sizeof(EFI_GUID) * (opcode[offsetof(IFR_FORM_SET_OP, Flags)] & IFR_FORM_SET_CLASS_GUID_COUNT_MASK) <=
               length;
    case IFR_EQ_ID_VAL_LIST:
        return ReadU16At(opcode, offsetof(IFR_EQ_ID_VAL_LIST_OP, ListLength), word) &&
               sizeof(IFR_EQ_ID_VAL_LIST_OP) + size_t(word) * sizeof(UINT16) <= length;
    case IFR_VARSTORE:
        return HasTerminatedAsciiName(opcode, sizeof(IFR_VARSTORE_OP));
    case IFR_VARSTORE_EFI:
        return length < sizeof(IFR_VARSTORE_EFI_OP) || HasTerminatedAsciiName(opcode, sizeof(IFR_VARSTORE_EFI_OP));
    case IFR_ONE_OF_OPTION:
        byte = opcode[offsetof(IFR_ONE_OF_OPTION_OP, Type)];
        return byte == IFR_TYPE_BUFFER || byte == IFR_TYPE_OTHER || byte == IFR_TYPE_UNDEFINED ||
               byte == IFR_TYPE_ACTION || sizeof(IFR_ONE_OF_OPTION_OP) + IfrTypeWidth(byte) <= length;
    case IFR_DEFAULT:
        byte = opcode[offsetof(IFR_DEFAULT_OP, Type)];
        return byte == IFR_TYPE_BUFFER || byte == IFR_TYPE_OTHER || byte == IFR_TYPE_UNDEFINED ||
               byte == IFR_TYPE_ACTION || sizeof(IFR_DEFAULT_OP) + IfrTypeWidth(byte) <= length;
    case IFR_FORM_MAP:
        return (length - sizeof(IFR_FORM_MAP_OP)) % sizeof(IFR_FORM_MAP_METHOD) == 0;
    default:
        return true;
    }
}

} // namespace

EFI_STATUS ValidateFormsPackage(std::span<const UINT8> package)
{
    CByteReader reader(package);
    UINT32 lengthAndType = 0;
    if (!reader.ReadU32(lengthAndType)) {
        return EFI_INVALID_PARAMETER;
    }
    const UINT32 declared = lengthAndType & 0x00FFFFFF;
    if ((lengthAndType >> 24) != EFI_HII_PACKAGE_FORMS) {
        return EFI_UNSUPPORTED;
    }
    if (declared < IFR_PACKAGE_HEADER_SIZE || declared > package.size()) {
        return EFI_INVALID_PARAMETER;
    }
    package = package.first(declared);
    if (package.size() == IFR_PACKAGE_HEADER_SIZE) {
        return EFI_UNSUPPORTED;
    }

    size_t depth = 0;
    size_t offset = IFR_PACKAGE_HEADER_SIZE;
    while (offset < package.size()) {
        if (package.size() - offset < sizeof(IFR_OP_HEADER)) {
            return EFI_INVALID_PARAMETER;
        }
        const UINT8 op = package[offset];
        const size_t length = package[offset + 1] & IFR_LENGTH_MASK;
        if (length < sizeof(IFR_OP_HEADER) || length > package.size() - offset) {
            return EFI_INVALID_PARAMETER;
        }
        if (offset == IFR_PACKAGE_HEADER_SIZE && op != IFR_FORM_SET) {
            return EFI_UNSUPPORTED;
        }
        const std::span<const UINT8> opcode = package.subspan(offset, length);
        if (length < MinimumLength(op) || !CountedPartsFit(opcode)) {
            return EFI_INVALID_PARAMETER;
        }
        if (op == IFR_END) {
            if (depth == 0) {
                return EFI_INVALID_PARAMETER;
            }
            --depth;
        }
        if ((package[offset + 1] & IFR_SCOPE_FLAG) != 0) {
            if (++depth > IFR_MAX_SCOPE_DEPTH) {
                return EFI_INVALID_PARAMETER;
            }
        }
        offset += length;
    }
    return depth == 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

bool IfrCopyField(const UINT8* op, size_t offset, void* destination, size_t count)
{
    if (op == nullptr || offset + count > IfrLength(op)) {
        return false;
    }
    std::memcpy(destination, op + offset, count);
    return true;
}

UINT64 IfrReadUnsigned(const UINT8* op, size_t offset, size_t width)
{
    if (op == nullptr || offset + width > IfrLength(op) || width > sizeof(UINT64)) {
        return 0;
    }
    UINT64 value = 0;
    for (size_t i = 0; i < width; ++i) {
        value |= UINT64(op[offset + i]) << (8 * i);
    }
    return value;
}

UINT8 IfrReadU8(const UINT8* op, size_t offset)
{
    return UINT8(IfrReadUnsigned(op, offset, 1));
}
UINT16 IfrReadU16(const UINT8* op, size_t offset)
{
    return UINT16(IfrReadUnsigned(op, offset, 2));
}
UINT32 IfrReadU32(const UINT8* op, size_t offset)
{
    return UINT32(IfrReadUnsigned(op, offset, 4));
}
UINT64 IfrReadU64(const UINT8* op, size_t offset)
{
    return IfrReadUnsigned(op, offset, 8);
}

EFI_GUID IfrReadGuid(const UINT8* op, size_t offset)
{
    EFI_GUID guid{};
    if (op != nullptr && offset + sizeof(EFI_GUID) <= IfrLength(op)) {
        (void)ReadGuidAt(std::span<const UINT8>(op, IfrLength(op)), offset, guid); // the length was checked
    }
    return guid;
}

const UINT8* IfrScopeEnd(const UINT8* op)
{
    if (!IfrOpensScope(op)) {
        return op;
    }
    size_t depth = 0;
    const UINT8* at = op;
    const UINT8* last = op;
    do {
        last = at;
        if (IfrOpcode(at) == IFR_END) {
            --depth;
        }
        if (IfrOpensScope(at)) {
            ++depth;
        }
        at = IfrNext(at);
    } while (depth != 0);
    return last;
}

const UINT8* IfrSkipScope(const UINT8* op)
{
    return IfrNext(IfrScopeEnd(op));
}
