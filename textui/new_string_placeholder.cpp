// Placeholder until the text layer is built: one text registered under a new id in every
// language of a package list. The text layer replaces this file.
#include "engine/core/entry.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"
#include "engine/strings/hii_strings.h"
#include "engine/strings/upcalls.h"

EFI_STRING_ID NewHiiStringAllLanguages(EFI_HII_HANDLE handle, const CHAR16* text)
{
    const EFI_HII_HANDLE target = handle == ENGINE_PACKAGE_LIST ? gEngineHiiHandle : handle;
    CHAR8* list = GetSupportedLanguages(target);
    EFI_STRING_ID id = 0;
    for (CHAR8* code = list; code != nullptr && *code != 0;) {
        CHAR8* end = code;
        while (*end != 0 && *end != ';') {
            ++end;
        }
        const bool last = *end == 0;
        *end = 0;
        CHAR16* wide = AsciiToWideAlloc(code);
        const EFI_STRING_ID result = SetHiiString(target, id, wide, text);
        (void)FreeAndClear(&wide);
        if (result == INVALID_STRING_ID) {
            id = INVALID_STRING_ID;
            break;
        }
        id = result;
        code = last ? end : end + 1;
    }
    (void)FreeAndClear(&list);
    return id == 0 ? INVALID_STRING_ID : id;
}
