#include "textui/pool.h"

void FreeTextPool(void* buffer)
{
    (void)FreeAndClear(&buffer); // a pointer we allocated; nothing to do on failure
}

void FreeSecret(void* buffer, UINTN size)
{
    if (buffer) {
        WipeMemory(buffer, size);
        FreeTextPool(buffer);
    }
}
