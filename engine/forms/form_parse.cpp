#include "engine/forms/form_parse.h"

#include <algorithm>
#include <cstring>

#include "engine/forms/ifr_package.h"

namespace {

constexpr UINT16 kNoPage = CONTROL_NO_DESTINATION;
constexpr UINT16 kDefaultIdManufacturingLegacy = 0x20;
constexpr UINT32 kRefreshByteShift = 8;
constexpr UINT32 kRefreshMaximum = 255;
constexpr UINT32 kRefreshStep = 5;
constexpr UINT32 kRefreshClock = 5;
constexpr UINT32 kRefreshActionPoll = 1;
constexpr UINT16 kActionPollValue = 11;
constexpr UINT32 kDefaultStoreAttributes = 7;
constexpr size_t kRootEntryDoubleAt = 7;
constexpr size_t kRuleIdOffset = 2;
constexpr UINT32 kSetupDataOnlyFlags =
    VARIABLE_FLAG_SPECIAL | VARIABLE_FLAG_NEVER_STORED | VARIABLE_FLAG_MEMORY_ONLY | VARIABLE_FLAG_EFI_VARSTORE;

bool IsNvramIndex(UINT32 index)
{
    return (index >= 1 && index <= 15) || (index >= 22 && index <= 25) || (index >= 47 && index <= 54);
}

std::u16string AsciiToWide(const UINT8* text, size_t maxLength)
{
    std::u16string wide;
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i) {
        wide.push_back(CHAR16(text[i]));
    }
    return wide;
}

bool SetRecordName(VARIABLE_RECORD& record, const std::u16string& name)
{
    if (name.size() > VARIABLE_NAME_MAX_CHARS) {
        return false;
    }
    std::memset(record.Name, 0, sizeof(record.Name));
    std::memcpy(record.Name, name.data(), name.size() * sizeof(CHAR16));
    return true;
}

std::u16string RecordName(const VARIABLE_RECORD& record)
{
    std::u16string name;
    for (size_t i = 0; i < VARIABLE_NAME_MAX_CHARS && record.Name[i] != 0; ++i) {
        name.push_back(record.Name[i]);
    }
    return name;
}

UINT16 ControlTypeOf(UINT8 op)
{
    switch (op) {
    case IFR_SUBTITLE:
        return CONTROL_TYPE_SUBTITLE;
    case IFR_TEXT:
        return CONTROL_TYPE_TEXT;
    case IFR_ONE_OF:
        return CONTROL_TYPE_ONE_OF;
    case IFR_CHECKBOX:
        return CONTROL_TYPE_CHECKBOX;
    case IFR_NUMERIC:
        return CONTROL_TYPE_NUMERIC;
    case IFR_PASSWORD:
        return CONTROL_TYPE_PASSWORD;
    case IFR_ACTION:
        return CONTROL_TYPE_ACTION;
    case IFR_RESET_BUTTON:
        return CONTROL_TYPE_RESET_BUTTON;
    case IFR_REF:
        return CONTROL_TYPE_SUBMENU;
    case IFR_NO_SUBMIT_IF:
        return CONTROL_TYPE_NO_SUBMIT_IF;
    case IFR_INCONSISTENT_IF:
        return CONTROL_TYPE_INCONSISTENT_IF;
    case IFR_RULE:
        return CONTROL_TYPE_RULE;
    case IFR_DATE:
        return CONTROL_TYPE_DATE;
    case IFR_TIME:
        return CONTROL_TYPE_TIME;
    case IFR_STRING:
        return CONTROL_TYPE_STRING;
    case IFR_ORDERED_LIST:
        return CONTROL_TYPE_ORDERED_LIST;
    default:
        return CONTROL_TYPE_NONE;
    }
}

bool WritesRecord(UINT8 op)
{
    return ControlTypeOf(op) != CONTROL_TYPE_NONE || op == IFR_LOCKED || op == IFR_MODAL_TAG;
}

// The width of a question's storage, which is also the width of its default values.
UINT16 StorageWidth(const UINT8* op)
{
    switch (IfrOpcode(op)) {
    case IFR_ONE_OF:
    case IFR_NUMERIC:
        return UINT16(1u << (IfrReadU8(op, offsetof(IFR_NUMERIC_OP, Flags)) & IFR_NUMERIC_SIZE_MASK));
    case IFR_CHECKBOX:
        return 1;
    case IFR_PASSWORD:
        return UINT16(IfrReadU16(op, offsetof(IFR_PASSWORD_OP, MaxSize)) * sizeof(CHAR16));
    case IFR_STRING:
        return UINT16(IfrReadU8(op, offsetof(IFR_STRING_OP, MaxSize)) * sizeof(CHAR16));
    case IFR_DATE:
        return sizeof(EFI_HII_DATE);
    case IFR_TIME:
        return sizeof(EFI_HII_TIME);
    case IFR_ORDERED_LIST: {
        // Entries times the element size, which the first option's type gives.
        UINT16 element = 1;
        for (const UINT8* at = IfrNext(op); IfrOpensScope(op) && IfrOpcode(at) != IFR_END; at = IfrSkipScope(at)) {
            if (IfrOpcode(at) == IFR_ONE_OF_OPTION) {
                const UINT16 width = IfrTypeWidth(IfrReadU8(at, offsetof(IFR_ONE_OF_OPTION_OP, Type)));
                element = width == 0 ? 1 : width;
                break;
            }
        }
        return UINT16(IfrReadU8(op, offsetof(IFR_ORDERED_LIST_OP, MaxContainers)) * element);
    }
    default:
        return 0;
    }
}

