#include "engine/hooks/hooks.h"

const HOOK_ENTRY* FindHookOverrides(HOOK_TABLE table, UINT32 id)
{
    for (const HOOK_ENTRY& entry : table) {
        if (entry.Id == id) {
            return &entry;
        }
    }
    return nullptr;
}

void RunHookIn(HOOK_TABLE table, UINT32 id, HOOK_PLAIN_HANDLER fallback)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, id);
    if (entry == nullptr) {
        if (fallback != nullptr) {
            (void)fallback(); // plain hooks have no result
        }
        return;
    }
    for (HOOK_PLAIN_HANDLER handler : entry->Plain) {
        (void)handler();
    }
}

void RunHookWithArgsIn(HOOK_TABLE table, UINT32 id, HOOK_PAIR_HANDLER fallback, UINTN first, UINTN second)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, id);
    if (entry == nullptr) {
        if (fallback != nullptr) {
            (void)fallback(first, second);
        }
        return;
    }
    for (HOOK_PAIR_HANDLER handler : entry->Pair) {
        (void)handler(first, second);
    }
}

UINT64 RunHookWithObjectIn(HOOK_TABLE table, UINT32 id, HOOK_OBJECT_HANDLER fallback, void* object)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, id);
    if (entry == nullptr) {
        return fallback != nullptr ? fallback(object) : 0;
    }
    UINT64 result = 0;
    for (HOOK_OBJECT_HANDLER handler : entry->Object) {
        result = handler(object);
    }
    return result;
}

UINT8 RunPostPasswordHookIn(HOOK_TABLE table, HOOK_PLAIN_HANDLER fallback)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, HOOK_CHECK_POST_PASSWORD);
    if (entry == nullptr) {
        return fallback != nullptr ? UINT8(fallback() & 0xFF) : 0;
    }
    UINT8 result = 0;
    for (HOOK_PLAIN_HANDLER handler : entry->Plain) {
        result |= UINT8(handler() & 0xFF);
    }
    return result;
}

UINT32 MapKeyToActionIn(HOOK_TABLE table, VENDOR_KEY_RECORD key)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, HOOK_KEY_TO_ACTION);
    if (entry == nullptr) {
        return TranslateKeyToAction(key);
    }
    UINT32 result = ACTION_NONE;
    // Passed by value: every handler gets its own copy of the caller's record.
    for (HOOK_KEY_HANDLER handler : entry->Key) {
        result = handler(key);
    }
    return result;
}

UINT64 GetControlColorsIn(HOOK_TABLE table, UINT8* const colors[HOOK_CONTROL_COLOR_COUNT], HOOK_COLORS_HANDLER fallback)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, HOOK_GET_CONTROL_COLORS);
    if (entry == nullptr) {
        return fallback != nullptr ? fallback(colors) : 0;
    }
    UINT64 result = 0;
    for (HOOK_COLORS_HANDLER handler : entry->Colors) {
        result = handler(colors);
    }
    return result;
}

UINT32 MapMouseToActionIn(HOOK_TABLE table, const POINTER_EVENT_RECORD* event)
{
    const HOOK_ENTRY* entry = FindHookOverrides(table, HOOK_POINTER_TO_ACTION);
    if (entry == nullptr) {
        return TranslatePointerToAction(event);
    }
    UINT32 result = ACTION_NONE;
    for (HOOK_POINTER_HANDLER handler : entry->Pointer) {
        result = handler(event);
    }
    return result;
}

void RunHook(UINT32 id, HOOK_PLAIN_HANDLER fallback)
{
    RunHookIn(gHookTable, id, fallback);
}

void RunHookWithArgs(UINT32 id, HOOK_PAIR_HANDLER fallback, UINTN first, UINTN second)
{
    RunHookWithArgsIn(gHookTable, id, fallback, first, second);
}

UINT64 RunHookWithObject(UINT32 id, HOOK_OBJECT_HANDLER fallback, void* object)
{
    return RunHookWithObjectIn(gHookTable, id, fallback, object);
}

UINT8 RunPostPasswordHook(HOOK_PLAIN_HANDLER fallback)
{
    return RunPostPasswordHookIn(gHookTable, fallback);
}

UINT64 GetControlColors(UINT8* const colors[HOOK_CONTROL_COLOR_COUNT], HOOK_COLORS_HANDLER fallback)
{
    return GetControlColorsIn(gHookTable, colors, fallback);
}

EFI_STATUS EmptyMethod()
{
    return EFI_SUCCESS;
}

EFI_STATUS EmptyPairMethod(UINTN, UINTN)
{
    return EFI_SUCCESS;
}

UINT64 ReturnSuccess(void*)
{
    return EFI_SUCCESS;
}
