#include "textui/boxes/message_box.h"

#include "engine/hooks/hooks.h"
#include "engine/input/input_actions.h"
#include "engine/strings/hii_strings.h"
#include "post/post_state.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"
#include "textui/screen/screen_draw.h"
#include "textui/screen/text_measure.h"
#include "textui/screen/timers.h"
#include "textui/upcalls.h"
#include "textui/windows/action_reader.h"
#include "textui/windows/ui_control.h"

#include <new>

namespace {

constexpr UINT16 BOX_MAX_WIDTH = 45;
constexpr UINT16 BOX_TEXT_MARGIN = 4;
constexpr UINT16 BOX_LEGEND_MARGIN = 8;
constexpr UINT16 BOX_FRAME_ROWS = 4;
constexpr UINT16 BOX_BUTTON_ROWS = 2;
constexpr UINT64 BUTTON_MAX_COLUMNS = 10;
constexpr UINT8 PROGRESS_BAR_COLOUR = EFI_CYAN;
constexpr UINT64 PERCENT_FULL = 100;
constexpr UINT64 INFO_BOX_TICKS_PER_SECOND = 10000000;

constexpr EFI_STRING_ID STRING_OK = 56;
constexpr EFI_STRING_ID STRING_CANCEL = 57;
constexpr EFI_STRING_ID STRING_YES = 58;
constexpr EFI_STRING_ID STRING_NO = 59;
constexpr EFI_STRING_ID STRING_PROGRESS_TITLE = 118;
constexpr EFI_STRING_ID STRING_PROGRESS_TEXT = 119;

UINT8 StyleAttribute(UINT32 style)
{
    switch (style & 0xFF) {
    case 1:
        return 0x71;
    case 3:
        return 0x2F;
    case 4:
    case 5:
        return 0x4F;
    case 6:
    case 7:
        return 0x7F;
    default:
        return 0x1F;
    }
}

UINT64 WidestLine(const CHAR16* text)
{
    UINT64 widest = 0;
    CPoolBuffer<CHAR16> copy(DuplicateWideString(text));
    for (CHAR16* line = copy.Get(); line && *line;) {
        CHAR16* end = line;
        while (*end && *end != CHAR_CR && *end != CHAR_LF) {
            ++end;
        }
        CHAR16 saved = *end;
        *end = 0;
        UINT64 w = TextColumns(line);
        widest = w > widest ? w : widest;
        *end = saved;
        line = end;
        while (*line == CHAR_CR || *line == CHAR_LF) {
            ++line;
        }
    }
    return widest;
}

// The box's wrapped text, drawn line by line in its own area.
class CMemo : public CUiControl {
public:
    ~CMemo() override { FreeTextPool(mText); }
    void SetText(CHAR16* text)
    {
        FreeTextPool(mText);
        mText = text;
    }
    UINT16 LineCount() const
    {
        UINT64 lines = 0;
        FreeTextPool(WrapText(mText, mWidth, &lines));
        return UINT16(lines);
    }
    void SetAlignment(UINT8 alignment) { mAlignment = alignment <= ALIGN_RIGHT ? alignment : UINT8(ALIGN_CENTRE); }
    EFI_STATUS Draw() override
    {
        if (!mText || mText[0] == 0) {
            return EFI_OUT_OF_RESOURCES;
        }
        UINT64 lines = 0;
        CPoolBuffer<CHAR16> wrapped(WrapText(mText, mWidth, &lines));
        if (!wrapped) {
            return EFI_OUT_OF_RESOURCES;
        }
        FillScreenRect(mColumn, mRow, mWidth, mHeight, Attribute());
        CHAR16* line = wrapped.Get();
        for (UINT16 i = 0; i < mHeight && line && *line; ++i) {
            CHAR16* end = line;
            while (*end && *end != CHAR_LF) {
                ++end;
            }
            CHAR16* next = *end ? end + 1 : nullptr;
            *end = 0;
            DrawStringAligned(mColumn, mColumn + mWidth, mRow + i, mAlignment, line, Attribute());
            line = next;
        }
        MarkRowsDirty(mRow, mRow + mHeight);
        return EFI_SUCCESS;
    }

private:
    CHAR16* mText = nullptr;
    UINT8 mAlignment = ALIGN_CENTRE;
};

class CMessageBox : public CUiLabel {
public:
    ~CMessageBox() override
    {
        if (mSaved) {
            RestoreScreenBuffer(mSaved);
        }
        FreeTextPool(mLegend);
    }