// A question's defaults and flags, gathered from its opcode and scope.
struct QUESTION_DETAILS {
    UINT32 VariableIndex = 0;
    bool HasStorage = false;
    UINT16 Width = 0;
    bool HasDefault = false;
    std::vector<UINT8> Standard;
    std::vector<UINT8> Manufacturing;
    std::vector<std::pair<UINT16, std::vector<UINT8>>> Entries;
    UINT32 Flags = 0;
    std::vector<const UINT8*> Checks;
};

class CFormsetParser {
public:
    CFormsetParser(CFormTables& tables, CFormParseHost& host, const FORMSET_PARSE_INPUT& input)
        : mTables(tables), mHost(host), mInput(input)
    {
    }

    EFI_STATUS Run(FORMSET_PARSE_RESULT* result);

private:
    struct VARSTORE_NODE {
        UINT16 Id;
        UINT32 Index;
    };
    struct FORM_MAP_ENTRY {
        UINT16 FormId;
        UINT16 Parent;
        UINT16 Page;
    };

    const UINT8* Begin() const { return mInput.Package.data(); }
    const UINT8* End() const { return mInput.Package.data() + mPackageLength; }

    bool ClassAccepted(const UINT8* formSet) const;
    void AddDefaultStore();
    void BuildFormPageMap(const UINT8* formSet, UINT16 firstPage);
    UINT16 GetPageOfForm(UINT16 formId) const;
    void AddRootEntry(UINT16 firstPage);
    void AddVarstoreRecord(const UINT8* op);
    EFI_STATUS ParseForm(const UINT8* form);
    const UINT8* ParseFormOpcodes(const UINT8* first, PAGE_BUILD& page, UINT16 pageNumber);
    UINT32 WriteControl(const UINT8* op, UINT16 type, PAGE_BUILD& page, UINT16 pageNumber, const UINT8* condition,
                        bool locked, UINT16 scopeCounter);
    void WriteCheckRecords(const UINT8* question, const QUESTION_DETAILS& details, PAGE_BUILD& page, UINT16 pageNumber);
    QUESTION_DETAILS ReadQuestionDetails(const UINT8* op, const UINT8* condition);
    void ReadDefault(const UINT8* op, QUESTION_DETAILS& details);
    void MapStorage(const UINT8* op, QUESTION_DETAILS& details);
    UINT16 CheckboxType(const UINT8* op) const;
    bool ScopeHolds(const UINT8* op, UINT8 wanted) const;

    CFormTables& mTables;
    CFormParseHost& mHost;
    const FORMSET_PARSE_INPUT& mInput;
    size_t mPackageLength = 0;
    EFI_GUID mGuid{};
    EFI_STRING_ID mTitle = 0;
    UINT16 mClass = 0;
    UINT16 mSubClass = 0;
    bool mDriverHealth = false;
    const UINT8* mFormsetCondition = nullptr;
    std::vector<VARSTORE_NODE> mVarstores;
    std::vector<FORM_MAP_ENTRY> mFormMap;
    bool mAborted = false;
};

bool CFormsetParser::ClassAccepted(const UINT8* formSet) const
{
    const UINT8 classCount = IfrReadU8(formSet, offsetof(IFR_FORM_SET_OP, Flags)) & IFR_FORM_SET_CLASS_GUID_COUNT_MASK;
    if (classCount == 0) {
        return false;
    }
    const EFI_GUID first = IfrReadGuid(formSet, sizeof(IFR_FORM_SET_OP));
    return first == IFR_PLATFORM_SETUP_FORMSET_GUID || first == IFR_DRIVER_HEALTH_FORMSET_GUID;
}

void CFormsetParser::AddDefaultStore()
{
    for (UINT32 i = 0; i < mTables.VariableCount(); ++i) {
        const VARIABLE_RECORD* record = mTables.Variable(i);
        const std::u16string name = RecordName(*record);
        if (record->Guid == mGuid && (name == u"Setup" || name == u"setup")) {
            return;
        }
    }
    VARIABLE_RECORD record{};
    record.Guid = mGuid;
    (void)SetRecordName(record, u"Setup"); // fits
    record.Attributes = kDefaultStoreAttributes;
    (void)mTables.AddVariableRecord(record);
}

void CFormsetParser::BuildFormPageMap(const UINT8* formSet, UINT16 firstPage)
{
    const UINT8* end = IfrSkipScope(formSet);
    for (const UINT8* at = IfrNext(formSet); at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_FORM || IfrOpcode(at) == IFR_FORM_MAP) {
            const UINT16 page = UINT16(firstPage + mFormMap.size());
            mFormMap.push_back({IfrReadU16(at, offsetof(IFR_FORM_OP, FormId)), kNoPage, page});
        }
    }
    // A REF sets its target's parent to the page it sits on; the last such REF wins.
    UINT16 walking = 0;
    for (const UINT8* at = IfrNext(formSet); at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_FORM || IfrOpcode(at) == IFR_FORM_MAP) {
            walking = GetPageOfForm(IfrReadU16(at, offsetof(IFR_FORM_OP, FormId)));
            continue;
        }
        if (IfrOpcode(at) != IFR_REF || IfrLength(at) < IFR_REF1_SIZE) {
            continue;
        }
        const EFI_GUID formset = IfrReadGuid(at, offsetof(IFR_REF4_OP, FormSetId));
        if (IfrLength(at) >= IFR_REF3_SIZE && !(formset == EFI_GUID{}) && !(formset == mGuid)) {
            continue; // a REF to another formset sets no local parent
        }
        const UINT16 target = IfrReadU16(at, offsetof(IFR_REF4_OP, FormId));
        for (FORM_MAP_ENTRY& entry : mFormMap) {
            if (entry.FormId == target && entry.Page != walking) {
                entry.Parent = walking;
            }
        }
    }
    for (size_t i = 0; i < mFormMap.size(); ++i) {
        if (mFormMap[i].Parent == kNoPage) {
            mFormMap[i].Parent = i == 0 ? 0 : firstPage;
        }
    }
    // Cut every parent chain that comes back to itself.
    for (FORM_MAP_ENTRY& entry : mFormMap) {
        std::vector<UINT16> seen = {entry.Page};
        for (UINT16 parent = entry.Parent; parent >= firstPage && parent < firstPage + mFormMap.size();) {
            bool loop = false;
            for (UINT16 page : seen) {
                loop = loop || page == parent;
            }
            if (loop) {
                entry.Parent = entry.Page == firstPage ? 0 : firstPage;
                break;
            }
            seen.push_back(parent);
            parent = mFormMap[parent - firstPage].Parent;
        }
    }
}

