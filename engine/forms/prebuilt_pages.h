// The setup data's prebuilt pages, laid out over the live formsets at each parse: a formset
// whose forms package is the one the firmware build saw takes its prebuilt pages (with the
// access levels that only they carry) and is not parsed; the root page gets an entry for each
// top page and for each promoted form of the main formset.
#pragma once

#include <vector>

#include "engine/forms/form_tables.h"
#include "engine/forms/formset_loading.h"

// The main formset, whose forms are the board's setup pages.
inline constexpr EFI_GUID MAIN_FORMSET_GUID = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

// The opcodes that the layout builds for the root page; the root's controls point into them,
// so they live as long as the tables.
struct PREBUILT_LAYOUT {
    // A forms package for the setup data itself: header, a FORM_SET slot with the engine's
    // formset GUID, then one REF per top page of the setup data.
    std::vector<UINT8> RootPackage;
    // The REFs of the promoted forms' root entries.
    std::vector<UINT8> PromotedReferences;
};

// Copies the setup data's pages (page 0 into the root page) into the tables, in their order,
// so that their numbers stay those of the setup data. A page whose formset is absent, changed
// since the build, or whose offsets do not land on the live package's opcodes stays as an
// empty page without a package list; its formset is left to the parse. Formsets whose pages
// were laid out are marked done.
[[nodiscard]] EFI_STATUS LayOutPrebuiltPages(CFormTables& tables, std::vector<FORMSET_ENTRY>& formsets,
                                             PREBUILT_LAYOUT& layout);

// Whether a page of the setup data belongs to this formset.
bool IsPrebuiltFormset(const EFI_GUID& guid);

// The first live formset (all but the setup data's own) with this GUID, class and subclass
// whose FORM_SET holds a FORM or FORM_MAP of the form id; formsets.size() when none does.
size_t FindFormsetEntryForForm(const std::vector<FORMSET_ENTRY>& formsets, const EFI_GUID& guid, UINT16 classId,
                               UINT16 subClass, UINT16 formId);