    EFI_STATUS InitializeBox(const MESSAGE_RECORD* record, UINT32 style);
    void SetType(UINT8 type);
    EFI_STATUS Draw() override;
    EFI_STATUS HandleAction(CActionReader& reader) override;

    void SetLegend(const CHAR16* legend) { mLegend = DuplicateWideString(legend); }
    void SetOptions(const EFI_STRING_ID* ids, UINT16 count)
    {
        for (UINT16 i = 0; i < count && i < MESSAGE_BOX_MAX_OPTIONS; ++i) {
            mOptions[i] = ids[i];
        }
        mOptionCount = count;
    }
    void SetPercent(UINT64 percent) { mPercent = percent; }
    void SetText(CHAR16* text) { mMemo.SetText(text); }
    UINT8 Kind() const { return mType & MESSAGE_BOX_KIND_MASK; }
    UINT8 Type() const { return mType; }
    UI_NOTIFICATION& Notification() { return mNotification; }

private:
    void DrawButtons();
    void DrawButton(EFI_STRING_ID id, UINT64 column, bool highlighted, UINT64 room);
    void DrawProgress(UINT64 barRow);
    void DrawLegend(UINT64 row);
    void Choose(UINT8 value);

    CMemo mMemo;
    SAVED_SCREEN* mSaved = nullptr;
    CHAR16* mLegend = nullptr;
    UINT8 mType = MESSAGE_BOX_OK;
    UINT8 mSelection = 0;
    UINT32 mStyle = 0;
    EFI_STRING_ID mOptions[MESSAGE_BOX_MAX_OPTIONS] = {};
    UINT16 mOptionCount = 0;
    UINT64 mPercent = 0;
    UI_NOTIFICATION mNotification{NOTIFY_SELECTION_MADE, 16};
};

EFI_STATUS CMessageBox::InitializeBox(const MESSAGE_RECORD* record, UINT32 style)
{
    EFI_STATUS status = Initialize(MakeWindowControlRecord(ENGINE_PACKAGE_LIST, record));
    if (EFI_ERROR(status)) {
        return status;
    }
    mStyle = style;
    const UINT8 attribute = StyleAttribute(style);
    mForeground = attribute & 0x0F;
    mBackground = attribute & 0xF0;
    mFrame = true;
    if (record->TitleId != 0) {
        CHAR16* title = GetHiiString(ENGINE_PACKAGE_LIST, record->TitleId, nullptr);
        SetTitle(title ? title : DuplicateWideString(u" "));
    }
    CHAR16* text = GetHiiString(ENGINE_PACKAGE_LIST, record->TextId, nullptr);
    UINT64 width = WidestLine(text);
    UINT64 titleColumns = TextColumns(mTitle);
    width = (titleColumns > width ? titleColumns : width) + BOX_TEXT_MARGIN;
    UINT64 legendColumns = TextColumns(mLegend);
    if (legendColumns > width) {
        width = legendColumns + BOX_LEGEND_MARGIN;
    }
    width = width > BOX_MAX_WIDTH ? BOX_MAX_WIDTH : width;
    if (gPostState == POST_STATE_SETUP_RUNNING) {
        mSaved = SaveScreenBuffer();
    } else if (gPostState == POST_STATE_BOOTING) {
        ClearGraphicsScreen();
        ClearScreen(ATTRIBUTE_DEFAULT);
    }
    mMemo.SetText(text);
    mMemo.SetDimensions(UINT16(width - 2), 0);
    // A long text is cut at the screen: the window must stay on it to be centred.
    UINT64 maxHeight =
        gScreenRows > BOX_FRAME_ROWS + BOX_BUTTON_ROWS + 2 ? gScreenRows - BOX_BUTTON_ROWS - 2 : BOX_FRAME_ROWS;
    UINT64 height = mMemo.LineCount() + BOX_FRAME_ROWS;
    height = height > maxHeight ? maxHeight : height;
    SetDimensions(UINT16(width), UINT16(height));
    mMemo.SetAttributes(mForeground, mBackground);
    mMemo.SetDimensions(UINT16(width - 2), UINT16(height - 3));
    mMemo.SetAlignment(ALIGN_CENTRE);
    return EFI_SUCCESS;
}

void CMessageBox::SetType(UINT8 type)
{
    mType = type;
    if ((type & MESSAGE_BOX_KIND_MASK) != MESSAGE_BOX_TEXT_ONLY) {
        mHeight = UINT16(mHeight + BOX_BUTTON_ROWS);
    }
}

void CMessageBox::DrawButton(EFI_STRING_ID id, UINT64 column, bool highlighted, UINT64 room)
{
    CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, id, nullptr));
    if (!text) {
        return;
    }
    UINT64 limit = room < BUTTON_MAX_COLUMNS ? room : BUTTON_MAX_COLUMNS;
    text[CharsFittingWidth(text.Get(), limit)] = 0;
    DrawString(column, mRow + mHeight - 2, text.Get(), highlighted ? ATTRIBUTE_HIGHLIGHT : Attribute());
}