UINT16 CFormsetParser::GetPageOfForm(UINT16 formId) const
{
    for (const FORM_MAP_ENTRY& entry : mFormMap) {
        if (entry.FormId == formId) {
            return entry.Page;
        }
    }
    return 0;
}

void CFormsetParser::AddRootEntry(UINT16 firstPage)
{
    PAGE_BUILD* root = mTables.Page(ROOT_PAGE_NUMBER);
    root->Controls.push_back(0);
    if (mTables.RootEntryCount == kRootEntryDoubleAt) {
        root->Controls.push_back(0);
    }
    CONTROL_RECORD entry{};
    entry.HiiHandle = mInput.HiiHandle;
    entry.ControlType = CONTROL_TYPE_SUBMENU;
    entry.DestinationPage = firstPage;
    entry.Flags = CONTROL_FLAG_NOT_ROOT;
    root->Controls.push_back(
        mTables.AddControlRecord(std::span<const UINT8>(reinterpret_cast<const UINT8*>(&entry), sizeof(entry))));
    ++mTables.RootEntryCount;
}

void CFormsetParser::AddVarstoreRecord(const UINT8* op)
{
    VARIABLE_RECORD record{};
    std::u16string name;
    const UINT8 code = IfrOpcode(op);
    if (code == IFR_VARSTORE) {
        record.Guid = IfrReadGuid(op, offsetof(IFR_VARSTORE_OP, Guid));
        record.VarStoreId = IfrReadU16(op, offsetof(IFR_VARSTORE_OP, VarStoreId));
        record.Size = IfrReadU16(op, offsetof(IFR_VARSTORE_OP, Size));
        name = AsciiToWide(op + sizeof(IFR_VARSTORE_OP), IfrLength(op) - sizeof(IFR_VARSTORE_OP));
    } else if (code == IFR_VARSTORE_EFI) {
        if (IfrLength(op) <= sizeof(IFR_VARSTORE_EFI_OP)) {
            return; // the older form names no variable: its questions keep no storage
        }
        record.VarStoreId = IfrReadU16(op, offsetof(IFR_VARSTORE_EFI_OP, VarStoreId));
        record.Guid = IfrReadGuid(op, offsetof(IFR_VARSTORE_EFI_OP, Guid));
        record.Attributes = IfrReadU32(op, offsetof(IFR_VARSTORE_EFI_OP, Attributes));
        record.Size = IfrReadU16(op, offsetof(IFR_VARSTORE_EFI_OP, Size));
        record.Flags = VARIABLE_FLAG_EFI_VARSTORE;
        name = AsciiToWide(op + sizeof(IFR_VARSTORE_EFI_OP), IfrLength(op) - sizeof(IFR_VARSTORE_EFI_OP));
    } else {
        record.VarStoreId = IfrReadU16(op, offsetof(IFR_VARSTORE_NAME_VALUE_OP, VarStoreId));
        record.Guid = IfrReadGuid(op, offsetof(IFR_VARSTORE_NAME_VALUE_OP, Guid));
        record.Flags = VARIABLE_FLAG_NAME_VALUE;
    }
    // A name too long for the record would name another variable: leave the store unbound.
    if (!SetRecordName(record, name)) {
        return;
    }
    record.HiiHandle = mInput.HiiHandle;

    UINT32 index = mTables.VariableCount();
    for (UINT32 i = 0; i < mTables.VariableCount(); ++i) {
        VARIABLE_RECORD& existing = *mTables.Variable(i);
        if (!(existing.Guid == record.Guid)) {
            continue;
        }
        if (code == IFR_VARSTORE_NAME_VALUE) {
            if ((existing.Flags & VARIABLE_FLAG_NAME_VALUE) != 0 && existing.HiiHandle == mInput.HiiHandle) {
                index = i;
                break;
            }
            continue;
        }
        if (RecordName(existing) != name || (existing.Flags & VARIABLE_FLAG_NAME_VALUE) != 0) {
            continue;
        }
        const bool binds = existing.HiiHandle == mInput.HiiHandle || i == 0 || IsDirectNvramVariable(i, &existing) ||
                           (existing.HiiHandle == 0 && existing.Size == record.Size);
        if (binds) {
            // What only the setup data can say of a record (where its value lives) survives
            // the binding: a prebuilt NVRAM variable must not become a routed one.
            existing.HiiHandle = mInput.HiiHandle;
            existing.Flags = record.Flags | (existing.Flags & kSetupDataOnlyFlags);
            existing.VarStoreId = record.VarStoreId;
            existing.Size = record.Size;
            if (code == IFR_VARSTORE_EFI) {
                existing.Attributes = record.Attributes;
            }
            index = i;
            break;
        }
    }
    if (index == mTables.VariableCount()) {
        index = mTables.AddVariableRecord(record);
    }
    mVarstores.push_back({UINT16(record.VarStoreId), index});
}

