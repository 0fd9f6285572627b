#include "engine/forms/prebuilt_pages.h"

#include <cstring>

#include "engine/forms/ifr_package.h"
#include "engine/setup_data/setup_data.h"

namespace {

// The root package: 4-byte header, the FORM_SET slot up to offset 27, then 15-byte REFs.
constexpr size_t kRootReferencesAt = 27;
constexpr size_t kFormSetGuidAt = 6;
constexpr size_t kReferenceSize = IFR_REF1_SIZE;
constexpr UINT8 kFormsPackageType = 0x02;
constexpr size_t kRootEntryDoubleAt = 7;
constexpr size_t kMaxPromoted = 9;
// The main formset's forms that get an entry of their own on the root page.
constexpr UINT16 kPromotedForms[] = {0x2713, 0x2714, 0x2719, 0x271A, 0x271D, 0x271F, 0x2721, 0x2722};

// The setup data's page table, read with every offset checked against the section.
class CPrebuiltData {
public:
    CPrebuiltData()
    {
        mBase = reinterpret_cast<const UINT8*>(gSetupData.Header);
        if (mBase == nullptr || gSetupData.PrebuiltPageTable == nullptr) {
            return;
        }
        const SETUP_DATA_HEADER& header = *gSetupData.Header;
        mControls = mBase + header.ControlTableOffset;
        mControlsSize = header.VariableTableOffset > header.ControlTableOffset
                            ? header.VariableTableOffset - header.ControlTableOffset
                            : 0;
        mPageCount = OffsetTableCount(gSetupData.PrebuiltPageTable);
    }

    UINT32 PageCount() const { return mPageCount; }

    // The page's header and its control offsets.
    bool Page(UINT32 index, PAGE_RECORD& header, std::vector<UINT32>& controls) const
    {
        UINT32 offset = 0;
        if (!OffsetTableEntry(gSetupData.PrebuiltPageTable, index, &offset)) {
            return false;
        }
        std::memcpy(&header, mBase + offset, sizeof(header)); // checked when the data was parsed
        controls.resize(header.ControlCount);
        if (header.ControlCount != 0) {
            std::memcpy(controls.data(), mBase + offset + sizeof(header), controls.size() * sizeof(UINT32));
        }
        return true;
    }

    // A control record's bytes by the size rule, or an empty span when it leaves the records.
    std::span<const UINT8> Control(UINT32 offset) const
    {
        if (size_t(offset) + sizeof(CONTROL_RECORD) > mControlsSize) {
            return {};
        }
        CONTROL_RECORD record;
        std::memcpy(&record, mControls + offset, sizeof(record));
        const size_t size = ControlRecordSize(record.DefaultWidthCopy, record.DefaultCount);
        if (size > mControlsSize - offset) {
            return {};
        }
        return {mControls + offset, size};
    }

    // The forms-package length the build recorded for formset entry index (from 1).
    bool RecordedLength(UINT16 index, UINT32& length) const
    {
        const size_t row = size_t(index - 1) * 2 * sizeof(UINT32);
        if (index == 0 || gSetupData.DataBlock == nullptr || row + sizeof(UINT32) > gSetupData.DataBlockSize) {
            return false;
        }
        std::memcpy(&length, gSetupData.DataBlock + row, sizeof(length));
        return true;
    }

