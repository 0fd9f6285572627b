#include "textui/password/password_data.h"

#include "engine/hooks/hooks.h"
#include "engine/setup_data/setup_data.h"
#include "engine/variables/variable_cache.h"
#include "textui/pool.h"

namespace {

bool BlockIsEmpty(const UINT8* block)
{
    for (UINTN i = 0; i < PASSWORD_BLOCK_SIZE; ++i) {
        if (block[i] != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

void ReadPasswordVariable(void** buffer, UINTN* size)
{
    *buffer = nullptr;
    *size = 0;
    if (GetVariableCount() > VARIABLE_ENGINE_SETTINGS) {
        UINTN cached = 0;
        void* copy = CopyWorkingCacheEntry(VARIABLE_ENGINE_SETTINGS, &cached);
        if (copy && cached == sizeof(PASSWORD_DATA)) {
            *buffer = copy;
            *size = cached;
            return;
        }
        FreeSecret(copy, cached);
    }
    *buffer = GetVariableByIndex(VARIABLE_ENGINE_SETTINGS, size);
}

UINT32 GetPasswordInstalledState()
{
    void* buffer = nullptr;
    UINTN size = 0;
    ReadPasswordVariable(&buffer, &size);
    UINT32 state = 0;
    if (buffer && size == sizeof(PASSWORD_DATA)) {
        const auto* data = static_cast<const PASSWORD_DATA*>(buffer);
        state |= BlockIsEmpty(data->UserBlock) ? 0 : PASSWORD_INSTALLED_USER;
        state |= BlockIsEmpty(data->AdminBlock) ? 0 : PASSWORD_INSTALLED_ADMIN;
    }
    FreeSecret(buffer, size);
    return state;
}

CHAR16* EncodePasswordCopy(CHAR16* text, UINTN size)
{
    if (!text || text[0] == 0) {
        return text;
    }
    auto* copy = static_cast<UINT8*>(AllocZeroedPool(size));
    if (!copy) {
        return nullptr;
    }
    const auto* source = reinterpret_cast<const UINT8*>(text);
    // The text ends at its terminator; the rest of the copy stays zero.
    UINTN bytes = 0;
    for (UINTN i = 0; i + 1 < size && text[i / 2] != 0; i += 2) {
        bytes = i + 2;
    }
    for (UINTN i = 0; i < bytes; ++i) {
        copy[i] = source[i];
    }
    RunHookWithArgs(HOOK_ENCODE_PASSWORD, EncodePasswordHandler, reinterpret_cast<UINTN>(copy), size);
    return reinterpret_cast<CHAR16*>(copy);
}
