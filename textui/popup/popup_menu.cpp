#include "textui/popup/popup_menu.h"

#include "engine/hooks/hooks.h"
#include "engine/input/input_actions.h"
#include "engine/strings/hii_strings.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"
#include "textui/upcalls.h"
#include "textui/windows/action_reader.h"
#include "textui/windows/ui_control.h"

#include <cstring>
#include <new>

namespace {

constexpr EFI_STRING_ID NO_STRING = 0xFFFF;
constexpr UINT64 MENU_SIDE_MARGIN = 6;
constexpr UINT64 MENU_TITLE_MARGIN = 9;
constexpr UINT64 MENU_FRAME_ROWS = 2;
constexpr UINT64 MENU_ROWS_KEPT_FREE = 10;
constexpr UINT64 MENU_SCROLL_THRESHOLD = 12;
constexpr UINTN COLOR_MENU_FOREGROUND = 13;
constexpr UINTN COLOR_MENU_BACKGROUND = 14;
constexpr UINT8 DISABLED_FOREGROUND = EFI_LIGHTGRAY;

bool HasHotKey(const MENU_ITEM& item)
{
    return item.HotKeyScanCode != 0 || item.HotKeyChar != 0;
}

bool KeyMatches(const MENU_ITEM& item, const VENDOR_KEY_RECORD& key)
{
    return HasHotKey(item) && item.HotKeyScanCode == key.Key.Key.ScanCode &&
           item.HotKeyChar == key.Key.Key.UnicodeChar &&
           KeyStatesMatch(key.Key.KeyState.KeyShiftState, item.HotKeyShiftState);
}

bool SameItem(const MENU_ITEM& a, const MENU_ITEM& b)
{
    return a.TextId == b.TextId && a.Kind == b.Kind && a.Callback == b.Callback &&
           a.HotKeyScanCode == b.HotKeyScanCode && a.HotKeyChar == b.HotKeyChar &&
           a.HotKeyShiftState == b.HotKeyShiftState;
}

class CPopupMenu : public CUiLabel {
public:
    CPopupMenu(EFI_HII_HANDLE handle, MENU_ITEM* items, UINT16 count) : mStrings(handle), mItems(items), mCount(count)
    {
    }
    ~CPopupMenu() override
    {
        FreeTextPool(mOrder);
        FreeTextPool(mCopy);
        if (mSaved) {
            RestoreScreenBuffer(mSaved);
        }
    }

    EFI_STATUS Layout(EFI_STRING_ID titleId, EFI_STRING_ID helpId);
    // False when nothing can be selected.
    bool SelectInitial(UINT16 callerIndex);
    EFI_STATUS Draw() override;
    EFI_STATUS HandleAction(CActionReader& reader) override;

    UINT16 SelectedCallerIndex() const { return mOrder[mSelection]; }
    bool Done() const { return mDone; }
    bool EndedByItem() const { return mEndedByItem; }
    void Refresh();
    void ReadTitleAgain();

    // The callback of the hot key or Enter; NULL index for Esc.
    void Choose(UINT16* displayIndex);
    UINT16 mReported = 0; // caller index of the last item chosen or highlighted

private:
    EFI_STATUS BuildOrder();
    void MeasureWidth();
    UINT16 Listed() const { return UINT16(mCount - mHidden); }
    bool Selectable(UINT16 displayIndex) const
    {
        const MENU_ITEM& item = mItems[mOrder[displayIndex]];
        return item.Kind == MENU_ITEM_NORMAL && item.TextId != MENU_SEPARATOR_ID;
    }
    void Move(bool down);
    void DrawItem(UINT16 displayIndex, UINT64 row, UINT64 textRoom);
    void DrawScrollBar();