void CFormsetParser::MapStorage(const UINT8* op, QUESTION_DETAILS& details)
{
    const UINT16 id = IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.VarStoreId));
    const UINT16 info = IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.VarStoreInfo));
    if (id == 0) {
        return;
    }
    const VARSTORE_NODE* node = nullptr;
    for (const VARSTORE_NODE& candidate : mVarstores) {
        if (candidate.Id == id) {
            node = &candidate;
            break;
        }
    }
    if (node == nullptr) {
        return;
    }
    VARIABLE_RECORD base = *mTables.Variable(node->Index);
    if ((base.Flags & VARIABLE_FLAG_NAME_VALUE) == 0) {
        details.VariableIndex = node->Index;
        details.HasStorage = true;
        if (base.Flags != 0) {
            mTables.Variable(node->Index)->VarStoreInfo = info;
        }
        return;
    }
    // A name/value store: one record per value name, bound to this package list.
    std::u16string name;
    if (!mHost.GetString(mInput.HiiHandle, info, name) || name.empty() || name.size() > VARIABLE_NAME_MAX_CHARS) {
        return;
    }
    for (UINT32 i = 0; i < mTables.VariableCount(); ++i) {
        VARIABLE_RECORD& existing = *mTables.Variable(i);
        if ((existing.Flags & VARIABLE_FLAG_NAME_VALUE) != 0 && existing.Guid == base.Guid &&
            existing.HiiHandle == mInput.HiiHandle && RecordName(existing) == name) {
            existing.VarStoreId = id;
            existing.VarStoreInfo = info;
            details.VariableIndex = i;
            details.HasStorage = true;
            return;
        }
    }
    VARIABLE_RECORD* target = mTables.Variable(node->Index);
    if (RecordName(*target).empty()) {
        (void)SetRecordName(*target, name); // the length was checked
        target->Size = StorageWidth(op);
        target->VarStoreInfo = info;
        details.VariableIndex = node->Index;
    } else {
        (void)SetRecordName(base, name);
        base.Size = StorageWidth(op);
        base.VarStoreInfo = info;
        details.VariableIndex = mTables.AddVariableRecord(base);
    }
    details.HasStorage = true;
}

bool CFormsetParser::ScopeHolds(const UINT8* op, UINT8 wanted) const
{
    if (!IfrOpensScope(op)) {
        return false;
    }
    const UINT8* end = IfrSkipScope(op);
    for (const UINT8* at = IfrNext(op); at < end; at = IfrNext(at)) {
        if (IfrOpcode(at) == wanted) {
            return true;
        }
    }
    return false;
}

UINT16 CFormsetParser::CheckboxType(const UINT8* op) const
{
    if (IfrOpensScope(op)) {
        const UINT8* end = IfrSkipScope(op);
        for (const UINT8* at = IfrNext(op); at < end; at = IfrNext(at)) {
            if (IfrOpcode(at) == IFR_GUID &&
                IfrReadGuid(at, offsetof(IFR_GUID_OP, Guid)) == IFR_CHECKBOX_EXTENSION_GUID) {
                return CONTROL_TYPE_GUID_CHECKBOX;
            }
        }
    }
    return CONTROL_TYPE_CHECKBOX;
}

// A typed value cut or zero-extended to the question's width.
std::vector<UINT8> TypedValue(const UINT8* op, size_t offset, size_t valueWidth, UINT16 width)
{
    std::vector<UINT8> value(width, 0);
    for (size_t i = 0; i < valueWidth && i < width && offset + i < IfrLength(op); ++i) {
        value[i] = op[offset + i];
    }
    return value;
}

void CFormsetParser::ReadDefault(const UINT8* op, QUESTION_DETAILS& details)
{
    const UINT16 id = IfrReadU16(op, offsetof(IFR_DEFAULT_OP, DefaultId));
    const UINT8 type = IfrReadU8(op, offsetof(IFR_DEFAULT_OP, Type));
    std::vector<UINT8> value(details.Width, 0);
    bool known = true;
    if (IfrOpensScope(op)) {
        // A VALUE expression is a constant only when the constant is the whole expression.
        const UINT8* valueOp = IfrNext(op);
        const UINT8* constant = IfrNext(valueOp);
        const UINT8 code = IfrOpcode(constant);
        if (IfrOpcode(valueOp) == IFR_VALUE && code >= IFR_UINT8 && code <= IFR_UINT64 &&
            IfrOpcode(IfrNext(constant)) == IFR_END) {
            value = TypedValue(constant, sizeof(IFR_OP_HEADER), size_t(1) << (code - IFR_UINT8), details.Width);
        } else {
            details.Flags |= CONTROL_FLAG_DEFAULT_EXPRESSION;
            known = false;
        }
    } else if (type == IFR_TYPE_STRING) {
        std::u16string text;
        if (mHost.GetString(mInput.HiiHandle, IfrReadU16(op, sizeof(IFR_DEFAULT_OP)), text)) {
            const size_t bytes = std::min(value.size(), text.size() * sizeof(CHAR16));
            if (bytes != 0) {
                std::memcpy(value.data(), text.data(), bytes);
            }
        }
    } else if (type == IFR_TYPE_BUFFER) {
        value = TypedValue(op, sizeof(IFR_DEFAULT_OP), IfrLength(op) - sizeof(IFR_DEFAULT_OP), details.Width);
    } else if (IfrTypeWidth(type) != 0) {
        value = TypedValue(op, sizeof(IFR_DEFAULT_OP), IfrTypeWidth(type), details.Width);
    } else {
        known = false;
    }
    if (known) {
        if (id == IFR_DEFAULT_ID_STANDARD) {
            details.Standard = value;
            details.HasDefault = true;
        } else if (id == IFR_DEFAULT_ID_MANUFACTURING || id == kDefaultIdManufacturingLegacy) {
            details.Manufacturing = value;
            details.HasDefault = true;
        }
    }
    details.Entries.emplace_back(id, value);
}

