// The default values that the setup data stores inside control records, loaded into the
// defaults caches for pages added at run time.
#pragma once

#include "uefi.h"

struct PAGE_RECORD;

// Every control's first stored default goes to the manufacturing defaults, the second to the
// standard defaults; a variable above limit (new since the caches were built) also gets the
// second in the working cache.
EFI_STATUS LoadPageEmbeddedValues(const PAGE_RECORD* page, UINT32 limit);