    const FORMSET_GUID_ENTRY* Formset(UINT16 index) const
    {
        if (gSetupData.PrebuiltFormsetEntries == nullptr ||
            index >= OffsetTableCount(gSetupData.PrebuiltFormsetTable)) {
            return nullptr;
        }
        return gSetupData.PrebuiltFormsetEntries + index;
    }

private:
    const UINT8* mBase = nullptr;
    const UINT8* mControls = nullptr;
    size_t mControlsSize = 0;
    UINT32 mPageCount = 0;
};

// Where each opcode of a checked package begins.
std::vector<bool> OpcodeStarts(const std::vector<UINT8>& package)
{
    std::vector<bool> starts(package.size(), false);
    for (const UINT8* at = package.data() + IFR_PACKAGE_HEADER_SIZE; at < package.data() + package.size();
         at = IfrNext(at)) {
        starts[size_t(at - package.data())] = true;
    }
    return starts;
}

bool LandsOnOpcode(const std::vector<bool>& starts, UINT64 offset)
{
    return offset < starts.size() && starts[size_t(offset)];
}

// The stored opcode and condition offsets of a record, made absolute in the package; false
// when one does not land on an opcode of it.
bool RebaseControl(CONTROL_RECORD& control, const std::vector<UINT8>& package, const std::vector<bool>& starts)
{
    const UINT64 base = UINT64(reinterpret_cast<UINTN>(package.data()));
    if (control.Opcode != 0) {
        if (!LandsOnOpcode(starts, control.Opcode)) {
            return false;
        }
        if (control.Condition != 0 && !LandsOnOpcode(starts, control.Opcode + control.Condition)) {
            return false; // the condition counts from the opcode (and lies before it)
        }
        control.Condition = control.Condition == 0 ? 0 : base + control.Opcode + control.Condition;
        control.Opcode += base;
        return true;
    }
    if (control.Condition != 0 && !LandsOnOpcode(starts, control.Condition)) {
        return false;
    }
    control.Condition = control.Condition == 0 ? 0 : base + control.Condition;
    return true;
}

struct FORMSET_CHOICE {
    size_t Live = SIZE_MAX; // the live formset whose package the pages fit
};

class CPrebuiltLayout {
public:
    CPrebuiltLayout(CFormTables& tables, std::vector<FORMSET_ENTRY>& formsets, PREBUILT_LAYOUT& layout)
        : mTables(tables), mFormsets(formsets), mLayout(layout)
    {
    }

    EFI_STATUS Run();

private:
    void ChooseFormsets();
    bool PagesFit(UINT16 formsetIndex, const FORMSET_ENTRY& live) const;
    void BuildRootPackage();
    void LayOutRootPage();
    void LayOutPage(UINT32 index);
    UINT32 CopyControl(std::span<const UINT8> bytes, const FORMSET_ENTRY& live, const std::vector<bool>& starts,
                       bool& fits);
    void PromotePage(UINT16 number, const FORMSET_ENTRY& live);