QUESTION_DETAILS CFormsetParser::ReadQuestionDetails(const UINT8* op, const UINT8* condition)
{
    QUESTION_DETAILS details;
    const UINT8 code = IfrOpcode(op);
    details.Width = StorageWidth(op);
    details.Standard.assign(details.Width, 0);
    details.Manufacturing.assign(details.Width, 0);
    UINT8 questionFlags = 0;
    if (IsQuestionOpcode(code)) {
        questionFlags = IfrReadU8(op, offsetof(IFR_QUESTION_OP, Question.Flags));
        if (code != IFR_REF) {
            MapStorage(op, details);
        }
    }
    if (code == IFR_CHECKBOX) {
        const UINT8 flags = IfrReadU8(op, offsetof(IFR_CHECKBOX_OP, Flags));
        details.Standard[0] = (flags & IFR_CHECKBOX_DEFAULT) != 0 ? 1 : 0;
        details.Manufacturing[0] = (flags & IFR_CHECKBOX_DEFAULT_MFG) != 0 ? 1 : 0;
        details.HasDefault = true; // an unflagged checkbox defaults to 0
    }
    if ((code == IFR_DATE || code == IFR_TIME) && (IfrReadU8(op, offsetof(IFR_DATE_TIME_OP, Flags)) &
                                                   IFR_DATE_TIME_STORAGE_MASK) == IFR_DATE_TIME_STORAGE_CLOCK) {
        details.Flags |= kRefreshClock << kRefreshByteShift;
    }
    if (code == IFR_ACTION && condition != nullptr) {
        for (const UINT8* at = condition; at < op; at = IfrNext(at)) {
            if (IfrOpcode(at) == IFR_EQ_ID_VAL) {
                if (IfrReadU16(at, offsetof(IFR_EQ_ID_VAL_OP, Value)) == kActionPollValue) {
                    details.Flags |= kRefreshActionPoll << kRefreshByteShift;
                }
                break;
            }
        }
    }
    if (IfrOpensScope(op)) {
        const UINT8* end = IfrSkipScope(op);
        for (const UINT8* at = IfrNext(op); at < end; at = IfrNext(at)) {
            switch (IfrOpcode(at)) {
            case IFR_LOCKED:
                questionFlags |= IFR_FLAG_READ_ONLY;
                break;
            case IFR_ONE_OF_OPTION: {
                const UINT8 flags = IfrReadU8(at, offsetof(IFR_ONE_OF_OPTION_OP, Flags));
                const UINT8 type = IfrReadU8(at, offsetof(IFR_ONE_OF_OPTION_OP, Type));
                const std::vector<UINT8> value =
                    TypedValue(at, sizeof(IFR_ONE_OF_OPTION_OP), IfrTypeWidth(type), details.Width);
                if ((flags & IFR_OPTION_DEFAULT) != 0 && code != IFR_ORDERED_LIST) {
                    details.Standard = value;
                    details.HasDefault = true;
                }
                if ((flags & IFR_OPTION_DEFAULT_MFG) != 0 && code != IFR_ORDERED_LIST) {
                    details.Manufacturing = value;
                    details.HasDefault = true;
                }
                break;
            }
            case IFR_DEFAULT:
                ReadDefault(at, details);
                if (IfrOpensScope(at)) {
                    at = IfrScopeEnd(at); // its END is stepped over next
                }
                break;
            case IFR_REFRESH: {
                const UINT32 refresh = std::min<UINT32>(IfrReadU8(at, 2) * kRefreshStep, kRefreshMaximum);
                details.Flags = (details.Flags & ~CONTROL_FLAG_REFRESH_MASK) | (refresh << kRefreshByteShift);
                break;
            }
            case IFR_REFRESH_ID:
                details.Flags |= CONTROL_FLAG_REFRESH_GROUP;
                break;
            case IFR_INCONSISTENT_IF:
            case IFR_NO_SUBMIT_IF:
                details.Checks.push_back(at);
                break;
            default:
                break;
            }
        }
    }
    if ((questionFlags & IFR_FLAG_READ_ONLY) != 0) {
        details.Flags |= CONTROL_FLAG_READ_ONLY;
    }
    if ((questionFlags & IFR_FLAG_CALLBACK) != 0) {
        details.Flags |= CONTROL_FLAG_INTERACTIVE;
    }
    if ((questionFlags & IFR_FLAG_RESET_REQUIRED) != 0) {
        details.Flags |= CONTROL_FLAG_RESET_REQUIRED;
    }
    if (!details.HasDefault) {
        details.Width = 0;
        details.Standard.clear();
        details.Manufacturing.clear();
        details.Entries.clear();
    }
    return details;
}

