#include "textui/entry/text_entry_box.h"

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
constexpr UINTN COLOR_BOX_FOREGROUND = 13;
constexpr UINTN COLOR_BOX_BACKGROUND = 14;
constexpr UINT64 BOX_WIDTH_MARGIN = 12;
constexpr UINT64 TITLE_WIDTH_MARGIN = 8;
constexpr UINT64 FIELD_COLUMN_MARGIN = 6;
constexpr UINT8 RESULT_RUNNING = 255;
constexpr UINT8 RESULT_ACCEPTED = 0;
constexpr UINT8 RESULT_CANCELLED = 1;
constexpr CHAR16 MASK_CHARACTER = u'*';
constexpr CHAR16 PRINTABLE_FIRST = u' ';
constexpr CHAR16 PRINTABLE_LAST = u'~';
// Vendor key codes of keys that carry no character and are not typing mistakes.
constexpr UINT32 IGNORED_KEY_CODES[] = {31, 85, 103};

EFI_STATUS NoRejectHandler()
{
    return EFI_SUCCESS;
}

UINT32 VendorKeyCode(const VENDOR_KEY_RECORD& key)
{
    UINT32 code;
    std::memcpy(&code, key.VendorData, sizeof code);
    return code;
}

bool PassesFilter(UINT8 kind, ZUL_TEXT_ENTRY_FILTER filter, UINT16 index, CHAR16 c, const CHAR16* text)
{
    const bool digit = c >= u'0' && c <= u'9';
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    switch (kind) {
    case TEXT_FILTER_DIGITS:
        return digit;
    case TEXT_FILTER_LETTERS:
        return letter;
    case TEXT_FILTER_LETTERS_AND_DIGITS:
        return digit || letter;
    case TEXT_FILTER_CALLER:
        return !filter || filter(index, c, text) != 0;
    default:
        return true;
    }
}

// One input line of the box. Its text and the backup of it are wiped on every path: a field may
// hold a password.
class CTextField : public CUiLabel {
public:
    ~CTextField() override
    {
        FreeSecret(mText, mBytes);
        FreeSecret(mBackup, mBytes);
        FreeTextPool(mPrompt);
    }

    EFI_STATUS Setup(EFI_HII_HANDLE handle, const TEXT_ENTRY_FIELD& record)
    {
        mMax = record.MaxLength;
        mMasked = record.Masked != 0;
        mFilterKind = record.FilterKind;
        mBytes = (UINTN(mMax) + 1) * sizeof(CHAR16);
        mText = AllocateArray<CHAR16>(UINTN(mMax) + 1);
        mBackup = AllocateArray<CHAR16>(UINTN(mMax) + 1);
        if (!mText || !mBackup) {
            return EFI_OUT_OF_RESOURCES;
        }
        // An initial text longer than the field is cut to it.
        for (UINTN i = 0; i < mMax && record.Buffer[i]; ++i) {
            mText[i] = record.Buffer[i];
        }
        mPrompt = record.PromptId == NO_STRING ? nullptr : GetHiiString(handle, record.PromptId, nullptr);
        return EFI_SUCCESS;
    }

    UINT64 PromptColumns() const { return TextColumns(mPrompt); }
    UINT8 MaxLength() const { return mMax; }
    UINT8 FilterKind() const { return mFilterKind; }
    const CHAR16* Text() const { return mText; }
    void SetCurrent(bool current) { mCurrent = current; }
    EFI_STATUS Draw() override;
    EFI_STATUS HandleAction(CActionReader& reader) override;

private:
    void Append(CHAR16 c);
    void Reject() { RunHook(HOOK_INPUT_REJECTED, NoRejectHandler); }
    void KeepBackup()
    {
        if (!mEdited) {
            std::memcpy(mBackup, mText, mBytes);
            mEdited = true;
        }
    }

    CHAR16* mPrompt = nullptr;
    CHAR16* mText = nullptr;
    CHAR16* mBackup = nullptr;
    UINTN mBytes = 0;
    UINT8 mMax = 0;
    UINT8 mFilterKind = 0;
    bool mMasked = false;
    bool mEdited = false;
    bool mCurrent = false;
};

