#include "textui/screen/screen_buffer.h"

#include "textui/pool.h"

SCREEN_BUFFER* gScreenBuffer = nullptr;
SCREEN_BUFFER* gShadowScreenBuffer = nullptr;
UINT64 gScreenRows = SCREEN_DEFAULT_ROWS;
UINT64 gScreenColumns = SCREEN_DEFAULT_COLUMNS;
UINT64 gDirtyFirstRow = DIRTY_NONE;
UINT64 gDirtyLastRow = DIRTY_NONE;

UINT64 ScreenCells()
{
    UINT64 cells = gScreenRows * gScreenColumns;
    return cells < SCREEN_MAX_CELLS ? cells : SCREEN_MAX_CELLS;
}

EFI_STATUS AllocScreenBuffers()
{
    FreeTextPool(gScreenBuffer);
    FreeTextPool(gShadowScreenBuffer);
    gScreenBuffer = AllocateArray<SCREEN_BUFFER>(1);
    gShadowScreenBuffer = AllocateArray<SCREEN_BUFFER>(1);
    if (!gScreenBuffer || !gShadowScreenBuffer) {
        FreeTextPool(gScreenBuffer);
        FreeTextPool(gShadowScreenBuffer);
        gScreenBuffer = nullptr;
        gShadowScreenBuffer = nullptr;
        return EFI_OUT_OF_RESOURCES;
    }
    ClearScreenBuffer(ATTRIBUTE_DEFAULT);
    return EFI_SUCCESS;
}

void ClearScreenBuffer(UINT8 /*attribute*/)
{
    if (!gScreenBuffer) {
        return;
    }
    gScreenBuffer->Signature = SCREEN_SIGNATURE_LIVE;
    for (UINTN i = 0; i < SCREEN_MAX_CELLS; ++i) {
        gScreenBuffer->Attribute[i] = ATTRIBUTE_DEFAULT;
        gScreenBuffer->Character[i] = u' ';
    }
}

void ClearScreen(UINT8 attribute)
{
    ClearScreenBuffer(attribute);
    if (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut) {
        (void)out->EnableCursor(out, FALSE); // cosmetic; the screen is rewritten on the next flush
        (void)out->SetAttribute(out, ATTRIBUTE_DEFAULT);
        (void)out->ClearScreen(out);
    }
    MarkRowsDirty(0, gScreenRows - 1);
}

void MarkRowsDirty(UINT64 first, UINT64 last)
{
    if (first > last) {
        UINT64 t = first;
        first = last;
        last = t;
    }
    if (gDirtyFirstRow == DIRTY_NONE || first < gDirtyFirstRow) {
        gDirtyFirstRow = first;
    }
    if (gDirtyLastRow == DIRTY_NONE || last > gDirtyLastRow) {
        gDirtyLastRow = last;
    }
}

SAVED_SCREEN* SaveScreenBuffer()
{
    if (!gScreenBuffer) {
        return nullptr;
    }
    SAVED_SCREEN* saved = AllocateArray<SAVED_SCREEN>(1);
    if (saved) {
        *saved = *gScreenBuffer;
        saved->Signature = SCREEN_SIGNATURE_SAVED;
    }
    return saved;
}

void RestoreScreenBuffer(SAVED_SCREEN* saved)
{
    if (!saved || saved->Signature != SCREEN_SIGNATURE_SAVED || !gScreenBuffer || !gShadowScreenBuffer) {
        return;
    }
    // The zeroed shadow makes every row differ, so the whole screen is written again.
    gBS->SetMem(gShadowScreenBuffer, sizeof(SCREEN_BUFFER), 0);
    *gScreenBuffer = *saved;
    gScreenBuffer->Signature = SCREEN_SIGNATURE_LIVE;
    MarkRowsDirty(0, gScreenRows - 1);
    FlushScreenBuffer();
    FreeTextPool(saved);
}