UINT32 CFormsetParser::WriteControl(const UINT8* op, UINT16 type, PAGE_BUILD& page, UINT16 pageNumber,
                                    const UINT8* condition, bool locked, UINT16 scopeCounter)
{
    const UINT8 code = IfrOpcode(op);
    QUESTION_DETAILS details;
    if (type != CONTROL_TYPE_NONE && type != CONTROL_TYPE_INCONSISTENT_IF && type != CONTROL_TYPE_NO_SUBMIT_IF) {
        details = ReadQuestionDetails(op, condition);
    }
    CONTROL_RECORD record{};
    record.HiiHandle = mInput.HiiHandle;
    record.VariableIndex = details.VariableIndex;
    record.ControlType = type == CONTROL_TYPE_CHECKBOX ? CheckboxType(op) : type;
    record.PageNumber = pageNumber;
    record.DestinationPage = kNoPage;
    record.Flags = CONTROL_FLAG_NOT_ROOT | details.Flags | (locked ? CONTROL_FLAG_READ_ONLY : 0);
    if (!details.HasStorage) {
        record.Flags |= CONTROL_FLAG_NO_STORAGE;
    }
    record.ScopeCounter = scopeCounter;
    if (IsQuestionOpcode(code)) {
        record.QuestionId = IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.QuestionId));
    } else if (code == IFR_RULE) {
        record.QuestionId = IfrReadU8(op, kRuleIdOffset);
    }
    if (IsQuestionOpcode(code) || code == IFR_TEXT || code == IFR_RESET_BUTTON) {
        record.HelpStringId = IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.Statement.Help));
    }
    if (IsQuestionOpcode(code) || code == IFR_TEXT || code == IFR_SUBTITLE || code == IFR_RESET_BUTTON) {
        record.PromptStringId = IfrReadU16(op, offsetof(IFR_QUESTION_OP, Question.Statement.Prompt));
    }
    if (code == IFR_REF) {
        const UINT16 formId = IfrReadU16(op, offsetof(IFR_REF4_OP, FormId));
        const EFI_GUID formset = IfrReadGuid(op, offsetof(IFR_REF4_OP, FormSetId));
        const bool foreign = IfrLength(op) >= IFR_REF3_SIZE && !(formset == EFI_GUID{}) && !(formset == mGuid);
        if (IfrLength(op) >= IFR_REF1_SIZE && !foreign) {
            const UINT16 target = formId == 0 ? pageNumber : GetPageOfForm(formId);
            record.DestinationPage = target == 0 ? kNoPage : target;
        }
        if (IfrLength(op) >= IFR_REF2_SIZE) {
            record.ReferencedQuestion = IfrReadU16(op, offsetof(IFR_REF4_OP, QuestionId));
        }
    }
    for (const UINT8* at = IfrNext(op); IfrOpensScope(op) && at < IfrSkipScope(op); at = IfrNext(at)) {
        if (IfrOpcode(at) == IFR_VARSTORE_DEVICE) {
            record.DevicePathStringId = IfrReadU16(at, 2);
            break;
        }
    }
    const bool check = type == CONTROL_TYPE_INCONSISTENT_IF || type == CONTROL_TYPE_NO_SUBMIT_IF;
    record.Opcode = check ? 0 : UINT64(reinterpret_cast<UINTN>(op));
    record.Condition = UINT64(reinterpret_cast<UINTN>(condition));
    if (type == CONTROL_TYPE_RULE) {
        record.Condition = UINT64(reinterpret_cast<UINTN>(op));
    }
    record.DefaultWidth = details.Width;
    record.DefaultWidthCopy = details.Width;
    const bool entriesKept = details.Width == 1 || details.Width == 2 || details.Width == 4 || details.Width == 8;
    record.DefaultCount = UINT8(std::min<size_t>(details.Entries.size(), 0xFF));

    std::vector<UINT8> bytes(ControlRecordSize(details.Width, record.DefaultCount), 0);
    std::memcpy(bytes.data(), &record, sizeof(record));
    size_t at = sizeof(record);
    std::copy(details.Manufacturing.begin(), details.Manufacturing.end(), bytes.begin() + at);
    at += details.Width;
    std::copy(details.Standard.begin(), details.Standard.end(), bytes.begin() + at);
    at += details.Width;
    for (size_t i = 0; entriesKept && i < record.DefaultCount; ++i) {
        std::memcpy(bytes.data() + at, &details.Entries[i].first, sizeof(UINT16));
        std::copy(details.Entries[i].second.begin(), details.Entries[i].second.end(),
                  bytes.begin() + at + sizeof(UINT16));
        at += sizeof(UINT16) + details.Width;
    }
    const UINT32 offset = mTables.AddControlRecord(bytes);
    page.Controls.push_back(offset);
    mTables.IndexQuestion(offset);
    if (check) {
        mTables.SetCheckOpcode(offset, op);
    }
    if (!details.Checks.empty()) {
        WriteCheckRecords(op, details, page, pageNumber);
    }
    return offset;
}

// Each check inside a question's scope gets a record of its own behind the question, with the
// check as its condition and the question's id.
void CFormsetParser::WriteCheckRecords(const UINT8* question, const QUESTION_DETAILS& details, PAGE_BUILD& page,
                                       UINT16 pageNumber)
{
    for (const UINT8* check : details.Checks) {
        CONTROL_RECORD record{};
        record.HiiHandle = mInput.HiiHandle;
        record.VariableIndex = details.VariableIndex;
        record.QuestionId = IfrReadU16(question, offsetof(IFR_QUESTION_OP, Question.QuestionId));
        record.ControlType =
            IfrOpcode(check) == IFR_INCONSISTENT_IF ? CONTROL_TYPE_INCONSISTENT_IF : CONTROL_TYPE_NO_SUBMIT_IF;
        record.PageNumber = pageNumber;
        record.DestinationPage = kNoPage;
        record.Flags = CONTROL_FLAG_NOT_ROOT;
        record.Condition = UINT64(reinterpret_cast<UINTN>(check));
        const UINT32 offset =
            mTables.AddControlRecord(std::span<const UINT8>(reinterpret_cast<const UINT8*>(&record), sizeof(record)));
        mTables.SetCheckOpcode(offset, check);
        page.Controls.push_back(offset);
    }
}

