// Prebuilds the main formset's pages for the setup data: runs the engine's own IFR parse over
// the compiled forms package, behind the variables and formset entries that the setup data
// already holds, and writes the records that the parse made, with their opcode pointers turned
// into offsets in the forms package. The setup-data builder adds them to the section; at start
// the engine lays them out again over the live package when its length is unchanged.
//
//   prebuild_formset SETUP_DATA PACKAGE OUTPUT
//
// SETUP_DATA is the section's data without the prebuilt pages, PACKAGE the forms package (its
// 4-byte package header first). OUTPUT holds one record to a line:
//   formset GUID CLASS SUBCLASS     a formset entry behind those of the setup data
//   data LENGTH                     the forms-package length recorded for that entry
//   variable INDEX HEX              a 128-byte variable record, in place of the setup data's
//                                   record of that index or behind them
//   control HEX                     a control record; controls are numbered from 0 in order
//   page FORMSET FORM TITLE PARENT FLAGS [CONTROL ...]   a page, numbered from 1 in order
//   root CONTROL                    a root-page entry for a top page of the formset
// Bad input gives the file and the reason on stderr and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/forms/form_parse.h"
#include "engine/forms/ifr_package.h"
#include "engine/setup_data/setup_data.h"

namespace {

// The marker handle of the parse: any value other than 0, which means "no package list".
constexpr UINT64 kParseHandle = 1;
// The root page's REF opcodes, which the engine writes into the package it builds for the
// setup data: the first lies behind the package header and the FORM_SET slot.
constexpr UINT64 kFirstRootReference = 27;
constexpr UINT64 kRootReferenceSize = 15;

bool ReadFile(const char* path, std::vector<UINT8>& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    UINT8 chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

UINT32 ReadU32(const std::vector<UINT8>& bytes, size_t at)
{
    UINT32 value = 0;
    if (at + sizeof(value) <= bytes.size()) {
        std::memcpy(&value, bytes.data() + at, sizeof(value));
    }
    return value;
}

// The records of one offset table of the setup data; the offsets count from the table.
template <typename RECORD>
bool ReadOffsetTable(const std::vector<UINT8>& data, size_t table, std::vector<RECORD>& records)
{
    const UINT32 count = ReadU32(data, table);
    if (table + sizeof(UINT32) * (1 + size_t(count)) > data.size()) {
        return false;
    }
    for (UINT32 i = 0; i < count; ++i) {
        const size_t at = table + ReadU32(data, table + sizeof(UINT32) * (1 + i));
        if (at + sizeof(RECORD) > data.size()) {
            return false;
        }
        RECORD record;
        std::memcpy(&record, data.data() + at, sizeof(record));
        records.push_back(record);
    }
    return true;
}

// The prebuilt page's view of its formset: strings are not needed, since the main formset has
// no name/value store and no string default.
class CPrebuildHost : public CFormParseHost {
public:
    explicit CPrebuildHost(const EFI_GUID& formset) : mFormset(formset) {}
    bool GetString(UINT64, EFI_STRING_ID, std::u16string&) override { return false; }
    bool IsSetupDataFormset(const EFI_GUID& guid) override { return guid == mFormset; }

private:
    EFI_GUID mFormset;
};

std::string Hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    const UINT8* bytes = static_cast<const UINT8*>(data);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string GuidText(const EFI_GUID& guid)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

// A control record as the setup data stores it: no package list, and the opcode pointer as an
// offset from the package's start; the condition counts from the opcode when there is one.
std::vector<UINT8> StoredControl(const CFormTables& tables, UINT32 offset, const UINT8* package)
{
    const CONTROL_RECORD* control = tables.Control(offset);
    const std::span<const UINT8> defaults = tables.ControlDefaults(offset);
    CONTROL_RECORD stored = *control;
    stored.HiiHandle = 0;
    const UINT64 base = UINT64(reinterpret_cast<UINTN>(package));
    if (control->Opcode != 0) {
        stored.Opcode = control->Opcode - base;
        stored.Condition = control->Condition == 0 ? 0 : control->Condition - control->Opcode;
    } else {
        stored.Condition = control->Condition == 0 ? 0 : control->Condition - base;
    }
    std::vector<UINT8> bytes(sizeof(stored));
    std::memcpy(bytes.data(), &stored, sizeof(stored));
    bytes.insert(bytes.end(), defaults.begin(), defaults.end());
    return bytes;
}

// The records, or NULL with the reason.
const char* Prebuild(const std::vector<UINT8>& setupData, const std::vector<UINT8>& package, std::string& out)
{
    if (setupData.size() < sizeof(SETUP_DATA_HEADER)) {
        return "the setup data is shorter than its header";
    }
    SETUP_DATA_HEADER header;
    std::memcpy(&header, setupData.data(), sizeof(header));
    std::vector<VARIABLE_RECORD> variables;
    std::vector<FORMSET_GUID_ENTRY> formsets;
    if (!ReadOffsetTable(setupData, header.VariableTableOffset, variables) ||
        !ReadOffsetTable(setupData, header.FormsetTableOffset, formsets)) {
        return "a table of the setup data runs past its end";
    }
    if (ReadU32(setupData, header.PageTableOffset) != 1) {
        return "the setup data must hold its root page alone";
    }
    if (EFI_ERROR(ValidateFormsPackage(package))) {
        return "the forms package does not pass the engine's check";
    }
    const EFI_GUID formset = IfrReadGuid(package.data() + IFR_PACKAGE_HEADER_SIZE, offsetof(IFR_FORM_SET_OP, Guid));

    CFormTables tables;
    for (const VARIABLE_RECORD& record : variables) {
        (void)tables.AddVariableRecord(record);
    }
    for (const FORMSET_GUID_ENTRY& entry : formsets) {
        (void)tables.AddFormsetGuidEntry(entry.Guid, entry.Class, entry.SubClass);
    }
    CPrebuildHost host(formset);
    FORMSET_PARSE_INPUT input;
    input.Package = package;
    input.HiiHandle = kParseHandle;
    if (EFI_ERROR(ParseFormControls(tables, host, input))) {
        return "the engine's parse refuses the formset";
    }
    if (tables.FormsetEntries().size() != formsets.size() + 1) {
        return "the formset must give one formset entry (one class and subclass)";
    }

    const FORMSET_GUID_ENTRY& added = tables.FormsetEntries().back();
    out += "formset " + GuidText(added.Guid) + " " + std::to_string(added.Class) + " " +
           std::to_string(added.SubClass) + "\n";
    out += "data " + std::to_string(package.size()) + "\n";
    // Every record: the parse binds the setup data's own records to the formset's stores.
    for (UINT32 i = 0; i < tables.VariableCount(); ++i) {
        VARIABLE_RECORD record = *tables.Variable(i);
        record.HiiHandle = 0;
        out += "variable " + std::to_string(i) + " " + Hex(&record, sizeof(record)) + "\n";
    }
    UINT32 controlNumber = 0;
    std::string pages;
    std::string roots;
    UINT64 topPages = 0;
    for (UINT16 number = 1; number < tables.PageCount(); ++number) {
        const PAGE_BUILD& page = *tables.Page(number);
        pages += "page " + std::to_string(page.Header.FormsetIndex) + " " + std::to_string(page.Header.FormId) + " " +
                 std::to_string(page.Header.TitleStringId) + " " + std::to_string(page.Header.ParentPage) + " " +
                 std::to_string(page.Header.Flags);
        for (UINT32 offset : page.Controls) {
            const std::vector<UINT8> stored = StoredControl(tables, offset, package.data());
            out += "control " + Hex(stored.data(), stored.size()) + "\n";
            pages += " " + std::to_string(controlNumber++);
        }
        pages += "\n";
        if (page.Header.ParentPage == 0) {
            CONTROL_RECORD entry{};
            entry.ControlType = CONTROL_TYPE_SUBMENU;
            entry.DestinationPage = number;
            entry.Flags = CONTROL_FLAG_NOT_ROOT;
            entry.Opcode = kFirstRootReference + kRootReferenceSize * topPages++;
            out += "control " + Hex(&entry, sizeof(entry)) + "\n";
            roots += "root " + std::to_string(controlNumber++) + "\n";
        }
    }
    out += pages + roots;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SETUP_DATA PACKAGE OUTPUT\n", argv[0]);
        return 1;
    }
    std::vector<UINT8> setupData;
    std::vector<UINT8> package;
    if (!ReadFile(argv[1], setupData)) {
        std::fprintf(stderr, "%s: cannot read the setup data\n", argv[1]);
        return 1;
    }
    if (!ReadFile(argv[2], package)) {
        std::fprintf(stderr, "%s: cannot read the forms package\n", argv[2]);
        return 1;
    }
    std::string text;
    if (const char* reason = Prebuild(setupData, package, text)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], reason);
        return 1;
    }
    FILE* out = std::fopen(argv[3], "w");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: cannot write the records\n", argv[3]);
        return 1;
    }
    return 0;
}