void CMessageBox::DrawProgress(UINT64 barRow)
{
    const UINT64 percent = mPercent > PERCENT_FULL ? PERCENT_FULL : mPercent;
    CHAR16 label[5] = {};
    UINTN length = 0;
    if (percent >= 100) {
        label[length++] = u'0' + CHAR16(percent / 100);
    }
    if (percent >= 10) {
        label[length++] = u'0' + CHAR16(percent / 10 % 10);
    }
    label[length++] = u'0' + CHAR16(percent % 10);
    label[length++] = u'%';
    DrawString(mColumn + mWidth / 2 - length / 2, mRow + mHeight - 3, label, ATTRIBUTE_KEEP);
    // A bar of n cells, n the largest width up to width - 2 that divides 100, 99 or 98.
    UINT64 n = mWidth > 2 ? mWidth - 2 : 1;
    while (n > 1 && PERCENT_FULL % n != 0 && (PERCENT_FULL - 1) % n != 0 && (PERCENT_FULL - 2) % n != 0) {
        --n;
    }
    const UINT64 step = PERCENT_FULL / n;
    const UINT64 end = mColumn + mWidth - 2;
    const UINT8 attribute = UINT8(mBackground | PROGRESS_BAR_COLOUR);
    UINT64 next = mColumn + 1;
    for (UINT64 k = 0; k < percent; ++k) {
        if (k % step == 0 && next < end) {
            PutCell(next++, barRow, BLOCK_FULL, attribute);
        }
    }
    if (percent == PERCENT_FULL) {
        while (next < end) {
            PutCell(next++, barRow, BLOCK_FULL, attribute);
        }
    }
}

void CMessageBox::DrawButtons()
{
    const UINT8 kind = Kind();
    if (kind == MESSAGE_BOX_TEXT_ONLY) {
        return;
    }
    const UINT64 separator = mRow + mHeight - 3;
    PutCell(mColumn, separator, BOX_VERTICAL_RIGHT, ATTRIBUTE_KEEP);
    for (UINT64 c = mColumn + 1; c + 1 < UINT64(mColumn) + mWidth; ++c) {
        PutCell(c, separator, BOX_HORIZONTAL, ATTRIBUTE_KEEP);
    }
    PutCell(mColumn + mWidth - 1, separator, BOX_VERTICAL_LEFT, ATTRIBUTE_KEEP);
    const UINT64 third = mWidth / 3;
    switch (kind) {
    case MESSAGE_BOX_OK_CANCEL:
    case MESSAGE_BOX_YES_NO:
        DrawButton(kind == MESSAGE_BOX_YES_NO ? STRING_YES : STRING_OK, mColumn + third - 2, mSelection == 0,
                   BUTTON_MAX_COLUMNS);
        DrawButton(kind == MESSAGE_BOX_YES_NO ? STRING_NO : STRING_CANCEL, mColumn + 2 * third - 2, mSelection == 1,
                   BUTTON_MAX_COLUMNS);
        break;
    case MESSAGE_BOX_OPTIONS: {
        const UINT64 slot = mOptionCount ? mWidth / mOptionCount : mWidth;
        for (UINT16 j = 0; j < mOptionCount; ++j) {
            CPoolBuffer<CHAR16> text(GetHiiString(ENGINE_PACKAGE_LIST, mOptions[j], nullptr));
            if (!text) {
                break;
            }
            UINT64 columns = TextColumns(text.Get());
            columns = columns > slot ? slot : columns;
            DrawButton(mOptions[j], mColumn + slot * j + (slot - columns) / 2, mSelection == j, slot);
        }
        break;
    }
    case MESSAGE_BOX_PROGRESS:
        DrawProgress(mRow + mHeight - 2);
        DrawLegend(mRow + mHeight - 1);
        break;
    default:
        DrawButton(STRING_OK, mColumn + mWidth / 2, true, BUTTON_MAX_COLUMNS);
        break;
    }
    MarkRowsDirty(separator, mRow + mHeight);
}

