// Walks over a page and the pages its references lead to: the form-level submit and discard
// that drivers ask for, and applying one default store to a page (the reset button).
#pragma once

#include <vector>

#include "engine/forms/form_tables.h"
#include "uefi.h"

// Pages already walked in this run of the front end; the front end empties it.
class CVisitedPages {
public:
    bool IsVisited(UINT16 page) const;
    void Mark(UINT16 page);
    void Clear() { mPages.clear(); }

private:
    std::vector<UINT16> mPages;
};

// Writes the working values of the tree's questions to storage, each variable once, from the
// stored value (or, for a variable not stored yet, the working one). The first failure is
// returned; the other variables are still written.
[[nodiscard]] EFI_STATUS SubmitPageTree(const CFormTables& tables, CVisitedPages& visited, UINT16 page);
// Puts the stored values of the tree's questions back into the working cache.
[[nodiscard]] EFI_STATUS ReloadPageTree(const CFormTables& tables, CVisitedPages& visited, UINT16 page);
// The value of a question's default of that store when it is an expression (the VALUE inside
// its DEFAULT), at the question's width; 0 when it has none or it cannot be evaluated.
UINT16 EvaluateDefaultExpression(const CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId,
                                 std::vector<UINT8>& value);
// Writes the page's defaults of one default store; the standard store (id 0) also updates the
// standard defaults of questions whose default is an expression.
[[nodiscard]] EFI_STATUS ApplyPageDefaults(const CFormTables& tables, UINT16 page, UINT16 defaultId);
// Loading defaults: a question's default that no defaults cache holds, of one default store.
// An expression default is evaluated and written; a question without storage takes its
// recorded default into its value in memory. False when the cache's value is the default.
bool LoadOwnDefault(CFormTables& tables, const CONTROL_RECORD& control, UINT16 defaultId);

// Measures of an engine or driver string for the text layer, in 19-pixel columns: the whole
// text, and its widest line (lines end at CR LF). A missing string measures 0.
UINTN GetStringColumns(EFI_HII_HANDLE handle, EFI_STRING_ID id);
UINTN GetStringMaxLineColumns(EFI_HII_HANDLE handle, EFI_STRING_ID id);
// Sets the text under one id (a new one for id 0) in every language of the engine's language
// list; a language that fails keeps the id found so far. The id, or 0xFFFF when none was made.
EFI_STRING_ID NewStringInAllLanguages(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR16* text);