EFI_STATUS CTextField::Draw()
{
    const UINT8 bracket = mCurrent ? UINT8(mBackground | EFI_WHITE) : Attribute();
    if (mPrompt) {
        DrawString(mColumn - PromptColumns() - 2, mRow, mPrompt, Attribute());
    }
    DrawString(mColumn, mRow, u"[", bracket);
    DrawString(mColumn + mMax + 1, mRow, u"]", bracket);
    if (mCurrent) {
        FillScreenRect(mColumn + 1, mRow, mMax, 1, mForeground);
    }
    CHAR16 shown[256] = {};
    UINTN length = WideStringLength(mText);
    for (UINTN i = 0; i < length && i < mMax; ++i) {
        shown[i] = mMasked ? MASK_CHARACTER : mText[i];
    }
    shown[CharsFittingWidth(shown, mMax)] = 0;
    DrawString(mColumn + 1, mRow, shown, mCurrent ? ATTRIBUTE_HIGHLIGHT : Attribute());
    MarkRowsDirty(mRow, mRow);
    return EFI_SUCCESS;
}

void CTextField::Append(CHAR16 c)
{
    UINTN length = WideStringLength(mText);
    if (length >= mMax) {
        Reject();
        return;
    }
    KeepBackup();
    mText[length] = c;
    mText[length + 1] = 0;
}

EFI_STATUS CTextField::HandleAction(CActionReader& reader)
{
    if (!reader.HasKey()) {
        return EFI_UNSUPPORTED;
    }
    const VENDOR_KEY_RECORD& key = reader.Pending().Key;
    const CHAR16 c = key.Key.Key.UnicodeChar;
    switch (reader.Action()) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
    case ACTION_TAB:
        break;
    case ACTION_ENTER:
        mEdited = false;
        break;
    case ACTION_BACKSPACE: {
        UINTN length = WideStringLength(mText);
        if (length > 0) {
            KeepBackup();
            mText[length - 1] = 0;
        }
        break;
    }
    case ACTION_ESC:
        if (mEdited) {
            std::memcpy(mText, mBackup, mBytes);
        }
        mEdited = false;
        break;
    default:
        if (c == 0 || c == CHAR_CR) {
            bool ignored = key.Key.Key.ScanCode == 0 && c == 0;
            for (UINT32 code : IGNORED_KEY_CODES) {
                ignored = ignored || VendorKeyCode(key) == code;
            }
            if (!ignored) {
                Reject();
            }
        } else if (c >= PRINTABLE_FIRST && c <= PRINTABLE_LAST) {
            Append(c);
        } else if (mMasked) {
            Reject();
        } else {
            Append(c);
        }
        break;
    }
    return Draw();
}

class CTextEntryBox {
public:
    CTextEntryBox(EFI_HII_HANDLE handle, TEXT_ENTRY_FIELD* records, UINT16 count, ZUL_TEXT_ENTRY_FILTER filter)
        : mHandle(handle), mRecords(records), mCount(count), mFilter(filter)
    {
    }
    ~CTextEntryBox()
    {
        for (UINT16 i = 0; mFields && i < mFieldsMade; ++i) {
            mFields[i].~CTextField();
        }
        FreeTextPool(mFields);
        if (mSaved) {
            RestoreScreenBuffer(mSaved);
        }
    }

    EFI_STATUS Prepare(EFI_STRING_ID titleId);
    UINT8 Run();
    EFI_STATUS CopyTexts();

private:
    void PlaceFields();
    void DrawAll();
    void HandleKey(CActionReader& reader);

    EFI_HII_HANDLE mHandle;
    TEXT_ENTRY_FIELD* mRecords;
    UINT16 mCount;
    ZUL_TEXT_ENTRY_FILTER mFilter;
    CUiLabel mBox;
    CTextField* mFields = nullptr;
    UINT16 mFieldsMade = 0;
    UINT16 mCurrent = 0;
    UINT64 mFieldColumn = 0;
    UINT8 mResult = RESULT_RUNNING;
    SAVED_SCREEN* mSaved = nullptr;
};