// Walks one form from its first opcode to the END that closes it; returns the opcode behind.
const UINT8* CFormsetParser::ParseFormOpcodes(const UINT8* first, PAGE_BUILD& page, UINT16 pageNumber)
{
    std::vector<const UINT8*> scopes;
    const UINT8* conditionStart = nullptr;
    size_t conditionDepth = 0;
    bool locked = false;
    UINT16 scopeCounter = 0;
    const UINT8* at = first;
    while (at < End()) {
        const UINT8 code = IfrOpcode(at);
        if (code == IFR_END) {
            if (scopes.empty()) {
                return IfrNext(at); // the form's own END
            }
            const UINT8* closed = scopes.back();
            scopes.pop_back();
            if (IsConditionOpcode(IfrOpcode(closed)) && conditionDepth > 0 && --conditionDepth == 0) {
                conditionStart = nullptr;
            }
            at = IfrNext(at);
            continue;
        }
        if (IsConditionOpcode(code)) {
            if (conditionDepth++ == 0) {
                conditionStart = mFormsetCondition != nullptr ? mFormsetCondition : at;
            }
        }
        if (code == IFR_VARSTORE || code == IFR_VARSTORE_EFI || code == IFR_VARSTORE_NAME_VALUE) {
            AddVarstoreRecord(at);
        }
        if (code == IFR_LOCKED) {
            locked = true;
        }
        if (code == IFR_MODAL_TAG) {
            page.Header.Flags |= PAGE_FLAG_MODAL;
        }
        const UINT8* condition = mFormsetCondition != nullptr ? mFormsetCondition : conditionStart;
        if (WritesRecord(code)) {
            const UINT16 type = ControlTypeOf(code);
            const UINT8* recordCondition =
                (type == CONTROL_TYPE_INCONSISTENT_IF || type == CONTROL_TYPE_NO_SUBMIT_IF) && condition == nullptr
                    ? at
                    : condition;
            const UINT32 offset = WriteControl(at, type, page, pageNumber, recordCondition, locked, scopeCounter);
            const bool standardMap = (page.Header.Flags & PAGE_FLAG_STANDARD_FORM_MAP) != 0;
            if (standardMap && IfrOpensScope(at) &&
                (ScopeHolds(at, IFR_READ) || ScopeHolds(at, IFR_WRITE) || ScopeHolds(at, IFR_MAP))) {
                mTables.Control(offset)->Flags |= CONTROL_FLAG_STORAGE_EXPRESSION;
            }
            const bool emptySubtitle = code == IFR_SUBTITLE && IfrNext(at) < End() && IfrOpcode(IfrNext(at)) == IFR_END;
            const bool skip = IfrOpensScope(at) && type != CONTROL_TYPE_NONE &&
                              (code != IFR_SUBTITLE || emptySubtitle) && type != CONTROL_TYPE_INCONSISTENT_IF &&
                              type != CONTROL_TYPE_NO_SUBMIT_IF;
            if (skip) {
                const UINT8* closing = IfrScopeEnd(at);
                for (const UINT8* inner = IfrNext(at); inner <= closing; inner = IfrNext(inner)) {
                    ++scopeCounter;
                }
                scopes.push_back(at);
                at = closing; // the END is read next and closes the question's scope
                continue;
            }
        }
        if (IfrOpensScope(at)) {
            scopes.push_back(at);
        }
        at = IfrNext(at);
    }
    return at;
}

EFI_STATUS CFormsetParser::ParseForm(const UINT8* form)
{
    PAGE_RECORD header{};
    header.HiiHandle = mInput.HiiHandle;
    header.FormsetIndex = mTables.AddFormsetGuidEntry(mGuid, mClass, mSubClass);
    header.FormId = IfrReadU16(form, offsetof(IFR_FORM_OP, FormId));
    header.TitleStringId = IfrReadU16(form, offsetof(IFR_FORM_OP, FormTitle));
    if (IfrOpcode(form) == IFR_FORM_MAP) {
        if (IfrLength(form) < sizeof(IFR_FORM_MAP_OP) + sizeof(IFR_FORM_MAP_METHOD)) {
            return EFI_INVALID_PARAMETER;
        }
        header.TitleStringId = IfrReadU16(form, sizeof(IFR_FORM_MAP_OP));
        for (size_t at = sizeof(IFR_FORM_MAP_OP); at + sizeof(IFR_FORM_MAP_METHOD) <= IfrLength(form);
             at += sizeof(IFR_FORM_MAP_METHOD)) {
            if (IfrReadGuid(form, at + sizeof(EFI_STRING_ID)) == IFR_STANDARD_FORM_GUID) {
                header.TitleStringId = IfrReadU16(form, at);
                header.Flags |= PAGE_FLAG_STANDARD_FORM_MAP;
                break;
            }
        }
    }
    const UINT16 expected = mTables.PageCount();
    for (const FORM_MAP_ENTRY& entry : mFormMap) {
        if (entry.Page == expected) {
            header.ParentPage = entry.Parent;
        }
    }
    if (!mHost.IsSetupDataFormset(mGuid) && header.ParentPage == 0) {
        header.TitleStringId = mTitle;
        header.Flags |= PAGE_FLAG_NOT_ROOT;
        const bool listedApart =
            mDriverHealth ||
            IfrReadGuid(Begin() + IFR_PACKAGE_HEADER_SIZE, sizeof(IFR_FORM_SET_OP)) == IFR_USER_CREDENTIAL_FORMSET_GUID;
        if (!listedApart) {
            header.Flags |= PAGE_FLAG_DYNAMIC_CHILD;
            header.ParentPage = mHost.AddedFormsetsPage();
        }
        if (mDriverHealth) {
            mAborted = true;
        }
    }
    const UINT16 number = mTables.AddPage(header);
    PAGE_BUILD& page = *mTables.Page(number);
    (void)ParseFormOpcodes(IfrNext(form), page, number);
    PAGE_BUILD& stored = *mTables.Page(number); // the page list may have moved meanwhile
    if (stored.Controls.size() >= PAGE_CONTROL_LIMIT && mTables.LimitReporter() != nullptr) {
        mTables.LimitReporter()->ReportTooManyControls();
    }
    return EFI_SUCCESS;
}

