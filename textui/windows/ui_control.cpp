#include "textui/windows/ui_control.h"

#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"

namespace {

constexpr UINT64 TITLE_ROWS = 2;
constexpr UINT64 TITLE_BOX_ROWS = 3;
constexpr UINTN ELLIPSIS_LENGTH = 3;

} // namespace

EFI_STATUS CUiControl::Initialize(const CONTROL_RECORD& control)
{
    if (control.Opcode == 0 || (control.Flags & CONTROL_RECORD_FLAG_VALID) == 0) {
        return EFI_UNSUPPORTED;
    }
    mControl = control;
    return EFI_SUCCESS;
}

void CUiControl::SetCallback(void* owner, UI_CALLBACK callback, UI_NOTIFICATION* cookie)
{
    mOwner = owner;
    mCallback = callback;
    mCookie = cookie;
}

void CUiControl::SetPosition(UINT16 column, UINT16 row)
{
    mColumn = column;
    mRow = row;
}

EFI_STATUS CUiControl::SetDimensions(UINT16 width, UINT16 height)
{
    mWidth = width;
    mHeight = height;
    return EFI_SUCCESS;
}

void CUiControl::SetAttributes(UINT8 foreground, UINT8 background)
{
    if (foreground != 0) {
        mForeground = foreground;
    }
    if (background != 0) {
        mBackground = background;
    }
}

void CUiControl::Notify(UI_NOTIFICATION* notification)
{
    if (mCallback) {
        mCallback(mOwner, this, notification);
    }
}

CONTROL_RECORD MakeWindowControlRecord(EFI_HII_HANDLE handle, const void* opcode)
{
    CONTROL_RECORD record{};
    record.HiiHandle = reinterpret_cast<UINT64>(handle);
    record.ControlType = CONTROL_TYPE_TEXT_WINDOW;
    record.Flags = CONTROL_RECORD_FLAG_VALID;
    record.Opcode = reinterpret_cast<UINT64>(opcode);
    return record;
}

CUiLabel::~CUiLabel()
{
    FreeTextPool(mTitle);
    FreeTextPool(mBodyLines);
}

EFI_STATUS CUiLabel::Initialize(const CONTROL_RECORD& control)
{
    EFI_STATUS status = CUiControl::Initialize(control);
    if (!EFI_ERROR(status)) {
        mInitialised = true;
    }
    return status;
}

void CUiLabel::SetTitle(CHAR16* title)
{
    FreeTextPool(mTitle);
    mTitle = title;
}

void CUiLabel::SetBodyLines(CHAR16* lines)
{
    FreeTextPool(mBodyLines);
    mBodyLines = lines;
}

UINT64 CountBodyLines(const CHAR16* text)
{
    if (!text) {
        return 0;
    }
    UINT64 lines = 1;
    for (UINTN i = 0; text[i]; ++i) {
        if (text[i] == CHAR_LF) {
            ++lines;
        }
    }
    return lines;
}

void CUiLabel::Centre()
{
    mRow = UINT16(gScreenRows > mHeight ? (gScreenRows - mHeight) / 2 : 0);
    mColumn = UINT16(gScreenColumns > mWidth ? (gScreenColumns - mWidth) / 2 : 0);
}

void CUiLabel::DrawTitleLine(const CHAR16* text, UINT64 row) const
{
    if (!text) {
        return;
    }
    CPoolBuffer<CHAR16> cut(DuplicateWideString(text));
    if (!cut) {
        return;
    }
    if (TextColumns(cut.Get()) > mWidth) {
        UINTN keep = CharsFittingWidth(cut.Get(), mWidth);
        keep = keep > 4 ? keep - 4 : 0;
        for (UINTN i = keep >= ELLIPSIS_LENGTH ? keep - ELLIPSIS_LENGTH : 0; i < keep; ++i) {
            cut[i] = u'.';
        }
        cut[keep] = 0;
    }
    CPoolBuffer<CHAR16> spaced(JoinWide(u" ", cut.Get(), u" "));
    DrawStringAligned(0, gScreenColumns, row, ALIGN_CENTRE, spaced.Get(), ATTRIBUTE_KEEP);
}

EFI_STATUS CUiLabel::Draw()
{
    Centre();
    const UINT8 attribute = Attribute();
    if (!mTitleBox) {
        DrawShadowedWindow(mColumn, mRow, mWidth, mHeight, attribute, mFrame, true);
        DrawTitleLine(mTitle, mRow);
        return EFI_SUCCESS;
    }
    const UINT64 t = mTitle ? TITLE_ROWS : 0;
    const UINT64 b = mBodyLines ? CountBodyLines(mBodyLines) + 1 : 0;
    const UINT64 top = mRow >= t ? mRow - t : 0;
    FillScreenRect(mColumn, top, mWidth, t + mHeight + b, attribute);
    if (mTitle) {
        DrawBox(mColumn, top, mWidth, TITLE_BOX_ROWS);
    }
    if (mBodyLines) {
        DrawBox(mColumn, mRow + mHeight - 1, mWidth, b + 1);
    }
    DrawBox(mColumn, top, mWidth, t + mHeight + b);
    if (mTitle) {
        DrawTitleLine(mTitle, mRow - 1);
    }
    if (mBodyLines) {
        CPoolBuffer<CHAR16> lines(DuplicateWideString(mBodyLines));
        CHAR16* line = lines.Get();
        for (UINT64 i = 0; line; ++i) {
            CHAR16* end = line;
            while (*end && *end != CHAR_LF) {
                ++end;
            }
            CHAR16* next = *end ? end + 1 : nullptr;
            if (end > line && end[-1] == CHAR_CR) {
                end[-1] = 0;
            }
            *end = 0;
            DrawTitleLine(line, mRow + mHeight + i);
            line = next;
        }
    }
    return EFI_SUCCESS;
}
