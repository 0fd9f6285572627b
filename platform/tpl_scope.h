// Raises the task priority level for the length of a scope and restores the level it found.
#pragma once

#include "efi_globals.h"

class CRaisedTpl {
public:
    explicit CRaisedTpl(EFI_TPL level) : mPrevious(gBS->RaiseTPL(level)) {}
    CRaisedTpl(const CRaisedTpl&) = delete;
    CRaisedTpl& operator=(const CRaisedTpl&) = delete;
    ~CRaisedTpl() { gBS->RestoreTPL(mPrevious); }

    EFI_TPL Previous() const { return mPrevious; }

private:
    EFI_TPL mPrevious;
};