EFI_STATUS CFormsetParser::Run(FORMSET_PARSE_RESULT* result)
{
    const EFI_STATUS check = ValidateFormsPackage(mInput.Package);
    if (EFI_ERROR(check)) {
        return check;
    }
    mPackageLength = size_t(mInput.Package[0]) | size_t(mInput.Package[1]) << 8 | size_t(mInput.Package[2]) << 16;
    mTables.RegisterPackage(mInput.Package.first(mPackageLength));
    const UINT8* formSet = Begin() + IFR_PACKAGE_HEADER_SIZE;
    mGuid = IfrReadGuid(formSet, offsetof(IFR_FORM_SET_OP, Guid));
    mTitle = IfrReadU16(formSet, offsetof(IFR_FORM_SET_OP, FormSetTitle));
    mClass = mInput.Class;
    mSubClass = mInput.SubClass;
    if (!ClassAccepted(formSet)) {
        return EFI_ABORTED;
    }
    mDriverHealth = IfrReadGuid(formSet, sizeof(IFR_FORM_SET_OP)) == IFR_DRIVER_HEALTH_FORMSET_GUID;

    AddDefaultStore();
    const UINT16 firstPage = mTables.PageCount();
    BuildFormPageMap(formSet, firstPage);
    AddRootEntry(firstPage);

    size_t formsetConditionDepth = 0;
    EFI_STATUS status = EFI_SUCCESS;
    const UINT8* at = IfrNext(formSet);
    while (at < End() && !EFI_ERROR(status)) {
        const UINT8 code = IfrOpcode(at);
        if (code == IFR_FORM || code == IFR_FORM_MAP) {
            status = ParseForm(at);
            at = IfrSkipScope(at);
            continue;
        }
        if (code == IFR_VARSTORE || code == IFR_VARSTORE_EFI || code == IFR_VARSTORE_NAME_VALUE) {
            AddVarstoreRecord(at);
        } else if (code == IFR_SUPPRESS_IF || code == IFR_GRAY_OUT_IF || code == IFR_DISABLE_IF) {
            if (formsetConditionDepth++ == 0) {
                mFormsetCondition = at;
            }
        } else if (code == IFR_END && formsetConditionDepth > 0) {
            // Only the END of an open formset-level condition closes it; nested ones count.
            if (--formsetConditionDepth == 0) {
                mFormsetCondition = nullptr;
            }
        } else if (code == IFR_GUID && IfrLength(at) >= IFR_GUID_CLASS_OFFSET + sizeof(UINT16)) {
            const UINT8 extension = IfrReadU8(at, IFR_GUID_EXTEND_OFFSET);
            if (extension == IFR_GUID_EXTEND_CLASS) {
                mClass = IfrReadU16(at, IFR_GUID_CLASS_OFFSET);
            } else if (extension == IFR_GUID_EXTEND_SUBCLASS) {
                mSubClass = IfrReadU16(at, IFR_GUID_CLASS_OFFSET);
            }
        }
        // Scopes of other opcodes at formset level (a GUID with a scope, say) are walked
        // through; only conditions are tracked.
        if (IfrOpensScope(at) && !(code == IFR_SUPPRESS_IF || code == IFR_GRAY_OUT_IF || code == IFR_DISABLE_IF) &&
            formsetConditionDepth > 0) {
            ++formsetConditionDepth;
        }
        at = IfrNext(at);
    }
    if (result != nullptr) {
        result->FirstPage = firstPage;
        result->PageCount = UINT16(mTables.PageCount() - firstPage);
        result->Title = mTitle;
    }
    if (EFI_ERROR(status)) {
        return status;
    }
    return mAborted ? EFI_ABORTED : EFI_SUCCESS;
}

} // namespace

void ResolveRefDestinations(CFormTables& tables)
{
    const std::vector<FORMSET_GUID_ENTRY>& formsets = tables.FormsetEntries();
    for (UINT16 page = 1; page < tables.PageCount(); ++page) {
        for (UINT32 offset : tables.Page(page)->Controls) {
            CONTROL_RECORD* control = tables.Control(offset);
            const UINT8* op = reinterpret_cast<const UINT8*>(control->Opcode);
            if (control->ControlType != CONTROL_TYPE_SUBMENU || IfrOpcode(op) != IFR_REF ||
                IfrLength(op) < IFR_REF3_SIZE) {
                continue;
            }
            const EFI_GUID formset = IfrReadGuid(op, offsetof(IFR_REF4_OP, FormSetId));
            const UINT16 ownIndex = tables.Page(page)->Header.FormsetIndex;
            if (formset == EFI_GUID{} || (ownIndex < formsets.size() && formsets[ownIndex].Guid == formset)) {
                continue; // a local reference, resolved by the parse
            }
            const UINT16 formId = IfrReadU16(op, offsetof(IFR_REF4_OP, FormId));
            control->DestinationPage = kNoPage;
            for (UINT16 target = 1; target < tables.PageCount(); ++target) {
                const PAGE_RECORD& header = tables.Page(target)->Header;
                if (header.HiiHandle != 0 && header.FormId == formId && header.FormsetIndex < formsets.size() &&
                    formsets[header.FormsetIndex].Guid == formset) {
                    control->DestinationPage = target;
                    break;
                }
            }
        }
    }
}

bool IsDirectNvramVariable(UINT32 index, const VARIABLE_RECORD* record)
{
    return IsNvramIndex(index) || (record != nullptr && (record->Flags & VARIABLE_FLAG_EFI_VARSTORE) != 0);
}

EFI_STATUS ParseFormControls(CFormTables& tables, CFormParseHost& host, const FORMSET_PARSE_INPUT& input,
                             FORMSET_PARSE_RESULT* result)
{
    CFormsetParser parser(tables, host, input);
    return parser.Run(result);
}