EFI_STATUS CTextEntryBox::Prepare(EFI_STRING_ID titleId)
{
    static constexpr UINT8 SUBTITLE_OPCODE[7] = {0x02, 7};
    EFI_STATUS status = mBox.Initialize(MakeWindowControlRecord(mHandle, SUBTITLE_OPCODE));
    if (EFI_ERROR(status)) {
        return status;
    }
    UINT8 colors[HOOK_CONTROL_COLOR_COUNT] = {};
    UINT8* pointers[HOOK_CONTROL_COLOR_COUNT];
    for (UINTN i = 0; i < HOOK_CONTROL_COLOR_COUNT; ++i) {
        pointers[i] = &colors[i];
    }
    (void)GetControlColors(pointers, GetDefaultControlColors);
    mBox.SetAttributes(colors[COLOR_BOX_FOREGROUND], colors[COLOR_BOX_BACKGROUND]);
    mBox.SetFrame(true);
    mBox.SetTitleBox(true);
    mBox.SetTitle(titleId == NO_STRING ? nullptr : GetHiiString(mHandle, titleId, nullptr));
    if (!mBox.Title()) {
        return EFI_UNSUPPORTED;
    }
    mFields = AllocateArray<CTextField>(mCount);
    if (!mFields) {
        return EFI_OUT_OF_RESOURCES;
    }
    UINT64 widestPrompt = 0;
    UINT64 largestMax = 0;
    for (UINT16 i = 0; i < mCount; ++i) {
        if (!mRecords[i].Buffer || mRecords[i].MaxLength == 0) {
            return EFI_INVALID_PARAMETER;
        }
        CTextField* field = new (&mFields[i]) CTextField;
        ++mFieldsMade;
        status = field->Setup(mHandle, mRecords[i]);
        if (EFI_ERROR(status)) {
            return status;
        }
        field->SetAttributes(colors[COLOR_BOX_FOREGROUND], colors[COLOR_BOX_BACKGROUND]);
        widestPrompt = field->PromptColumns() > widestPrompt ? field->PromptColumns() : widestPrompt;
        largestMax = field->MaxLength() > largestMax ? field->MaxLength() : largestMax;
    }
    UINT64 width = widestPrompt + largestMax + BOX_WIDTH_MARGIN;
    const UINT64 titleColumns = TextColumns(mBox.Title());
    if (titleColumns > width) {
        width = titleColumns + TITLE_WIDTH_MARGIN;
        mFieldColumn = widestPrompt + (width - largestMax - widestPrompt - 2) / 2;
    } else {
        mFieldColumn = widestPrompt + FIELD_COLUMN_MARGIN;
    }
    const UINT64 height = UINT64(mCount) + 2;
    if (width + 2 > gScreenColumns || height + 2 > gScreenRows) {
        return EFI_UNSUPPORTED;
    }
    (void)mBox.SetDimensions(UINT16(width), UINT16(height));
    mSaved = SaveScreenBuffer();
    return EFI_SUCCESS;
}

void CTextEntryBox::PlaceFields()
{
    for (UINT16 i = 0; i < mCount; ++i) {
        mFields[i].SetPosition(UINT16(mBox.Column() + mFieldColumn), UINT16(mBox.Row() + 1 + i));
        (void)mFields[i].SetDimensions(UINT16(mFields[i].MaxLength() + 2), 1);
    }
}

void CTextEntryBox::DrawAll()
{
    (void)mBox.Draw();
    for (UINT16 i = 0; i < mCount; ++i) {
        mFields[i].SetCurrent(i == mCurrent);
        (void)mFields[i].Draw();
    }
    const UINT64 top = mBox.Row() >= 2 ? mBox.Row() - 2 : 0;
    MarkRowsDirty(top, mBox.Row() + mBox.Height());
    FlushScreenBuffer();
}