void CMessageBox::DrawLegend(UINT64 row)
{
    if (!mLegend) {
        return;
    }
    CPoolBuffer<CHAR16> legend(DuplicateWideString(mLegend));
    if (!legend) {
        return;
    }
    if (mWidth > 5 && TextColumns(legend.Get()) > UINT64(mWidth - 2)) {
        UINTN keep = CharsFittingWidth(legend.Get(), mWidth - 5);
        legend[keep] = 0;
        legend.Reset(JoinWide(legend.Get(), u"...", nullptr));
    }
    CPoolBuffer<CHAR16> spaced(JoinWide(u" ", legend.Get(), u" "));
    if (spaced) {
        DrawStringAligned(0, gScreenColumns, row, ALIGN_CENTRE, spaced.Get(), ATTRIBUTE_KEEP);
    }
}

EFI_STATUS CMessageBox::Draw()
{
    (void)CUiLabel::Draw();
    DrawButtons();
    mMemo.SetPosition(UINT16(mColumn + 1), UINT16(mRow + 2));
    mMemo.SetAlignment(mType >> MESSAGE_BOX_ALIGNMENT_SHIFT);
    (void)mMemo.Draw(); // a missing text draws nothing
    if (mType == MESSAGE_BOX_TEXT_ONLY) {
        DrawLegend(mRow + mHeight - 1);
    }
    MarkRowsDirty(mRow, mRow + mHeight);
    FlushScreenBuffer();
    return EFI_SUCCESS;
}

void CMessageBox::Choose(UINT8 value)
{
    if (HasCallback() && Cookie()) {
        Cookie()->Value = value;
        Notify(Cookie());
    }
}

EFI_STATUS CMessageBox::HandleAction(CActionReader& reader)
{
    if (!reader.HasKey()) {
        return EFI_UNSUPPORTED;
    }
    const UINT8 kind = Kind();
    switch (reader.Action()) {
    case ACTION_LEFT:
        if (kind == MESSAGE_BOX_OPTIONS) {
            mSelection = mSelection > 0 ? mSelection - 1 : 0;
        } else if (kind != MESSAGE_BOX_OK) {
            mSelection = 0;
        }
        (void)Draw();
        break;
    case ACTION_RIGHT:
        if (kind == MESSAGE_BOX_OPTIONS) {
            mSelection = mSelection + 1 < mOptionCount ? mSelection + 1 : mSelection;
        } else if (kind != MESSAGE_BOX_OK) {
            mSelection = 1;
        }
        (void)Draw();
        break;
    case ACTION_ENTER:
        if (kind != MESSAGE_BOX_TEXT_ONLY) {
            Choose(mSelection);
        }
        break;
    case ACTION_ESC:
        mSelection = 1;
        Choose(1);
        reader.ClearAction();
        break;
    default:
        break;
    }
    return EFI_SUCCESS;
}

void StoreSelection(void* owner, CUiControl* /*object*/, UI_NOTIFICATION* notification)
{
    if (owner && notification && notification->Kind == NOTIFY_SELECTION_MADE) {
        *static_cast<UINT8*>(owner) = notification->Value;
    }
}

