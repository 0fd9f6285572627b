// The IFR parse of one formset: a single forward walk over a checked forms package that turns
// each form into a page, each question or statement into a control record with its defaults,
// storage and enclosing condition, and each varstore into a variable record.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/forms/form_tables.h"
#include "engine/forms/ifr.h"

// What the parse needs to know of the world around one formset.
class CFormParseHost {
public:
    virtual ~CFormParseHost() = default;
    // A string of the formset's package list (names of name/value questions, STRING defaults).
    virtual bool GetString(UINT64 hiiHandle, EFI_STRING_ID id, std::u16string& text) = 0;
    // Whether the setup data describes pages of this formset.
    virtual bool IsSetupDataFormset(const EFI_GUID& guid) { return (void)guid, false; }
    // The page under which the front end lists added formsets (0 before it has listed them).
    virtual UINT16 AddedFormsetsPage() { return 0; }
};

struct FORMSET_PARSE_INPUT {
    std::span<const UINT8> Package; // the package copy; control records point into it
    UINT64 HiiHandle = 0;
    UINT16 Class = 0;
    UINT16 SubClass = 0;
};

struct FORMSET_PARSE_RESULT {
    UINT16 FirstPage = 0;
    UINT16 PageCount = 0;
    EFI_STRING_ID Title = 0;
};

// EFI_UNSUPPORTED: not a forms package; EFI_INVALID_PARAMETER: a malformed package (nothing is
// added to the tables); EFI_ABORTED: a formset of a class that setup does not show.
[[nodiscard]] EFI_STATUS ParseFormControls(CFormTables& tables, CFormParseHost& host, const FORMSET_PARSE_INPUT& input,
                                           FORMSET_PARSE_RESULT* result = nullptr);

// After every formset is parsed: a REF to another formset's form leads to the first page that
// shows that form (0xFFFF when none does); it never falls back to a local form of the same id.
void ResolveRefDestinations(CFormTables& tables);

// Whether a variable index is one of the engine's own NVRAM variables or an EFI varstore.
bool IsDirectNvramVariable(UINT32 index, const VARIABLE_RECORD* record);
