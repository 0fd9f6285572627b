// Placeholder until the graphical front end's entry is built: setup cannot be shown, so the
// POST flow waits for a key and goes on booting.
#include "post/upcalls.h"

EFI_STATUS EnterGraphicalSetup()
{
    return EFI_NOT_FOUND;
}