bool EndKeyMatches(const VENDOR_KEY_RECORD& key, const ZUL_END_KEY* endKeys, UINT16 count, ZUL_END_KEY* matched)
{
    for (UINT16 i = 0; i < count; ++i) {
        if (key.Key.Key.ScanCode == endKeys[i].ScanCode && key.Key.Key.UnicodeChar == endKeys[i].UnicodeChar &&
            KeyStatesMatch(key.Key.KeyState.KeyShiftState, endKeys[i].ShiftState)) {
            if (matched) {
                *matched = {key.Key.Key.ScanCode, key.Key.Key.UnicodeChar, key.Key.KeyState.KeyShiftState};
            }
            return true;
        }
    }
    return false;
}

// The records whose string ids each entry point rewrites on every call.
MESSAGE_RECORD gExBoxRecord = {0, 0, 0, ~UINT64(0), 0, {}};
MESSAGE_RECORD gPlainBoxRecord = {0, 0, 0, ~UINT64(0), 0, {}};
MESSAGE_RECORD gInfoBoxRecord = {0, 0, 0, ~UINT64(0), 0, {}};
MESSAGE_RECORD gProgressBoxRecord = {0, STRING_PROGRESS_TITLE, 0, ~UINT64(0), STRING_PROGRESS_TEXT, {}};

// Sets text under id (0: a new one) in every language of the engine's list; the id, or 0xFFFF.
EFI_STRING_ID SetInAllLanguages(EFI_STRING_ID id, const CHAR16* text)
{
    EFI_STRING_ID result = INVALID_STRING_ID;
    for (UINT32 i = 0; gLanguageList && i < gLanguageCount; ++i) {
        EFI_STRING_ID set = SetHiiString(ENGINE_PACKAGE_LIST, id, gLanguageList[i].WideCode, text);
        if (set != INVALID_STRING_ID) {
            id = set;
            result = set;
        }
    }
    return result;
}

EFI_STATUS SetRecordTexts(MESSAGE_RECORD& record, const CHAR16* title, const CHAR16* text)
{
    EFI_STRING_ID titleId = SetInAllLanguages(record.TitleId, title);
    EFI_STRING_ID textId = SetInAllLanguages(record.TextId, text);
    if (titleId == 0 || titleId == INVALID_STRING_ID || textId == 0 || textId == INVALID_STRING_ID) {
        return EFI_OUT_OF_RESOURCES;
    }
    record.TitleId = titleId;
    record.TextId = textId;
    return EFI_SUCCESS;
}

// Runs the box until a selection is stored; false when the loop ended by an end key instead,
// or because there is no key input that could ever answer it (inputMissing then set).
bool RunBoxLoop(CMessageBox& box, CActionReader& reader, UINT8& selection, const ZUL_END_KEY* endKeys,
                UINT16 endKeyCount, ZUL_END_KEY* endKey, bool& inputMissing)
{
    inputMissing = false;
    while (selection == SELECTION_NONE) {
        reader.ClearAction();
        (void)box.Draw();
        const EFI_STATUS read = reader.ReadAction();
        if (read == EFI_NOT_FOUND) {
            FlushScreenBuffer();
            inputMissing = true;
            return false;
        }
        if (EFI_ERROR(read)) {
            continue;
        }
        VENDOR_KEY_RECORD key = reader.Pending().Key;
        bool isKey = reader.HasKey();
        (void)box.HandleAction(reader);
        FlushScreenBuffer();
        if (!isKey) {
            continue;
        }
        if (endKeyCount > 0) {
            if (EndKeyMatches(key, endKeys, endKeyCount, endKey)) {
                return false;
            }
        } else if (box.Type() == MESSAGE_BOX_TEXT_ONLY) {
            return false;
        }
    }
    return true;
}

struct INFO_BOX {
    CMessageBox* Box;
    EFI_EVENT Timer;
};

void EFIAPI CloseInfoBoxTimer(EFI_EVENT /*event*/, void* context)
{
    auto* info = static_cast<INFO_BOX*>(context);
    DeleteFromPool(info->Box);
    CloseEventAndClear(&info->Timer);
    DeleteFromPool(info);
}

} // namespace

