// The tables that the IFR parse builds: pages, the control pool, variables and formset GUID
// entries, in the record layouts of the setup data, and the index by (package list, question
// id) through which conditions and question references find their question without scanning.
// The merge turns them into the final tables that the rest of the engine reads by slot.
#pragma once

#include <span>
#include <vector>

#include "engine/forms/key_index.h"
#include "engine/setup_data/records.h"

// Control flags of our own, in bits the stored records leave free.
// The question has no storage (varstore id 0 or undeclared): its value lives in memory.
constexpr UINT32 CONTROL_FLAG_NO_STORAGE = 0x00040000;

// Control records whose question ids are questions (the rest carry rule or default ids there).
bool IsQuestionControlType(UINT16 type);

// The page table's first slot: the root page, which collects one entry per formset.
constexpr UINT16 ROOT_PAGE_NUMBER = 0;
// More variable records than this show the limit message; the parse goes on.
constexpr UINT32 VARIABLE_RECORD_LIMIT = 299;
// A page with this many controls or more shows the limit message.
constexpr UINT32 PAGE_CONTROL_LIMIT = 0xFFFE;

// A page while it is being built: the record's header and its control offsets.
struct PAGE_BUILD {
    PAGE_RECORD Header{};
    std::vector<UINT32> Controls;
};

// The two limit messages; the engine shows them in a box that closes by itself.
class CFormLimitReporter {
public:
    virtual ~CFormLimitReporter() = default;
    virtual void ReportTooManyVariables() = 0;
    virtual void ReportTooManyControls() = 0;
};

class CFormTables {
public:
    // Formsets listed on the root page so far.
    size_t RootEntryCount = 0;

    // A number no other tables of this run had: what a user of control offsets keeps beside them,
    // since tables built again may lie at the same address.
    UINT64 Instance() const { return mInstance; }

    // Pages. Page 0 is the root page; pages are numbered by their position.
    UINT16 PageCount() const { return UINT16(mPages.size()); }
    PAGE_BUILD* Page(UINT16 number) { return number < mPages.size() ? &mPages[number] : nullptr; }
    const PAGE_BUILD* Page(UINT16 number) const { return number < mPages.size() ? &mPages[number] : nullptr; }
    // Appends a page and gives it the next number.
    UINT16 AddPage(const PAGE_RECORD& header);
    // Gives page i the number numbers[i] in a table of count pages (numbers[0] is 0, every
    // number below count, none taken twice). A number no page takes is an empty slot (HII
    // handle 0), so that the pages behind it keep theirs. The pages' own numbers and parents,
    // their controls' page numbers and destinations, and the page indexes follow.
    void RenumberPages(const std::vector<UINT16>& numbers, UINT16 count);

    // The control pool: records on 8-byte boundaries. Offsets stay valid while records move.
    UINT32 AddControlRecord(std::span<const UINT8> record);
    CONTROL_RECORD* Control(UINT32 offset);
    const CONTROL_RECORD* Control(UINT32 offset) const;
    // The default values behind a record's header (2w + n (w + 2) bytes).
    std::span<const UINT8> ControlDefaults(UINT32 offset) const;
    size_t ControlPoolSize() const { return mPool.size(); }
    // The pool itself, for the engine's control-pool slot; valid until the next record.
    UINT8* ControlPoolData() { return mPool.data(); }

    // Variables: their index is their position.
    UINT32 VariableCount() const { return UINT32(mVariables.size()); }
    VARIABLE_RECORD* Variable(UINT32 index) { return index < mVariables.size() ? &mVariables[index] : nullptr; }
    const VARIABLE_RECORD* Variable(UINT32 index) const
    {
        return index < mVariables.size() ? &mVariables[index] : nullptr;
    }
    UINT32 AddVariableRecord(const VARIABLE_RECORD& record);

    // Formset GUID entries: the index of an equal entry, else a new one.
    UINT16 AddFormsetGuidEntry(const EFI_GUID& guid, UINT16 classId, UINT16 subClass);
    const std::vector<FORMSET_GUID_ENTRY>& FormsetEntries() const { return mFormsets; }

