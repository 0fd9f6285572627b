#include "textui/password/embedded_defaults.h"

#include "engine/setup_data/records.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "textui/question_offset.h"

#include <cstring>

EFI_STATUS LoadPageEmbeddedValues(const PAGE_RECORD* page, UINT32 limit)
{
    if (!page || !gSetupData.ControlPool) {
        return EFI_SUCCESS;
    }
    const auto* offsets = reinterpret_cast<const UINT8*>(page) + sizeof(PAGE_RECORD);
    for (UINT32 i = 0; i < page->ControlCount; ++i) {
        UINT32 at;
        std::memcpy(&at, offsets + i * sizeof at, sizeof at);
        auto* control = reinterpret_cast<CONTROL_RECORD*>(gSetupData.ControlPool + at);
        const UINT32 index = control->VariableIndex;
        const UINT16 width = control->DefaultWidth;
        if (index == VARIABLE_LANGUAGE || index == VARIABLE_BOOT_ORDER || index == VARIABLE_LEGACY_DEV_ORDER ||
            width == 0 || control->Opcode == 0) {
            continue;
        }
        const UINTN offset = QuestionVariableOffset(*control);
        UINT8* manufacturing = reinterpret_cast<UINT8*>(control) + sizeof(CONTROL_RECORD);
        UINT8* standard = manufacturing + width;
        (void)AccessVariableCache(true, gMfgDefaultsCache, gMfgDefaultsCacheCount, index, offset, width,
                                  manufacturing); // an entry the cache does not hold is left out
        (void)AccessVariableCache(true, gStdDefaultsCache, gStdDefaultsCacheCount, index, offset, width, standard);
        if (index > limit) {
            (void)AccessVariableCache(true, gVariableCache, gVariableCacheCount, index, offset, width, standard);
        }
    }
    return EFI_SUCCESS;
}
