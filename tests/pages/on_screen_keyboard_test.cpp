// The on-screen keyboard under the pointer alone: a click on an edit box brings the board's
// keyboard up, presses on its keys type into the box, and pointer states outside the keyboard stay
// with the front end.
#include <cstring>
#include <string>
#include <vector>

#include "gui/framework/event_loop.h"
#include "gui/pages/on_screen_keyboard_bridge.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_services.h"
#include "reference/console/key_code_protocol.h"
#include "reference/console/on_screen_keyboard.h"
#include "tests/widgets/widget_fixture.h"
#include "vendor/on_screen_keyboard.h"

namespace {

struct HAND {
    INT32 X = 0;
    INT32 Y = 0;
    UINT32 Code = POINTER_CODE_NONE;
};
HAND gHand;

EFI_STATUS EFIAPI Succeed(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI HandPosition(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    *x = gHand.X;
    *y = gHand.Y;
    *wheel = 0;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI HandCode(VENDOR_POINTER_PROTOCOL*, UINT32* code)
{
    *code = gHand.Code;
    return EFI_SUCCESS;
}

VENDOR_POINTER_PROTOCOL* gKeptPointer = nullptr;
EFI_STATUS EFIAPI KeepPointer(ON_SCREEN_KEYBOARD_PROTOCOL*, VENDOR_POINTER_PROTOCOL* pointer)
{
    gKeptPointer = pointer;
    return EFI_SUCCESS;
}

// The graphics output the keyboard draws through, kept on its way to the driver.
EFI_GRAPHICS_OUTPUT_PROTOCOL* gKeptOutput = nullptr;
decltype(ON_SCREEN_KEYBOARD_PROTOCOL::SetGraphicsOutput) gDriverSetOutput = nullptr;
EFI_STATUS EFIAPI KeepOutput(ON_SCREEN_KEYBOARD_PROTOCOL* self, EFI_GRAPHICS_OUTPUT_PROTOCOL* output, BOOLEAN draw)
{
    gKeptOutput = output;
    return gDriverSetOutput(self, output, draw);
}

// The middle of the key in this row and column of the keyboard at (x, y).
constexpr INT32 KeyCentre(INT32 origin, INT32 index)
{
    return origin + 4 + index * 32 + 15;
}

} // namespace

class OnScreenKeyboardTest : public CWidgetTest {
protected:
    void SetUp() override
    {
        CWidgetTest::SetUp();
        ASSERT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
        ASSERT_EQ(InstallOnScreenKeyboard(), EFI_SUCCESS);
        m_pointer.Reset = m_pointer.Poll = m_pointer.Stop = Succeed;
        m_pointer.GetPosition = HandPosition;
        m_pointer.GetStateCode = HandCode;
        gHand = {};
        OpenEventInput(GetEventContext());
        ASSERT_NE(GetEventContext().KeyCode, nullptr);
        m_device = std::make_unique<CGuiPointerDevice>(&m_pointer, SCREEN_WIDTH, SCREEN_HEIGHT);
        SetPointerDevice(GetEventContext(), m_device.get());
        SetWidgetServices(WIDGET_SERVICES{});
        RegisterOnScreenKeyboardBridge();
        void* found = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ON_SCREEN_KEYBOARD_PROTOCOL_GUID, nullptr, &found), EFI_SUCCESS);
        m_keyboard = static_cast<ON_SCREEN_KEYBOARD_PROTOCOL*>(found);
        gDriverSetOutput = m_keyboard->SetGraphicsOutput;
        m_keyboard->SetGraphicsOutput = KeepOutput;
    }

    void TearDown() override
    {
        EndOnScreenKeyboard();
        SetPointerFilter(nullptr);
        SetWidgetServices(WIDGET_SERVICES{});
        SetPointerDevice(GetEventContext(), nullptr);
        CWidgetTest::TearDown();
    }

    // One pass of the loop's input: the pointer, then the key it may have typed.
    bool Press(INT32 x, INT32 y)
    {
        gHand = {x, y, POINTER_CODE_PRIMARY_HELD};
        const bool taken = PollPointer(GetEventContext());
        while (PollKeyboard(GetEventContext())) {
        }
        gHand.Code = POINTER_CODE_NONE;
        (void)PollPointer(GetEventContext());
        return taken;
    }