    // The question index: the first question control with this id on the page, else the first
    // on any page of the same package list. Only real questions are indexed.
    void IndexQuestion(UINT32 offset);
    const CONTROL_RECORD* FindQuestion(UINT64 hiiHandle, EFI_QUESTION_ID id, UINT16 page) const;
    // The first RULE record with this id on the page.
    const CONTROL_RECORD* FindRule(UINT16 page, UINT8 ruleId) const;

    // Values of questions without storage, kept per (package list, question id).
    struct MEMORY_VALUE {
        UINT64 HiiHandle;
        EFI_QUESTION_ID QuestionId;
        std::vector<UINT8> Bytes;
    };
    const std::vector<MEMORY_VALUE>& MemoryValues() const { return mMemoryValues; }
    std::vector<UINT8>& MemoryValue(UINT64 hiiHandle, EFI_QUESTION_ID id);
    const std::vector<UINT8>* FindMemoryValue(UINT64 hiiHandle, EFI_QUESTION_ID id) const;

    // The forms packages that records point into, so that walks know where a package ends.
    void RegisterPackage(std::span<const UINT8> package);
    // The end of the registered package that holds the opcode, or NULL.
    const UINT8* PackageEnd(const UINT8* opcode) const;
    // A zeroed buffer of size bytes that lives as long as the tables, registered as a package
    // so that walks know where it ends: copies of a control's opcodes that get more options.
    UINT8* AdoptOpcodeBuffer(size_t size);
    // A check record's own INCONSISTENT_IF or NO_SUBMIT_IF opcode.
    void SetCheckOpcode(UINT32 offset, const UINT8* opcode)
    {
        mCheckIndex.Insert(offset, UINT32(mCheckOpcodes.size()));
        mCheckOpcodes.push_back(opcode);
    }
    const UINT8* CheckOpcode(UINT32 offset) const
    {
        const UINT32 at = mCheckIndex.FindFirst(offset);
        return at == CKeyIndex::NONE ? nullptr : mCheckOpcodes[at];
    }
    // The pool offset of a record of this pool, or UINT32_MAX.
    UINT32 OffsetOf(const CONTROL_RECORD* control) const;

    void SetLimitReporter(CFormLimitReporter* reporter) { mReporter = reporter; }
    CFormLimitReporter* LimitReporter() const { return mReporter; }

    // The final page table: count, offsets relative to the table, the root page, the pages.
    std::vector<UINT8> MergePageTable() const;
    // The final variable and formset tables: count, self-relative offsets, records.
    std::vector<UINT8> MergeVariableTable() const;
    std::vector<UINT8> MergeFormsetTable() const;

private:
    static UINT64 QuestionKey(UINT64 hiiHandle, EFI_QUESTION_ID id) { return (hiiHandle << 16) ^ id; }
    static UINT64 PageKey(UINT16 page, EFI_QUESTION_ID id) { return (UINT64(page) << 16) | id; }

    static inline UINT64 gInstanceCount = 0;
    UINT64 mInstance = ++gInstanceCount;
    std::vector<PAGE_BUILD> mPages = std::vector<PAGE_BUILD>(1);
    std::vector<UINT8> mPool;
    std::vector<VARIABLE_RECORD> mVariables;
    std::vector<FORMSET_GUID_ENTRY> mFormsets;
    // (handle, id) -> offsets of the questions with that id, in pool order.
    CKeyIndex mByHandle;
    CKeyIndex mByPage;
    CKeyIndex mRules;
    // The records in the two page-keyed indexes, in the order they went in.
    std::vector<UINT32> mIndexed;
    CKeyIndex mMemoryIndex;
    std::vector<MEMORY_VALUE> mMemoryValues;
    std::vector<std::span<const UINT8>> mPackages;
    std::vector<std::vector<UINT8>> mOpcodeBuffers;
    CKeyIndex mCheckIndex;
    std::vector<const UINT8*> mCheckOpcodes;
    CFormLimitReporter* mReporter = nullptr;
};