    CFormTables& mTables;
    std::vector<FORMSET_ENTRY>& mFormsets;
    PREBUILT_LAYOUT& mLayout;
    CPrebuiltData mData;
    std::vector<FORMSET_CHOICE> mChoices; // by prebuilt formset index
    std::vector<UINT64> mTopHandles;      // the live handle of each top page's REF, 0 when none
    size_t mPromoted = 0;
};

void CPrebuiltLayout::ChooseFormsets()
{
    const UINT32 formsetCount = OffsetTableCount(gSetupData.PrebuiltFormsetTable);
    mChoices.assign(formsetCount, FORMSET_CHOICE{});
    for (UINT16 index = 1; index < formsetCount; ++index) {
        const FORMSET_GUID_ENTRY* entry = mData.Formset(index);
        UINT32 recorded = 0;
        if (entry == nullptr || !mData.RecordedLength(index, recorded)) {
            continue;
        }
        // The formset of the first of its pages that a live formset holds.
        for (UINT32 page = 1; page < mData.PageCount(); ++page) {
            PAGE_RECORD header;
            std::vector<UINT32> controls;
            if (!mData.Page(page, header, controls) || header.FormsetIndex != index) {
                continue;
            }
            const size_t live =
                FindFormsetEntryForForm(mFormsets, entry->Guid, entry->Class, entry->SubClass, header.FormId);
            if (live == mFormsets.size()) {
                continue;
            }
            if (mFormsets[live].Package.size() == recorded && PagesFit(index, mFormsets[live])) {
                mChoices[index].Live = live;
                mFormsets[live].Done = true;
            }
            break; // a changed formset is parsed instead
        }
    }
}

// Every control offset of the formset's pages lands on an opcode of the live package.
bool CPrebuiltLayout::PagesFit(UINT16 formsetIndex, const FORMSET_ENTRY& live) const
{
    const std::vector<bool> starts = OpcodeStarts(live.Package);
    for (UINT32 page = 1; page < mData.PageCount(); ++page) {
        PAGE_RECORD header;
        std::vector<UINT32> controls;
        if (!mData.Page(page, header, controls) || header.FormsetIndex != formsetIndex) {
            continue;
        }
        for (UINT32 offset : controls) {
            const std::span<const UINT8> bytes = mData.Control(offset);
            if (bytes.empty()) {
                return false;
            }
            CONTROL_RECORD control;
            std::memcpy(&control, bytes.data(), sizeof(control));
            if (!RebaseControl(control, live.Package, starts)) {
                return false;
            }
        }
    }
    return true;
}

void CPrebuiltLayout::BuildRootPackage()
{
    const size_t size = kRootReferencesAt + kReferenceSize * mData.PageCount();
    mLayout.RootPackage.assign(size, 0);
    const UINT32 header = UINT32(size) | UINT32(kFormsPackageType) << 24;
    std::memcpy(mLayout.RootPackage.data(), &header, sizeof(header));
    mLayout.RootPackage[IFR_PACKAGE_HEADER_SIZE] = IFR_FORM_SET;
    mLayout.RootPackage[IFR_PACKAGE_HEADER_SIZE + 1] = UINT8(kRootReferencesAt - IFR_PACKAGE_HEADER_SIZE);
    std::memcpy(mLayout.RootPackage.data() + kFormSetGuidAt, &gSetupData.Header->EngineFormsetGuid, sizeof(EFI_GUID));
    // One REF slot per top page, in page order; a slot whose formset is absent stays zero.
    size_t slot = 0;
    for (UINT32 page = 1; page < mData.PageCount(); ++page) {
        PAGE_RECORD header;
        std::vector<UINT32> controls;
        if (!mData.Page(page, header, controls) || header.ParentPage != 0) {
            continue;
        }
        const size_t live = header.FormsetIndex < mChoices.size() ? mChoices[header.FormsetIndex].Live : SIZE_MAX;
        UINT8* ref = mLayout.RootPackage.data() + kRootReferencesAt + kReferenceSize * slot++;
        if (live == SIZE_MAX) {
            mTopHandles.push_back(0);
            continue;
        }
        const UINT8* formSet = mFormsets[live].Package.data() + IFR_PACKAGE_HEADER_SIZE;
        IFR_REF4_OP op{};
        op.Header.OpCode = IFR_REF;
        op.Header.LengthAndScope = UINT8(kReferenceSize);
        op.Question.Statement.Prompt = IfrReadU16(formSet, offsetof(IFR_FORM_SET_OP, FormSetTitle));
        op.Question.Statement.Help = IfrReadU16(formSet, offsetof(IFR_FORM_SET_OP, Help));
        op.FormId = header.FormId;
        std::memcpy(ref, &op, kReferenceSize);
        mTopHandles.push_back(reinterpret_cast<UINT64>(mFormsets[live].HiiHandle));
    }
    mTables.RootEntryCount = mTopHandles.size();
}

// The root page's records: an entry whose opcode offset is a REF written above points at it
// and takes its formset's package list; one that no live formset claims keeps its values but
// loses the offset, so that nothing follows it as a pointer.
void CPrebuiltLayout::LayOutRootPage()
{
    PAGE_RECORD header;
    std::vector<UINT32> controls;
    if (!mData.Page(ROOT_PAGE_NUMBER, header, controls)) {
        return;
    }
    UINT64 lastLinked = 0;
    for (UINT64 handle : mTopHandles) {
        lastLinked = handle != 0 ? handle : lastLinked;
    }
    PAGE_BUILD& root = *mTables.Page(ROOT_PAGE_NUMBER);
    root.Header.FormsetIndex = header.FormsetIndex;
    root.Header.TitleStringId = header.TitleStringId;
    root.Header.Flags = header.Flags;
    for (UINT32 offset : controls) {
        const std::span<const UINT8> bytes = mData.Control(offset);
        if (bytes.empty()) {
            continue;
        }
        std::vector<UINT8> copy(bytes.begin(), bytes.end());
        CONTROL_RECORD control;
        std::memcpy(&control, copy.data(), sizeof(control));
        control.Flags &= ~CONTROL_FLAG_NOT_ROOT;
        const UINT64 stored = control.Opcode;
        control.Opcode = 0;
        if (stored >= kRootReferencesAt && (stored - kRootReferencesAt) % kReferenceSize == 0) {
            const size_t slot = size_t((stored - kRootReferencesAt) / kReferenceSize);
            if (slot < mTopHandles.size() && mTopHandles[slot] != 0) {
                control.Opcode = UINT64(reinterpret_cast<UINTN>(mLayout.RootPackage.data() + stored));
                control.HiiHandle = mTopHandles[slot];
            }
        } else if (control.ControlType == CONTROL_TYPE_NONE) {
            control.HiiHandle = lastLinked;
        }
        std::memcpy(copy.data(), &control, sizeof(control));
        root.Controls.push_back(mTables.AddControlRecord(copy));
    }
}

UINT32 CPrebuiltLayout::CopyControl(std::span<const UINT8> bytes, const FORMSET_ENTRY& live,
                                    const std::vector<bool>& starts, bool& fits)
{
    std::vector<UINT8> copy(bytes.begin(), bytes.end());
    CONTROL_RECORD control;
    std::memcpy(&control, copy.data(), sizeof(control));
    fits = RebaseControl(control, live.Package, starts);
    control.HiiHandle = reinterpret_cast<UINT64>(live.HiiHandle);
    std::memcpy(copy.data(), &control, sizeof(control));
    const UINT32 offset = mTables.AddControlRecord(copy);
    mTables.IndexQuestion(offset);
    if (control.Opcode == 0 && control.Condition != 0) {
        mTables.SetCheckOpcode(offset, reinterpret_cast<const UINT8*>(control.Condition));
    }
    VARIABLE_RECORD* variable = mTables.Variable(control.VariableIndex);
    if ((control.Flags & CONTROL_FLAG_NO_STORAGE) == 0 && variable != nullptr && variable->HiiHandle == 0) {
        variable->HiiHandle = control.HiiHandle;
    }
    return offset;
}

void CPrebuiltLayout::LayOutPage(UINT32 index)
{
    PAGE_RECORD header{};
    std::vector<UINT32> controls;
    (void)mData.Page(index, header, controls); // index is below the count
    const size_t live = header.FormsetIndex < mChoices.size() ? mChoices[header.FormsetIndex].Live : SIZE_MAX;
    header.HiiHandle = live == SIZE_MAX ? 0 : reinterpret_cast<UINT64>(mFormsets[live].HiiHandle);
    header.ControlCount = 0;
    const UINT16 number = mTables.AddPage(header);
    if (live == SIZE_MAX) {
        return; // kept as an empty slot, so that later page numbers still hold
    }
    const std::vector<bool> starts = OpcodeStarts(mFormsets[live].Package);
    for (UINT32 offset : controls) {
        bool fits = false;
        const UINT32 copied = CopyControl(mData.Control(offset), mFormsets[live], starts, fits);
        mTables.Page(number)->Controls.push_back(copied); // every offset was checked to fit
    }
    const FORMSET_GUID_ENTRY* formset = mData.Formset(header.FormsetIndex);
    if (formset != nullptr && formset->Guid == MAIN_FORMSET_GUID) {
        PromotePage(number, mFormsets[live]);
    }
}

// A promoted form's root entry: a REF control to the page, titled by the page.
void CPrebuiltLayout::PromotePage(UINT16 number, const FORMSET_ENTRY& live)
{
    const PAGE_RECORD& page = mTables.Page(number)->Header;
    bool promoted = false;
    for (UINT16 form : kPromotedForms) {
        promoted = promoted || form == page.FormId;
    }
    if (!promoted || mPromoted == kMaxPromoted) {
        return;
    }
    UINT8* ref = mLayout.PromotedReferences.data() + kReferenceSize * mPromoted++;
    IFR_REF4_OP op{};
    op.Header.OpCode = IFR_REF;
    op.Header.LengthAndScope = UINT8(kReferenceSize);
    op.Question.Statement.Prompt = page.TitleStringId;
    op.FormId = page.FormId;
    std::memcpy(ref, &op, kReferenceSize);

    PAGE_BUILD& root = *mTables.Page(ROOT_PAGE_NUMBER);
    root.Controls.push_back(0);
    if (mTables.RootEntryCount == kRootEntryDoubleAt) {
        root.Controls.push_back(0);
    }
    CONTROL_RECORD entry{};
    entry.HiiHandle = reinterpret_cast<UINT64>(live.HiiHandle);
    entry.ControlType = CONTROL_TYPE_SUBMENU;
    entry.DestinationPage = number;
    entry.Flags = CONTROL_FLAG_NOT_ROOT;
    entry.Opcode = UINT64(reinterpret_cast<UINTN>(ref));
    root.Controls.push_back(
        mTables.AddControlRecord(std::span<const UINT8>(reinterpret_cast<const UINT8*>(&entry), sizeof(entry))));
    ++mTables.RootEntryCount;
}

EFI_STATUS CPrebuiltLayout::Run()
{
    if (gSetupData.Header == nullptr || mData.PageCount() == 0) {
        return EFI_SUCCESS;
    }
    mLayout.PromotedReferences.assign(kReferenceSize * kMaxPromoted, 0);
    ChooseFormsets();
    BuildRootPackage();
    LayOutRootPage();
    for (const FORMSET_CHOICE& choice : mChoices) {
        if (choice.Live != SIZE_MAX) {
            mTables.RegisterPackage(mFormsets[choice.Live].Package);
        }
    }
    for (UINT32 index = 1; index < mData.PageCount(); ++index) {
        LayOutPage(index);
    }
    return EFI_SUCCESS;
}

} // namespace