    void Origin(INT32& x, INT32& y) { ASSERT_EQ(m_keyboard->GetPosition(m_keyboard, 0, &y, &x), EFI_SUCCESS); }

    VENDOR_POINTER_PROTOCOL m_pointer{};
    std::unique_ptr<CGuiPointerDevice> m_device;
    ON_SCREEN_KEYBOARD_PROTOCOL* m_keyboard = nullptr;
};

TEST_F(OnScreenKeyboardTest, KeysPressedWithThePointerReachTheFocusedEditBox)
{
    CEditBox* box = CEditBox::Create(Page());
    box->GetElement()->SetWidth(120);
    box->GetElement()->SetHeight(24);
    box->SetFocusable(true);
    box->RegisterFocus();
    box->SetValueKind(VALUE_STRING);
    EDIT_LIMITS limits;
    limits.MaximumLength = 20;
    box->SetEditLimits(limits);
    box->SetItems(std::vector<uint8_t>(40, 0));
    m_focus.SetFocus(box->GetElement());

    box->OnClick(1, 1, 0, box->GetElement());
    ASSERT_NE(m_keyboard->Visible, 0) << "a click on the box shows the keyboard";
    EXPECT_TRUE(gOskShownByEdit);

    INT32 x = 0;
    INT32 y = 0;
    Origin(x, y);
    // Row 0 holds the digits, row 1 starts with q, row 3 ends with backspace and enter.
    EXPECT_TRUE(Press(KeyCentre(x, 0), KeyCentre(y, 0)));
    EXPECT_TRUE(Press(KeyCentre(x, 0), KeyCentre(y, 1)));
    EXPECT_TRUE(Press(KeyCentre(x, 1), KeyCentre(y, 1)));
    EXPECT_TRUE(Press(KeyCentre(x, 8), KeyCentre(y, 3)));
    EXPECT_EQ(box->GetEditText(), u"1q");
    // A press on the gap between keys types nothing, but still belongs to the keyboard.
    EXPECT_TRUE(Press(x + 4 + 31, KeyCentre(y, 0)));
    EXPECT_EQ(box->GetEditText(), u"1q");

    // The keyboard's exact left edge is not on it; one pixel in is.
    gHand = {x, KeyCentre(y, 0), POINTER_CODE_NONE};
    EXPECT_FALSE(IsPointInOnScreenKeyboard(x, KeyCentre(y, 0)));
    EXPECT_TRUE(IsPointInOnScreenKeyboard(x + 1, KeyCentre(y, 0)));

    // Leaving the box hides the keyboard that it showed.
    box->OnBlur();
    EXPECT_EQ(m_keyboard->Visible, 0);
    EXPECT_FALSE(IsPointInOnScreenKeyboard(x + 1, KeyCentre(y, 0)));

    // The hot key's toggle pins it; the keyboard's pointer answers only over the keyboard.
    // (One test: the board's drivers install once per firmware.)
    ASSERT_EQ(ToggleOnScreenKeyboard(), EFI_SUCCESS);
    ASSERT_NE(m_keyboard->Visible, 0);
    gHand = {x + 10, y + 10, POINTER_CODE_PRIMARY_HELD};
    ASSERT_TRUE(IsPointInOnScreenKeyboard(gHand.X, gHand.Y));
    VENDOR_POINTER_PROTOCOL proxy{};
    // The proxy is what the keyboard is handed while the pointer is over it.
    auto original = m_keyboard->SetPointer;
    m_keyboard->SetPointer = KeepPointer;
    ASSERT_TRUE(IsPointInOnScreenKeyboard(gHand.X, gHand.Y));
    m_keyboard->SetPointer = original;
    ASSERT_NE(gKeptPointer, nullptr);
    proxy = *gKeptPointer;
    struct CASE {
        INT32 X;
        INT32 Y;
        EFI_STATUS Expected;
        UINT32 Code;
    } const cases[] = {
        {x + 10, y + 10, EFI_SUCCESS, POINTER_CODE_PRIMARY_HELD},
        {x, y + 10, EFI_NOT_READY, POINTER_CODE_NONE},
        {x - 50, y - 50, EFI_NOT_READY, POINTER_CODE_NONE},
    };
    for (const CASE& c : cases) {
        gHand = {c.X, c.Y, POINTER_CODE_PRIMARY_HELD};
        UINT32 code = 99;
        EXPECT_EQ(proxy.GetStateCode(&proxy, &code), c.Expected) << c.X << "," << c.Y;
        EXPECT_EQ(code, c.Code);
        INT32 px = -1;
        INT32 py = -1;
        INT32 wheel = -1;
        EXPECT_EQ(proxy.GetPosition(&proxy, &px, &py, &wheel), c.Expected);
        EXPECT_EQ(px, c.Expected == EFI_SUCCESS ? c.X : 0);
    }

    // Toggling again hides it, and the pointer goes back to the front end.
    ASSERT_EQ(ToggleOnScreenKeyboard(), EFI_SUCCESS);
    EXPECT_EQ(m_keyboard->Visible, 0);
    EXPECT_FALSE(gOskShownByToggle);
    EXPECT_FALSE(IsPointInOnScreenKeyboard(x + 10, y + 10));

    // Drawings through the output land in the window's picture: a key-sized one changes only its
    // pixels, one reaching past the keyboard is clipped to it, and a read gives the picture back.
    ASSERT_EQ(ToggleOnScreenKeyboard(), EFI_SUCCESS);
    ASSERT_NE(gKeptOutput, nullptr);
    UINT32 width = 0;
    UINT32 height = 0;
    ASSERT_EQ(m_keyboard->GetSize(m_keyboard, &width, &height), EFI_SUCCESS);
    const auto Read = [&] {
        std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> picture(static_cast<size_t>(width) * height);
        EXPECT_EQ(gKeptOutput->Blt(gKeptOutput, picture.data(), EfiBltVideoToBltBuffer, static_cast<UINTN>(x),
                                   static_cast<UINTN>(y), 0, 0, width, height, 0),
                  EFI_SUCCESS);
        return picture;
    };
    const auto before = Read();
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> red(100, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{0, 0, 0xFF, 0xFF});
    ASSERT_EQ(gKeptOutput->Blt(gKeptOutput, red.data(), EfiBltBufferToVideo, 0, 0, static_cast<UINTN>(x + 5),
                               static_cast<UINTN>(y + 5), 10, 10, 0),
              EFI_SUCCESS);
    // Ten rows of ten from a buffer whose rows are 10 pixels apart, placed at the keyboard's far
    // corner: only one pixel of it is on the keyboard.
    ASSERT_EQ(gKeptOutput->Blt(gKeptOutput, red.data(), EfiBltBufferToVideo, 0, 0, static_cast<UINTN>(x) + width - 1,
                               static_cast<UINTN>(y) + height - 1, 10, 10, 40),
              EFI_SUCCESS);
    const auto after = Read();
    size_t changed = 0;
    for (UINT32 row = 0; row < height; ++row) {
        for (UINT32 column = 0; column < width; ++column) {
            const size_t i = static_cast<size_t>(row) * width + column;
            const bool inBlock =
                (row >= 5 && row < 15 && column >= 5 && column < 15) || (row == height - 1 && column == width - 1);
            const bool isRed = after[i].Red == 0xFF && after[i].Green == 0 && after[i].Blue == 0;
            EXPECT_EQ(isRed, inBlock) << column << "," << row;
            changed += std::memcmp(&after[i], &before[i], sizeof(after[i])) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 101U);
    // A buffer whose rows are narrower than the drawing is refused.
    EXPECT_EQ(gKeptOutput->Blt(gKeptOutput, red.data(), EfiBltBufferToVideo, 0, 0, static_cast<UINTN>(x),
                               static_cast<UINTN>(y), 10, 10, 20),
              EFI_INVALID_PARAMETER);
}