EFI_STATUS EFIAPI ShowTextMessageBoxEx(const CHAR16* title, const CHAR16* text, const CHAR16* legend, UINT32 style,
                                       UINT8 kind, const EFI_STRING_ID* optionIds, UINT16 optionCount,
                                       const ZUL_END_KEY* endKeys, UINT16 endKeyCount, UINT8* selection,
                                       ZUL_END_KEY* endKey)
{
    if (!gST->ConOut) {
        return EFI_NOT_READY;
    }
    const UINT8 boxKind = kind & MESSAGE_BOX_KIND_MASK;
    if (!title || !text || (boxKind == MESSAGE_BOX_OPTIONS && (!optionIds || optionCount == 0)) ||
        (optionCount && !optionIds) || (endKeyCount && !endKeys)) {
        return EFI_INVALID_PARAMETER;
    }
    if (boxKind == MESSAGE_BOX_OPTIONS && optionCount > MESSAGE_BOX_MAX_OPTIONS) {
        return EFI_UNSUPPORTED;
    }
    EFI_STATUS status = SetRecordTexts(gExBoxRecord, title, text);
    if (EFI_ERROR(status)) {
        return status;
    }
    CActionReader reader;
    status = reader.Start();
    if (EFI_ERROR(status)) {
        return status;
    }
    CMessageBox box;
    box.SetLegend(legend);
    box.SetOptions(optionIds, optionCount);
    status = box.InitializeBox(&gExBoxRecord, style & ~MESSAGE_BOX_STYLE_CLEAR_SCREEN);
    if (EFI_ERROR(status)) {
        return status;
    }
    box.SetType(kind);
    UINT8 chosen = SELECTION_NONE;
    box.SetCallback(&chosen, StoreSelection, &box.Notification());
    if (style & MESSAGE_BOX_STYLE_CLEAR_SCREEN) {
        ClearScreen(ATTRIBUTE_DEFAULT);
    }
    bool inputMissing = false;
    if (RunBoxLoop(box, reader, chosen, endKeys, endKeyCount, endKey, inputMissing) && selection) {
        *selection = chosen;
    }
    return inputMissing ? EFI_NOT_FOUND : EFI_SUCCESS;
}

namespace {

// The box's loop until a button or option is chosen; the failing status when the box cannot be
// shown or nothing could ever answer it.
EFI_STATUS RunSetupMessageBox(const MESSAGE_RECORD* record, UINT8 kind, UINT8& chosen)
{
    chosen = SELECTION_NONE;
    // Options come only with their ids, which this box is never given.
    if ((kind & MESSAGE_BOX_KIND_MASK) == MESSAGE_BOX_OPTIONS) {
        return EFI_INVALID_PARAMETER;
    }
    // The box needs a reader; the caller's is used when a window is already running.
    CActionReader ownReader;
    CActionReader* reader = gActiveActionReader;
    if (!reader) {
        EFI_STATUS status = ownReader.Start();
        if (EFI_ERROR(status)) {
            return status;
        }
        reader = &ownReader;
    }
    CMessageBox box;
    EFI_STATUS status = box.InitializeBox(record, 0);
    if (EFI_ERROR(status)) {
        return status;
    }
    box.SetType(kind);
    box.SetCallback(&chosen, StoreSelection, &box.Notification());
    while (chosen == SELECTION_NONE) {
        reader->ClearAction();
        (void)box.Draw();
        const EFI_STATUS read = reader->ReadAction();
        if (read == EFI_NOT_FOUND) {
            // Nothing could ever answer the box: its question stays unanswered.
            FlushScreenBuffer();
            return EFI_NOT_FOUND;
        }
        if (EFI_ERROR(read)) {
            continue;
        }
        if (EFI_ERROR(box.HandleAction(*reader))) {
            chosen = SELECTION_NONE;
        }
        FlushScreenBuffer();
    }
    return EFI_SUCCESS;
}

} // namespace

UINT64 ShowSetupMessageBox(const MESSAGE_RECORD* record, UINT8 kind)
{
    UINT8 chosen = SELECTION_NONE;
    const EFI_STATUS status = RunSetupMessageBox(record, kind, chosen);
    return EFI_ERROR(status) ? (status | SELECTION_NONE) : chosen;
}