void CTextEntryBox::HandleKey(CActionReader& reader)
{
    const UINT32 action = reader.Action();
    switch (action) {
    case ACTION_UP:
        mCurrent = mCurrent > 0 ? mCurrent - 1 : 0;
        break;
    case ACTION_DOWN:
    case ACTION_TAB:
        mCurrent = mCurrent + 1 < mCount ? mCurrent + 1 : mCurrent;
        break;
    case ACTION_ESC:
        mResult = RESULT_CANCELLED;
        break;
    case ACTION_HOME:
        mCurrent = 0;
        break;
    case ACTION_END:
        mCurrent = UINT16(mCount - 1);
        break;
    default:
        break;
    }
    for (UINT16 i = 0; i < mCount; ++i) {
        mFields[i].SetCurrent(i == mCurrent);
    }
    CTextField& field = mFields[mCurrent];
    const CHAR16 c = reader.Pending().Key.Key.Key.UnicodeChar;
    // Every printable character passes the field's filter, punctuation included.
    if (c >= PRINTABLE_FIRST && !PassesFilter(field.FilterKind(), mFilter, mCurrent, c, field.Text())) {
        return;
    }
    (void)field.HandleAction(reader);
    if (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut) {
        (void)out->SetAttribute(out, field.Attribute());
        (void)out->SetCursorPosition(out, field.Column() + WideStringLength(field.Text()), field.Row());
        (void)out->EnableCursor(out, TRUE);
    }
    if (action == ACTION_ENTER) {
        if (mCurrent + 1 < mCount) {
            ++mCurrent;
        } else {
            mResult = RESULT_ACCEPTED;
        }
    }
}

UINT8 CTextEntryBox::Run()
{
    CActionReader reader;
    if (EFI_ERROR(reader.Start())) {
        return RESULT_CANCELLED;
    }
    CActionReader* previous = gActiveActionReader;
    gActiveActionReader = &reader;
    mResult = RESULT_RUNNING;
    (void)mBox.Draw();
    PlaceFields();
    while (mResult == RESULT_RUNNING) {
        reader.ClearAction();
        DrawAll();
        const EFI_STATUS read = reader.ReadAction();
        if (read == EFI_NOT_FOUND) {
            mResult = RESULT_CANCELLED; // no key input: nothing could ever be typed
            break;
        }
        if (EFI_ERROR(read) || !reader.HasKey()) {
            continue;
        }
        HandleKey(reader);
    }
    gActiveActionReader = previous;
    return mResult;
}

EFI_STATUS CTextEntryBox::CopyTexts()
{
    for (UINT16 i = 0; i < mCount; ++i) {
        if (!mRecords[i].Buffer) {
            return EFI_INVALID_PARAMETER;
        }
        UINTN length = WideStringLength(mFields[i].Text());
        std::memcpy(mRecords[i].Buffer, mFields[i].Text(), length * sizeof(CHAR16));
        mRecords[i].Buffer[length] = 0;
    }
    return EFI_SUCCESS;
}

// Lets timer events through while the box waits for keys, and gives the caller's level back.
class CApplicationTpl {
public:
    CApplicationTpl() : mCaller(gBS->RaiseTPL(TPL_HIGH_LEVEL)) { gBS->RestoreTPL(TPL_APPLICATION); }
    ~CApplicationTpl()
    {
        (void)gBS->RaiseTPL(TPL_HIGH_LEVEL);
        gBS->RestoreTPL(mCaller);
    }
    CApplicationTpl(const CApplicationTpl&) = delete;
    CApplicationTpl& operator=(const CApplicationTpl&) = delete;

private:
    EFI_TPL mCaller;
};

} // namespace

EFI_STATUS EFIAPI ShowTextEntryBox(EFI_HII_HANDLE handle, EFI_STRING_ID titleId, TEXT_ENTRY_FIELD* fields,
                                   UINT16 fieldCount, ZUL_TEXT_ENTRY_FILTER filter)
{
    if (!fields || fieldCount == 0) {
        return EFI_INVALID_PARAMETER;
    }
    CApplicationTpl tpl;
    CTextEntryBox box(handle ? handle : ENGINE_PACKAGE_LIST, fields, fieldCount, filter);
    EFI_STATUS status = box.Prepare(titleId);
    if (EFI_ERROR(status)) {
        return status;
    }
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
    const BOOLEAN cursorWasVisible = out && out->Mode ? out->Mode->CursorVisible : FALSE;
    if (out) {
        (void)out->EnableCursor(out, TRUE);
    }
    const UINT8 result = box.Run();
    if (out) {
        (void)out->EnableCursor(out, cursorWasVisible);
    }
    if (result == RESULT_CANCELLED) {
        return EFI_ABORTED;
    }
    return box.CopyTexts();
}
