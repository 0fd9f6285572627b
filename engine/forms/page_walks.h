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
