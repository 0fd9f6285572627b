// The text windows' object model: a control with a place, a size and colours, the framed
// window (label) that every text window draws, and the callback by which a window reports
// its outcome to its owner.
#pragma once

#include "engine/setup_data/records.h"
#include "uefi.h"

class CActionReader;
class CUiControl;

constexpr UINT32 NOTIFY_SELECTION_MADE = 3;
constexpr UINT8 SELECTION_NONE = 255;

struct UI_NOTIFICATION {
    UINT32 Kind;
    UINT32 Size;
    UINT8 Value;
    // Text fields only.
    UINT32 VariableIndex;
    UINT16 VariableOffset;
    UINT16 Width;
    CHAR16* Text;
};

// (owner, object, notification or NULL for a cancel).
using UI_CALLBACK = void (*)(void* owner, CUiControl* object, UI_NOTIFICATION* notification);

class CUiControl {
public:
    CUiControl() = default;
    CUiControl(const CUiControl&) = delete;
    CUiControl& operator=(const CUiControl&) = delete;
    virtual ~CUiControl() = default;

    // EFI_UNSUPPORTED for a record without its opcode or without flag bit 0.
    virtual EFI_STATUS Initialize(const CONTROL_RECORD& control);
    virtual EFI_STATUS Draw() { return EFI_SUCCESS; }
    virtual EFI_STATUS HandleAction(CActionReader& /*reader*/) { return EFI_UNSUPPORTED; }
    virtual EFI_STATUS SetFocus(bool focus)
    {
        mFocus = focus;
        return EFI_SUCCESS;
    }
    void SetCallback(void* owner, UI_CALLBACK callback, UI_NOTIFICATION* cookie);
    void SetPosition(UINT16 column, UINT16 row);
    virtual EFI_STATUS SetDimensions(UINT16 width, UINT16 height);
    // A colour of 0 keeps the one set before.
    void SetAttributes(UINT8 foreground, UINT8 background);

    UINT8 Attribute() const { return UINT8(mForeground | mBackground); }
    UINT16 Column() const { return mColumn; }
    UINT16 Row() const { return mRow; }
    UINT16 Width() const { return mWidth; }
    UINT16 Height() const { return mHeight; }
    UINT8 Foreground() const { return mForeground; }
    UINT8 Background() const { return mBackground; }
    EFI_HII_HANDLE HiiHandle() const { return reinterpret_cast<EFI_HII_HANDLE>(mControl.HiiHandle); }

protected:
    // Reports to the owner; nothing without a callback.
    void Notify(UI_NOTIFICATION* notification);
    bool HasCallback() const { return mCallback != nullptr; }
    UI_NOTIFICATION* Cookie() const { return mCookie; }

    CONTROL_RECORD mControl{};
    UINT16 mColumn = 0;
    UINT16 mRow = 0;
    UINT16 mWidth = 0;
    UINT16 mHeight = 0;
    UINT8 mForeground = 0;
    UINT8 mBackground = 0; // kept shifted into the high nibble
    bool mFocus = false;

private:
    UI_CALLBACK mCallback = nullptr;
    void* mOwner = nullptr;
    UI_NOTIFICATION* mCookie = nullptr;
};

constexpr UINT32 CONTROL_RECORD_FLAG_VALID = 0x1;
constexpr UINT16 CONTROL_TYPE_TEXT_WINDOW = 19;

// A control record for a text window whose strings are in handle.
CONTROL_RECORD MakeWindowControlRecord(EFI_HII_HANDLE handle, const void* opcode);

// The frame of every text window: a centred shadowed window with its title on the top border,
// or (title-box flag) a title in a box of its own above and body lines in a section below.
class CUiLabel : public CUiControl {
public:
    ~CUiLabel() override;
    EFI_STATUS Initialize(const CONTROL_RECORD& control) override;
    EFI_STATUS Draw() override;
    EFI_STATUS HandleAction(CActionReader& /*reader*/) override { return EFI_UNSUPPORTED; }
    EFI_STATUS SetFocus(bool /*focus*/) override { return EFI_SUCCESS; }

    // Takes ownership of the texts.
    void SetTitle(CHAR16* title);
    void SetBodyLines(CHAR16* lines);
    const CHAR16* Title() const { return mTitle; }
    void SetFrame(bool frame) { mFrame = frame; }
    void SetTitleBox(bool titleBox) { mTitleBox = titleBox; }

protected:
    // Centres the window on the screen.
    void Centre();
    void DrawTitleLine(const CHAR16* text, UINT64 row) const;

    CHAR16* mTitle = nullptr;
    CHAR16* mBodyLines = nullptr;
    bool mInitialised = false;
    bool mFrame = false;
    bool mTitleBox = false;
};

// Lines of a text that ends lines at CR LF or LF (a lone CR does not end one); a trailing
// break counts as one more line.
UINT64 CountBodyLines(const CHAR16* text);