    EFI_HII_HANDLE mStrings;
    MENU_ITEM* mItems;
    UINT16 mCount;
    UINT16* mOrder = nullptr;   // display order: caller indexes, listed items first
    MENU_ITEM* mCopy = nullptr; // the items as they were laid out
    UINT16 mHidden = 0;
    UINT16 mSelection = 0;
    UINT16 mFirstVisible = 0;
    UINT16 mLastVisible = 0;
    UINT16 mContentWidth = 0;
    EFI_STRING_ID mTitleId = NO_STRING;
    EFI_STRING_ID mHelpId = NO_STRING;
    bool mScrollBar = false;
    bool mDone = false;
    bool mEndedByItem = false;
    SAVED_SCREEN* mSaved = nullptr;
};

EFI_STATUS CPopupMenu::BuildOrder()
{
    FreeTextPool(mOrder);
    FreeTextPool(mCopy);
    mOrder = AllocateArray<UINT16>(mCount);
    mCopy = AllocateArray<MENU_ITEM>(mCount);
    if (!mOrder || !mCopy) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT16 n = 0;
    for (UINT16 i = 0; i < mCount; ++i) {
        if (mItems[i].TextId == MENU_HIDDEN_ITEM_ID) {
            mItems[i].Kind = MENU_ITEM_HIDDEN_KEY;
        }
        if (mItems[i].Kind != MENU_ITEM_HIDDEN_KEY && mItems[i].Kind != MENU_ITEM_EXIT_KEY) {
            mOrder[n++] = i;
        }
    }
    mHidden = UINT16(mCount - n);
    for (UINT16 i = 0; i < mCount; ++i) {
        if (mItems[i].Kind == MENU_ITEM_HIDDEN_KEY || mItems[i].Kind == MENU_ITEM_EXIT_KEY) {
            mOrder[n++] = i;
        }
    }
    std::memcpy(mCopy, mItems, sizeof(MENU_ITEM) * mCount);
    return EFI_SUCCESS;
}

void CPopupMenu::MeasureWidth()
{
    UINT64 width = 0;
    for (UINT16 d = 0; d < Listed(); ++d) {
        CPoolBuffer<CHAR16> text(GetHiiString(mStrings, mItems[mOrder[d]].TextId, nullptr));
        UINT64 w = TextColumns(text.Get());
        width = w > width ? w : width;
    }
    const UINT64 room = gScreenColumns > MENU_SIDE_MARGIN ? gScreenColumns - MENU_SIDE_MARGIN : 1;
    width = width > room ? room : width;
    if (mTitle) {
        width = TextColumns(mTitle) + 7 > width ? TextColumns(mTitle) + 7 : width;
    }
    if (mBodyLines) {
        UINT64 widest = 0;
        CPoolBuffer<CHAR16> copy(DuplicateWideString(mBodyLines));
        for (CHAR16* line = copy.Get(); line;) {
            CHAR16* end = line;
            while (*end && *end != CHAR_LF) {
                ++end;
            }
            CHAR16* next = *end ? end + 1 : nullptr;
            *end = 0;
            UINT64 w = TextColumns(line);
            widest = w > widest ? w : widest;
            line = next;
        }
        width = widest + 4 > width ? widest + 4 : width;
    }
    mContentWidth = UINT16(width);
    mWidth = UINT16(width + 4);
    mHeight = UINT16(Listed() + MENU_FRAME_ROWS);
    mFirstVisible = 0;
    const UINT64 maxHeight = gScreenRows > MENU_ROWS_KEPT_FREE + 3 ? gScreenRows - MENU_ROWS_KEPT_FREE : 3;
    mScrollBar = Listed() > (gScreenRows > MENU_SCROLL_THRESHOLD ? gScreenRows - MENU_SCROLL_THRESHOLD : 1);
    if (mHeight > maxHeight) {
        mHeight = UINT16(maxHeight);
        mWidth = UINT16(mWidth + 1);
    }
    mLastVisible = UINT16(mHeight - 3);
    if (UINT64(mWidth) + 2 > gScreenColumns) {
        mWidth = UINT16(gScreenColumns - 2);
    }
}

void CPopupMenu::ReadTitleAgain()
{
    if (mTitleId == NO_STRING || mTitleId == 0) {
        SetTitle(nullptr);
        return;
    }
    CHAR16* title = GetHiiString(mStrings, mTitleId, nullptr);
    const UINT64 room = gScreenColumns > MENU_TITLE_MARGIN ? gScreenColumns - MENU_TITLE_MARGIN : 1;
    if (title && TextColumns(title) + 3 > room) {
        title[CharsFittingWidth(title, room)] = 0;
    }
    SetTitle(title);
}

EFI_STATUS CPopupMenu::Layout(EFI_STRING_ID titleId, EFI_STRING_ID helpId)
{
    mTitleId = titleId;
    mHelpId = helpId;
    EFI_STATUS status = BuildOrder();
    if (EFI_ERROR(status)) {
        return status;
    }
    mTitleBox = true;
    mFrame = true;
    ReadTitleAgain();
    if (helpId != 0 && helpId != NO_STRING) {
        SetBodyLines(GetHiiString(mStrings, helpId, nullptr));
    }
    MeasureWidth();
    UINT8 colors[HOOK_CONTROL_COLOR_COUNT] = {};
    UINT8* pointers[HOOK_CONTROL_COLOR_COUNT];
    for (UINTN i = 0; i < HOOK_CONTROL_COLOR_COUNT; ++i) {
        pointers[i] = &colors[i];
    }
    (void)GetControlColors(pointers, GetDefaultControlColors);
    const UINT8 both = UINT8(colors[COLOR_MENU_FOREGROUND] | colors[COLOR_MENU_BACKGROUND]);
    mForeground = both & 0x0F;
    mBackground = both & 0xF0;
    if (!mSaved) {
        mSaved = SaveScreenBuffer();
    }
    return EFI_SUCCESS;
}

bool CPopupMenu::SelectInitial(UINT16 callerIndex)
{
    for (UINT16 d = 0; d < Listed(); ++d) {
        if (mOrder[d] == callerIndex && Selectable(d)) {
            mSelection = d;
            return true;
        }
    }
    for (UINT16 d = 0; d < Listed(); ++d) {
        if (Selectable(d)) {
            mSelection = d;
            return true;
        }
    }
    return false;
}

void CPopupMenu::Move(bool down)
{
    const UINT16 listed = Listed();
    // At most one pass over the list: a menu whose items are all disabled keeps its highlight.
    UINT16 at = mSelection;
    for (UINT16 step = 0; step < listed; ++step) {
        at = down ? UINT16((at + 1) % listed) : UINT16((at + listed - 1) % listed);
        if (Selectable(at)) {
            mSelection = at;
            return;
        }
    }
}

void CPopupMenu::Choose(UINT16* displayIndex)
{
    if (!displayIndex) {
        return;
    }
    const UINT16 callerIndex = mOrder[*displayIndex];
    mReported = callerIndex;
    const MENU_ITEM item = mItems[callerIndex];
    if (item.Callback) {
        UINT16 index = callerIndex;
        item.Callback(item.UserData, this, &index);
        Refresh();
        return;
    }
    mDone = true;
    mEndedByItem = true;
}

void CPopupMenu::Refresh()
{
    bool same = true;
    for (UINT16 i = 0; i < mCount && same; ++i) {
        same = SameItem(mItems[i], mCopy[i]);
    }
    if (same) {
        return;
    }
    const UINT16 oldSelection = mSelection;
    if (mSaved && gScreenBuffer) {
        *gScreenBuffer = *mSaved;
        gScreenBuffer->Signature = SCREEN_SIGNATURE_LIVE;
        MarkRowsDirty(0, gScreenRows - 1);
    }
    if (EFI_ERROR(BuildOrder())) {
        mDone = true;
        return;
    }
    MeasureWidth();
    mSelection = oldSelection < Listed() ? oldSelection : 0;
    const MENU_ITEM& item = mItems[mOrder[mSelection]];
    if (item.Kind == MENU_ITEM_DISABLED || item.TextId == MENU_SEPARATOR_ID) {
        Move(true);
    }
}

EFI_STATUS CPopupMenu::HandleAction(CActionReader& reader)
{
    if (!reader.HasKey()) {
        return EFI_UNSUPPORTED;
    }
    const VENDOR_KEY_RECORD key = reader.Pending().Key;
    switch (reader.Action()) {
    case ACTION_UP:
        Move(false);
        break;
    case ACTION_DOWN:
        Move(true);
        break;
    case ACTION_ENTER:
        Choose(&mSelection);
        break;
    case ACTION_ESC:
        Choose(nullptr);
        break;
    default:
        for (UINT16 pass = 0; pass < mCount; ++pass) {
            UINT16 d = UINT16((mSelection + pass) % mCount);
            const MENU_ITEM& item = mItems[mOrder[d]];
            if (item.Kind == MENU_ITEM_DISABLED || item.Kind == MENU_ITEM_EXIT_KEY || !KeyMatches(item, key)) {
                continue;
            }
            if (item.Kind == MENU_ITEM_HIDDEN_KEY) {
                Choose(&d);
            } else {
                mSelection = d;
                Choose(&mSelection);
            }
            break;
        }
        break;
    }
    return EFI_SUCCESS;
}

void CPopupMenu::DrawItem(UINT16 d, UINT64 row, UINT64 textRoom)
{
    const MENU_ITEM& item = mItems[mOrder[d]];
    if (item.TextId == MENU_SEPARATOR_ID) {
        if (mFrame) {
            const UINT64 right = mScrollBar ? mColumn + mWidth - 2 : mColumn + mWidth - 1;
            PutCell(mColumn, row, BOX_VERTICAL_RIGHT, ATTRIBUTE_KEEP);
            for (UINT64 c = mColumn + 1; c < right; ++c) {
                PutCell(c, row, BOX_HORIZONTAL, ATTRIBUTE_KEEP);
            }
            if (!mScrollBar) {
                PutCell(right, row, BOX_VERTICAL_LEFT, ATTRIBUTE_KEEP);
            }
        }
        return;
    }
    const bool disabled = item.Kind == MENU_ITEM_DISABLED;
    UINT8 attribute = disabled ? UINT8(mBackground | DISABLED_FOREGROUND) : Attribute();
    if (d == mSelection) {
        attribute = disabled ? UINT8(mBackground | DISABLED_FOREGROUND) : ATTRIBUTE_HIGHLIGHT;
    }
    CPoolBuffer<CHAR16> text(GetHiiString(mStrings, item.TextId, nullptr));
    if (!text) {
        return;
    }
    text[CharsFittingWidth(text.Get(), textRoom)] = 0;
    DrawString(mColumn + 2, row, text.Get(), attribute);
}

void CPopupMenu::DrawScrollBar()
{
    const UINT16 listed = Listed();
    const UINT16 span = UINT16(mHeight - 3);
    if (mSelection < mFirstVisible) {
        mFirstVisible = mSelection;
        mLastVisible = UINT16(mSelection + span);
    } else if (mSelection > mLastVisible) {
        mLastVisible = mSelection;
        mFirstVisible = UINT16(mSelection - span);
    }
    if (mLastVisible >= listed) {
        mLastVisible = UINT16(listed - 1);
    }
    const UINT64 column = mColumn + mWidth - 2;
    const UINT8 attribute = Attribute();
    PutCell(column, mRow + 1, TRIANGLE_UP, attribute);
    PutCell(column, mRow + mHeight - 2, TRIANGLE_DOWN, attribute);
    const UINT64 track = UINT64(mHeight) - 2;
    const UINT64 thumbTop = mRow + 2 + track * mFirstVisible / listed;
    const UINT64 thumbEnd = mRow + 2 + track * mLastVisible / listed;
    for (UINT64 r = mRow + 2; r + 2 < UINT64(mRow) + mHeight; ++r) {
        PutCell(column, r, r >= thumbTop && r < thumbEnd ? BLOCK_FULL : SHADE_LIGHT, attribute);
    }
}

EFI_STATUS CPopupMenu::Draw()
{
    (void)CUiLabel::Draw();
    UINT64 textRoom = mWidth > 4 ? mWidth - 4 : 0;
    if (mScrollBar) {
        DrawScrollBar();
        textRoom = mWidth > 5 ? mWidth - 5 : 0;
    }
    for (UINT16 d = mFirstVisible; d <= mLastVisible && d < Listed(); ++d) {
        DrawItem(d, mRow + 1 + (d - mFirstVisible), textRoom);
    }
    MarkRowsDirty(mRow >= 2 ? mRow - 2 : 0, mRow + mHeight + 3);
    return EFI_SUCCESS;
}

bool IsExitKey(const MENU_ITEM* items, UINT16 count, const VENDOR_KEY_RECORD& key)
{
    for (UINT16 i = 0; i < count; ++i) {
        if (items[i].Kind == MENU_ITEM_EXIT_KEY && KeyMatches(items[i], key)) {
            return true;
        }
    }
    return false;
}

bool HasExitKeys(const MENU_ITEM* items, UINT16 count)
{
    for (UINT16 i = 0; i < count; ++i) {
        if (items[i].Kind == MENU_ITEM_EXIT_KEY) {
            return true;
        }
    }
    return false;
}

EFI_STATUS RunMenu(CPopupMenu& menu, CActionReader& reader, MENU_ITEM* items, UINT16 count, UINT16* selection)
{
    while (!menu.Done()) {
        reader.ClearAction();
        (void)menu.Draw();
        FlushScreenBuffer();
        const EFI_STATUS read = reader.ReadAction();
        if (read == EFI_NOT_FOUND) {
            return EFI_NOT_FOUND; // no key input: nothing could ever choose
        }
        if (EFI_ERROR(read)) {
            continue;
        }
        *selection = menu.SelectedCallerIndex();
        const UINT32 action = reader.Action();
        const VENDOR_KEY_RECORD key = reader.Pending().Key;
        const bool isKey = reader.HasKey();
        (void)menu.HandleAction(reader);
        *selection = menu.Done() ? menu.mReported : menu.SelectedCallerIndex();
        if (!isKey) {
            continue;
        }
        if (IsExitKey(items, count, key)) {
            return EFI_ABORTED;
        }
        if (action == ACTION_ENTER) {
            menu.ReadTitleAgain();
            menu.Refresh();
        } else if (action == ACTION_ESC && !HasExitKeys(items, count)) {
            return EFI_ABORTED;
        }
    }
    return menu.EndedByItem() ? EFI_SUCCESS : EFI_ABORTED;
}

} // namespace

EFI_STATUS EFIAPI ShowTextPopupMenu(EFI_HII_HANDLE handle, EFI_STRING_ID titleId, EFI_STRING_ID helpId,
                                    MENU_ITEM* items, UINT16 itemCount, UINT16* selection)
{
    if (!items || !selection || itemCount == 0) {
        return EFI_INVALID_PARAMETER;
    }
    CActionReader reader;
    EFI_STATUS status = reader.Start();
    if (EFI_ERROR(status)) {
        return status;
    }
    EFI_STATUS result;
    {
        CPopupMenu menu(handle ? handle : ENGINE_PACKAGE_LIST, items, itemCount);
        status = menu.Layout(titleId, helpId);
        if (EFI_ERROR(status)) {
            return status;
        }
        if (!menu.SelectInitial(*selection)) {
            return EFI_UNSUPPORTED;
        }
        CActionReader* previous = gActiveActionReader;
        gActiveActionReader = &reader;
        result = RunMenu(menu, reader, items, itemCount, selection);
        gActiveActionReader = previous;
    }
    MarkRowsDirty(0, gScreenRows - 1);
    FlushScreenBuffer();
    return result;
}