EFI_STATUS EFIAPI ShowTextMessageBox(const CHAR16* title, const CHAR16* text, UINT8 kind, UINT8* selection)
{
    if (!gST->ConOut) {
        return EFI_NOT_READY;
    }
    if (!title || !text) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_STATUS status = SetRecordTexts(gPlainBoxRecord, title, text);
    if (EFI_ERROR(status)) {
        return status;
    }
    CActionReader reader;
    status = reader.Start();
    if (EFI_ERROR(status)) {
        return status;
    }
    CActionReader* previous = gActiveActionReader;
    gActiveActionReader = &reader;
    UINT8 chosen = SELECTION_NONE;
    status = RunSetupMessageBox(&gPlainBoxRecord, kind, chosen);
    gActiveActionReader = previous;
    if (!EFI_ERROR(status) && selection) {
        *selection = chosen;
    }
    return status;
}

EFI_STATUS EFIAPI ShowTextProgressBox(UINT8 operation, const CHAR16* title, const CHAR16* text, const CHAR16* legend,
                                      UINT64 percent, void** box, ZUL_END_KEY* key)
{
    if (operation == POST_PROGRESS_CREATE) {
        if (!box) {
            return EFI_INVALID_PARAMETER;
        }
        auto* progress = NewInPool<CMessageBox>();
        if (!progress) {
            return EFI_OUT_OF_RESOURCES;
        }
        if (title) {
            (void)SetInAllLanguages(STRING_PROGRESS_TITLE, title);
        }
        if (text) {
            (void)SetInAllLanguages(STRING_PROGRESS_TEXT, text);
        }
        progress->SetLegend(legend);
        EFI_STATUS status = progress->InitializeBox(&gProgressBoxRecord, 0);
        if (EFI_ERROR(status)) {
            DeleteFromPool(progress);
            return status;
        }
        progress->SetPercent(0);
        progress->SetType(MESSAGE_BOX_PROGRESS);
        (void)progress->Draw();
        *box = progress;
        return EFI_SUCCESS;
    }
    if (operation == POST_PROGRESS_UPDATE) {
        if (!box || !*box) {
            return EFI_UNSUPPORTED;
        }
        auto* progress = static_cast<CMessageBox*>(*box);
        progress->SetPercent(percent);
        if (text) {
            progress->SetText(DuplicateWideString(text));
        }
        (void)progress->Draw();
        CActionReader reader;
        if (!EFI_ERROR(reader.Start()) && !EFI_ERROR(reader.ReadAction()) && reader.HasKey() && key) {
            const EFI_KEY_DATA& k = reader.Pending().Key.Key;
            *key = {k.Key.ScanCode, k.Key.UnicodeChar, k.KeyState.KeyShiftState};
        }
        return EFI_SUCCESS;
    }
    if (operation == POST_PROGRESS_CLOSE) {
        if (box && *box) {
            DeleteFromPool(static_cast<CMessageBox*>(*box));
            *box = nullptr;
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowTextInfoBox(const CHAR16* title, const CHAR16* text, UINT64 seconds, EFI_EVENT* timerEvent)
{
    if (!gST->ConOut) {
        return EFI_NOT_READY;
    }
    if (!title || !text) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_STATUS status = SetRecordTexts(gInfoBoxRecord, title, text);
    if (EFI_ERROR(status)) {
        return status;
    }
    auto* box = NewInPool<CMessageBox>();
    if (!box) {
        return EFI_OUT_OF_RESOURCES;
    }
    status = box->InitializeBox(&gInfoBoxRecord, 0);
    if (EFI_ERROR(status)) {
        DeleteFromPool(box);
        return status;
    }
    box->SetType(MESSAGE_BOX_TEXT_ONLY);
    (void)box->Draw();
    if (seconds == 0) {
        return EFI_SUCCESS; // the box stays on the screen
    }
    // Each timer closes its own box, so a second box never makes the first one's timer free it.
    auto* info = NewInPool<INFO_BOX>();
    if (!info) {
        DeleteFromPool(box);
        return EFI_OUT_OF_RESOURCES;
    }
    info->Box = box;
    status = CreateTimerEvent(&info->Timer, CloseInfoBoxTimer, info, TimerRelative, seconds * INFO_BOX_TICKS_PER_SECOND,
                              TPL_CALLBACK);
    if (EFI_ERROR(status)) {
        DeleteFromPool(box);
        DeleteFromPool(info);
        return status;
    }
    if (timerEvent) {
        *timerEvent = info->Timer;
    }
    return EFI_SUCCESS;
}
