#include "engine/forms/form_tables.h"

#include <cstring>

namespace {

template <typename T>
void AppendBytes(std::vector<UINT8>& out, const T& value)
{
    const UINT8* bytes = reinterpret_cast<const UINT8*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

void PutU32(std::vector<UINT8>& out, size_t at, UINT32 value)
{
    std::memcpy(out.data() + at, &value, sizeof(value));
}

template <typename RECORD>
std::vector<UINT8> MergeOffsetTable(const std::vector<RECORD>& records)
{
    std::vector<UINT8> table;
    AppendBytes(table, UINT32(records.size()));
    table.resize(sizeof(UINT32) * (1 + records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        PutU32(table, sizeof(UINT32) * (1 + i), UINT32(table.size()));
        AppendBytes(table, records[i]);
    }
    return table;
}

} // namespace

bool IsQuestionControlType(UINT16 type)
{
    switch (type) {
    case CONTROL_TYPE_SUBMENU:
    case CONTROL_TYPE_DATE:
    case CONTROL_TYPE_TIME:
    case CONTROL_TYPE_ONE_OF:
    case CONTROL_TYPE_CHECKBOX:
    case CONTROL_TYPE_NUMERIC:
    case CONTROL_TYPE_PASSWORD:
    case CONTROL_TYPE_ORDERED_LIST:
    case CONTROL_TYPE_STRING:
    case CONTROL_TYPE_ACTION:
    case CONTROL_TYPE_GUID_CHECKBOX:
        return true;
    default:
        return false;
    }
}

UINT16 CFormTables::AddPage(const PAGE_RECORD& header)
{
    PAGE_BUILD page;
    page.Header = header;
    page.Header.PageNumber = UINT16(mPages.size());
    mPages.push_back(std::move(page));
    return UINT16(mPages.size() - 1);
}

UINT32 CFormTables::AddControlRecord(std::span<const UINT8> record)
{
    const size_t offset = (mPool.size() + CONTROL_POOL_ALIGNMENT - 1) / CONTROL_POOL_ALIGNMENT * CONTROL_POOL_ALIGNMENT;
    mPool.resize(offset, 0);
    mPool.insert(mPool.end(), record.begin(), record.end());
    return UINT32(offset);
}

CONTROL_RECORD* CFormTables::Control(UINT32 offset)
{
    if (size_t(offset) + sizeof(CONTROL_RECORD) > mPool.size() || offset % CONTROL_POOL_ALIGNMENT != 0) {
        return nullptr;
    }
    return reinterpret_cast<CONTROL_RECORD*>(mPool.data() + offset);
}

const CONTROL_RECORD* CFormTables::Control(UINT32 offset) const
{
    return const_cast<CFormTables*>(this)->Control(offset);
}

std::span<const UINT8> CFormTables::ControlDefaults(UINT32 offset) const
{
    const CONTROL_RECORD* control = Control(offset);
    if (control == nullptr) {
        return {};
    }
    const size_t size = ControlRecordSize(control->DefaultWidthCopy, control->DefaultCount) - sizeof(CONTROL_RECORD);
    const size_t start = offset + sizeof(CONTROL_RECORD);
    if (start + size > mPool.size()) {
        return {};
    }
    return std::span<const UINT8>(mPool.data() + start, size);
}

UINT32 CFormTables::AddVariableRecord(const VARIABLE_RECORD& record)
{
    mVariables.push_back(record);
    if (mVariables.size() > VARIABLE_RECORD_LIMIT && mReporter != nullptr) {
        mReporter->ReportTooManyVariables();
    }
    return UINT32(mVariables.size() - 1);
}

UINT16 CFormTables::AddFormsetGuidEntry(const EFI_GUID& guid, UINT16 classId, UINT16 subClass)
{
    for (size_t i = 0; i < mFormsets.size(); ++i) {
        if (mFormsets[i].Guid == guid && mFormsets[i].Class == classId && mFormsets[i].SubClass == subClass) {
            return UINT16(i);
        }
    }
    mFormsets.push_back(FORMSET_GUID_ENTRY{guid, classId, subClass});
    return UINT16(mFormsets.size() - 1);
}

void CFormTables::IndexQuestion(UINT32 offset)
{
    const CONTROL_RECORD* control = Control(offset);
    if (control == nullptr) {
        return;
    }
    if (control->ControlType == CONTROL_TYPE_RULE) {
        mRules.Insert(PageKey(control->PageNumber, control->QuestionId), offset);
        return;
    }
    if (!IsQuestionControlType(control->ControlType) || control->Opcode == 0) {
        return;
    }
    mByPage.Insert(PageKey(control->PageNumber, control->QuestionId), offset);
    mByHandle.Insert(QuestionKey(control->HiiHandle, control->QuestionId), offset);
}

const CONTROL_RECORD* CFormTables::FindQuestion(UINT64 hiiHandle, EFI_QUESTION_ID id, UINT16 page) const
{
    const UINT32 onPage = mByPage.FindFirst(PageKey(page, id));
    if (onPage != CKeyIndex::NONE) {
        const CONTROL_RECORD* control = Control(onPage);
        if (control != nullptr && control->HiiHandle == hiiHandle) {
            return control;
        }
    }
    // Another page of the same package list: the one that comes first in page order.
    const CONTROL_RECORD* best = nullptr;
    mByHandle.ForEach(QuestionKey(hiiHandle, id), [&](UINT32 offset) {
        const CONTROL_RECORD* control = Control(offset);
        if (control != nullptr && control->HiiHandle == hiiHandle && control->QuestionId == id &&
            (best == nullptr || control->PageNumber < best->PageNumber)) {
            best = control;
        }
        return true;
    });
    return best;
}

const CONTROL_RECORD* CFormTables::FindRule(UINT16 page, UINT8 ruleId) const
{
    const UINT32 offset = mRules.FindFirst(PageKey(page, ruleId));
    return offset == CKeyIndex::NONE ? nullptr : Control(offset);
}

std::vector<UINT8>& CFormTables::MemoryValue(UINT64 hiiHandle, EFI_QUESTION_ID id)
{
    if (const std::vector<UINT8>* found = FindMemoryValue(hiiHandle, id)) {
        return const_cast<std::vector<UINT8>&>(*found);
    }
    mMemoryIndex.Insert(QuestionKey(hiiHandle, id), UINT32(mMemoryValues.size()));
    mMemoryValues.push_back(MEMORY_VALUE{hiiHandle, id, {}});
    return mMemoryValues.back().Bytes;
}

const std::vector<UINT8>* CFormTables::FindMemoryValue(UINT64 hiiHandle, EFI_QUESTION_ID id) const
{
    const std::vector<UINT8>* found = nullptr;
    mMemoryIndex.ForEach(QuestionKey(hiiHandle, id), [&](UINT32 at) {
        if (mMemoryValues[at].HiiHandle == hiiHandle && mMemoryValues[at].QuestionId == id) {
            found = &mMemoryValues[at].Bytes;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<UINT8> CFormTables::MergePageTable() const
{
    const size_t listSize = sizeof(UINT32) * (1 + mPages.size());
    std::vector<UINT8> table(listSize, 0);
    PutU32(table, 0, UINT32(mPages.size()));
    for (size_t i = 0; i < mPages.size(); ++i) {
        PutU32(table, sizeof(UINT32) * (1 + i), UINT32(table.size()));
        PAGE_RECORD header = mPages[i].Header;
        header.ControlCount = UINT32(mPages[i].Controls.size());
        AppendBytes(table, header);
        for (UINT32 control : mPages[i].Controls) {
            AppendBytes(table, control);
        }
    }
    return table;
}

std::vector<UINT8> CFormTables::MergeVariableTable() const
{
    return MergeOffsetTable(mVariables);
}

std::vector<UINT8> CFormTables::MergeFormsetTable() const
{
    return MergeOffsetTable(mFormsets);
}

void CFormTables::RegisterPackage(std::span<const UINT8> package)
{
    for (const std::span<const UINT8>& known : mPackages) {
        if (known.data() == package.data() && known.size() == package.size()) {
            return;
        }
    }
    mPackages.push_back(package);
}

UINT8* CFormTables::AdoptOpcodeBuffer(size_t size)
{
    mOpcodeBuffers.emplace_back(size, 0); // each buffer keeps its place when the list grows
    RegisterPackage(mOpcodeBuffers.back());
    return mOpcodeBuffers.back().data();
}

const UINT8* CFormTables::PackageEnd(const UINT8* opcode) const
{
    for (const std::span<const UINT8>& package : mPackages) {
        if (opcode >= package.data() && opcode < package.data() + package.size()) {
            return package.data() + package.size();
        }
    }
    return nullptr;
}

UINT32 CFormTables::OffsetOf(const CONTROL_RECORD* control) const
{
    const UINT8* at = reinterpret_cast<const UINT8*>(control);
    if (at < mPool.data() || at >= mPool.data() + mPool.size()) {
        return UINT32_MAX;
    }
    return UINT32(at - mPool.data());
}