size_t FindFormsetEntryForForm(const std::vector<FORMSET_ENTRY>& formsets, const EFI_GUID& guid, UINT16 classId,
                               UINT16 subClass, UINT16 formId)
{
    for (size_t i = 0; i < formsets.size(); ++i) {
        const FORMSET_ENTRY& entry = formsets[i];
        if (entry.Package.size() <= IFR_PACKAGE_HEADER_SIZE || entry.Class != classId || entry.SubClass != subClass) {
            continue;
        }
        const UINT8* formSet = entry.Package.data() + IFR_PACKAGE_HEADER_SIZE;
        if (!(IfrReadGuid(formSet, offsetof(IFR_FORM_SET_OP, Guid)) == guid)) {
            continue;
        }
        const UINT8* end = IfrSkipScope(formSet);
        for (const UINT8* at = IfrNext(formSet); at < end; at = IfrNext(at)) {
            if ((IfrOpcode(at) == IFR_FORM || IfrOpcode(at) == IFR_FORM_MAP) &&
                IfrReadU16(at, offsetof(IFR_FORM_OP, FormId)) == formId) {
                return i;
            }
        }
    }
    return formsets.size();
}

bool IsPrebuiltFormset(const EFI_GUID& guid)
{
    const CPrebuiltData data;
    for (UINT32 page = 1; page < data.PageCount(); ++page) {
        PAGE_RECORD header;
        std::vector<UINT32> controls;
        const FORMSET_GUID_ENTRY* formset =
            data.Page(page, header, controls) ? data.Formset(header.FormsetIndex) : nullptr;
        if (formset != nullptr && formset->Guid == guid) {
            return true;
        }
    }
    return false;
}

EFI_STATUS LayOutPrebuiltPages(CFormTables& tables, std::vector<FORMSET_ENTRY>& formsets, PREBUILT_LAYOUT& layout)
{
    CPrebuiltLayout run(tables, formsets, layout);
    return run.Run();
}
