// Image panels and icon items: which image each state shows, the hover overlay, the label's place.
#include <cstring>
#include <vector>

#include "efi_globals.h"
#include "gui/widgets/leaves/clock.h"
#include "gui/widgets/leaves/dial.h"
#include "gui/widgets/leaves/dual_pane_item.h"
#include "gui/widgets/leaves/icon_item.h"
#include "gui/widgets/leaves/image_button.h"
#include "gui/widgets/leaves/image_view.h"
#include "gui/widgets/leaves/on_screen_keyboard_window.h"
#include "gui/widgets/leaves/sample_graph.h"
#include "gui/widgets/looks/property_list.h"
#include "tests/widgets/widget_fixture.h"

namespace {

// Filled by RecordCode with one entry for each event reported. It is shared by the tests in this
// file, so a test that counts entries depends on what was there before it; the clock test clears
// it before its own events.
std::vector<uint32_t> gCodes;

// Keeps the code by value, so the tests can look at it after the handler has returned. The context
// pointer and the argument are ignored.
void RecordCode(void*, uint32_t* code, void*)
{
    gCodes.push_back(*code);
}

// Builds the bytes of a text value for SetItems, with its terminator. The buffer starts as zeros
// and is one char16_t longer than the text, so the part that is not copied is the terminator:
// "CPU" gives 8 bytes, 6 copied and 2 left at zero. An empty text gives just the 2 zero bytes.
std::vector<uint8_t> TextValue(std::u16string_view text)
{
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

} // namespace

class PanelsTest : public CWidgetTest {};

TEST_F(PanelsTest, TheHoverImageShowsOnlyWhileThePointerIsThere)
{
    CDualPaneItem* plain = CDualPaneItem::Create(Page());
    CPropertyList none;
    // With 372 alone the overlay must stay hidden under the pointer. The second item adds 375, and
    // that makes HasHoverImages true and lets the pointer show the overlay.
    none.Set(372, 110);
    plain->ApplyAttributes(none.List());
    plain->OnPointerEnter(1, 1, 0, nullptr);
    EXPECT_FALSE(plain->GetOverlay()->IsVisible());

    CDualPaneItem* item = CDualPaneItem::Create(Page());
    CPropertyList hover;
    hover.Set(372, 110).Set(375, 112);
    item->ApplyAttributes(hover.List());
    EXPECT_TRUE(item->HasHoverImages());
    item->OnPointerEnter(1, 1, 0, nullptr);
    EXPECT_TRUE(item->GetOverlay()->IsVisible());
    item->OnPointerLeave(1, 1, 0, nullptr);
    EXPECT_FALSE(item->GetOverlay()->IsVisible());
}

TEST_F(PanelsTest, ALabelIsCentredUnlessPlaced)
{
    LoadFont();
    // X and Y are read only when PlaceX is true. The centred case works out its expected place
    // from the label's own size, which depends on the font.
    struct CASE {
        bool PlaceX;
        int32_t X;
        int32_t Y;
    };
    for (const CASE c : {CASE{false, 0, 0}, CASE{true, 10, -1}}) {
        CLabelledDualPaneItem* item = CLabelledDualPaneItem::Create(Page());
        // The odd width tells two ways of centring apart. The label must be centred on 100 / 2 =
        // 50, while half of the full 103 would be 51 and fail the check.
        item->GetElement()->SetWidth(103);
        item->GetElement()->SetHeight(40);
        CPropertyList style;
        style.Set(ATTRIBUTE_FONT_SIZE, 12);
        if (c.PlaceX) {
            // Only the X is given. That alone turns centring off on both axes, so the label's Y is
            // expected at -1 and not at the middle of the 40 high item.
            style.Set(CLabelledDualPaneItem::ATTRIBUTE_LABEL_X, 10);
        }
        item->ApplyAttributes(style.List());
        item->SetItems(TextValue(u"CPU"));
        const CElement* label = item->GetLabel()->GetElement();
        EXPECT_EQ(label->GetTextColour(), CLabelledDualPaneItem::LABEL_COLOUR);
        if (c.PlaceX) {
            EXPECT_EQ(label->GetX(), c.X);
            EXPECT_EQ(label->GetY(), c.Y);
        } else {
            // An empty label of width 0 would also satisfy the centring sum below, so the text
            // must first have been measured.
            EXPECT_GT(label->GetWidth(), 0);
            EXPECT_EQ(label->GetX(), 100 / 2 - label->GetWidth() / 2);
            EXPECT_EQ(label->GetY(), 20 - label->GetHeight() / 2);
        }
    }
}

TEST_F(PanelsTest, AnIconShowsItsLookAndReportsEnter)
{
    struct CASE {
        bool Alternate;
        bool Focused;
        uint16_t Icon;
        uint16_t Overlay;
    };
    // An icon that is not alternate changes its own image on focus, 372 to 373, and has no
    // overlay. An alternate one keeps 375 and gets 373 laid over it when focused. An overlay index
    // of 0 stands for no overlay, and the overlay's visibility is checked against that.
    static constexpr CASE CASES[] = {
        {false, false, 372, 0},
        {false, true, 373, 0},
        {true, false, 375, 0},
        {true, true, 375, 373},
    };
    for (const CASE& c : CASES) {
        CIconItem* icon = CIconItem::Create(Page());
        CPropertyList style;
        // Each property gets its own number as its value, so the index the icon shows tells which
        // property it came from.
        style.Set(372, 372).Set(373, 373).Set(375, 375).Set(376, 376);
        icon->ApplyAttributes(style.List());
        icon->SetAlternate(c.Alternate);
        if (c.Focused) {
            icon->OnFocus();
        }
        EXPECT_EQ(icon->GetIconIndex(), c.Icon);
        EXPECT_EQ(icon->GetOverlayIndex(), c.Overlay);
        EXPECT_EQ(icon->GetOverlay()->IsVisible(), c.Overlay != 0);
        // Dimming takes the focus look away: the focused plain icon drops from 373 back to 372,
        // while an alternate one stays at 375 with or without focus.
        icon->SetDimmed(true);
        EXPECT_EQ(icon->GetIconIndex(), c.Alternate ? 375 : 372);
        // Takes the icon off the page before the next case adds its own, so no focused icon is
        // left behind.
        icon->GetElement()->RemoveFromParent();
    }
    int data = 0;
    CIconItem* icon = CIconItem::Create(Page());
    icon->SetFocusable(true);
    icon->SetCommandHandler(RecordCode, &data);
    EXPECT_TRUE(icon->GetElement()->Navigate(ACTION_ENTER));
    ASSERT_EQ(gCodes.size(), 1U);
    EXPECT_EQ(gCodes[0], static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
}

namespace {

// Leaves the caller's time untouched, so only the status tells the clock that there is nothing to
// show.
EFI_STATUS EFIAPI FailingGetTime(EFI_TIME*, EFI_TIME_CAPABILITIES*)
{
    return EFI_DEVICE_ERROR;
}

// Reports success with a month of 13 and a day of 40. A clock that looked only at the status would
// show this date, so the fields have to be checked too.
EFI_STATUS EFIAPI NonsenseGetTime(EFI_TIME* time, EFI_TIME_CAPABILITIES*)
{
    *time = {};
    time->Year = 2026;
    time->Month = 13;
    time->Day = 40;
    return EFI_SUCCESS;
}

} // namespace

TEST_F(PanelsTest, TheClockShowsTheRealTimeClockAndKeepsItOnAFailedRead)
{
    LoadFont();
    EFI_TIME now = {};
    now.Year = 2026;
    now.Month = 12;
    now.Day = 18;
    now.Hour = 7;
    now.Minute = 5;
    // Sets the time the clock will read through gRT. The single-digit hour and minute make the
    // zero padding visible, as 7 and 5 become "07:05".
    ASSERT_EQ(gRT->SetTime(&now), EFI_SUCCESS);
    CClock* clock = CClock::Create(Page());
    clock->GetElement()->SetWidth(170);
    clock->GetElement()->SetHeight(60);
    // Applying the attributes already brings up the time, but the date stays at its placeholder
    // until the first Refresh.
    clock->ApplyAttributes(nullptr);
    EXPECT_EQ(clock->GetDateText(), CClock::PLACEHOLDER_DATE);
    EXPECT_EQ(clock->GetTimeText(), u"07:05");
    clock->Refresh();
    EXPECT_EQ(clock->GetDateText(), u"12/18/2026");
    // EFI_TIME has no weekday field, so the name has to be worked out from the date.
    EXPECT_EQ(clock->GetWeekdayText(), u"Friday");

    // The table of runtime services is global, so the reader is kept here and put back after the
    // loop. The checks in between are EXPECTs, which do not leave the test on failure, so the line
    // that puts it back is reached.
    const auto original = gRT->GetTime;
    for (const auto reader : {FailingGetTime, NonsenseGetTime}) {
        gRT->GetTime = reader;
        clock->Refresh();
        EXPECT_EQ(clock->GetDateText(), u"12/18/2026");
        EXPECT_EQ(clock->GetWeekdayText(), u"Friday");
    }
    gRT->GetTime = original;

    // The small button activates the clock; hovering it does not, nor does a click when unavailable.
    int data = 0;
    // Drops the codes left by earlier tests, so that the counts below belong to this clock alone.
    gCodes.clear();
    clock->SetFocusable(true);
    clock->SetCommandHandler(RecordCode, &data);
    clock->GetButton()->OnPointerEnter(1, 1, 0, nullptr);
    EXPECT_TRUE(gCodes.empty());
    // The key goes to the button's element, yet the event arrives at the handler that was set on
    // the clock.
    clock->GetButton()->GetElement()->Navigate(ACTION_ENTER);
    ASSERT_EQ(gCodes.size(), 1U);
    EXPECT_EQ(gCodes[0], static_cast<uint32_t>(GUI_EVENT_ACTIVATE));
    clock->SetState(STATE_INACTIVE);
    clock->OnClick(5, 5, 0, nullptr);
    // The count is still the 1 from the Enter above, so the click on the inactive clock added
    // nothing.
    EXPECT_EQ(gCodes.size(), 1U);
}

TEST_F(PanelsTest, TheDialTurnsItsNeedlesAndLabelsItsTicks)
{
    CDial* dial = CDial::Create(Page());
    dial->GetElement()->SetWidth(120);
    dial->GetElement()->SetHeight(120);
    CPropertyList arc;
    // The expected angles fit 90 + value * 270 / 900, or 30 degrees for each 100. So 450 gives 90
    // + 135 = 225, and 1000 gives 90 + 300 = 390, past the end of the arc and not brought back
    // below 360.
    arc.Set(CDial::ATTRIBUTE_START_ANGLE, 0).Set(CDial::ATTRIBUTE_END_ANGLE, 270);
    dial->ApplyAttributes(arc.List());
    struct CASE {
        uint16_t Value;
        int32_t Angle;
    };
    for (const CASE c : {CASE{450, 225}, CASE{0, 90}, CASE{1000, 390}}) {
        // The value goes in as two bytes, low byte first: 450 is 0x01C2 and becomes C2, 01.
        const uint8_t value[2] = {static_cast<uint8_t>(c.Value & 0xFF), static_cast<uint8_t>(c.Value >> 8)};
        dial->SetItems(value);
        EXPECT_EQ(dial->GetNeedle()->GetRotation(), c.Angle);
    }
    EXPECT_EQ(dial->GetValueText(), u"1000");
    // The first tick has no text, and the following ones count in hundreds up to 900 at 270
    // degrees.
    EXPECT_EQ(dial->TickLabel(0), u"");
    EXPECT_EQ(dial->TickLabel(1), u"100");
    EXPECT_EQ(dial->TickLabel(9), u"900");
    EXPECT_TRUE(dial->ShowsTickLabel(270));

    CPropertyList circle;
    circle.Set(CDial::ATTRIBUTE_END_ANGLE, 360);
    dial->ApplyAttributes(circle.List());
    // On a full circle 360 degrees falls on the same spot as the tick at 0, so a label there is
    // held back, while the one at 330 still shows. On the open arc above, the last tick at 270
    // keeps its label.
    EXPECT_FALSE(dial->ShowsTickLabel(360));
    EXPECT_TRUE(dial->ShowsTickLabel(330));
    // No arc: nothing to divide by, and nothing drawn.
    CPropertyList none;
    none.Set(CDial::ATTRIBUTE_END_ANGLE, 0);
    dial->ApplyAttributes(none.List());
    EXPECT_EQ(dial->TickLabel(1), u"");
    // A file GUID for the face loads nothing but turns the dial's image display on.
    EXPECT_FALSE(dial->GetElement()->GetDrawImage());
    CPropertyList faceFile;
    faceFile.Set(CDial::ATTRIBUTE_FACE_FILE, 0);
    dial->ApplyAttributes(faceFile.List());
    EXPECT_TRUE(dial->GetElement()->GetDrawImage());
    RunFrameWork(GetEventContext());
}

TEST_F(PanelsTest, TheNewImageSlidesInWhileTheOldOneFades)
{
    CImageView* view = CImageView::Create(Page());
    view->GetElement()->SetWidth(200);
    view->GetElement()->SetHeight(40);
    CPropertyList style;
    style.Set(372, 110);
    view->ApplyAttributes(style.List());
    view->GetNewImage()->SetX(40);
    view->StartFadeIn();
    // Read after StartFadeIn, so the animation may have begun a little before this moment. The
    // tolerances in the checks below leave room for that.
    const uint64_t start = GetMilliseconds();
    GetAnimationManager().Tick(start + 1);
    // The image starts one view width to the right of its place, at 40 + 200 = 240, so after about
    // a millisecond it must still be at 230 or beyond.
    EXPECT_GE(view->GetNewImage()->GetX(), 230);
    GetAnimationManager().Tick(start + CImageView::FADE_MS / 2);
    // Half way from 240 to 40 is 140, and the old image's alpha is half way from 255 to 0, about
    // 128.
    EXPECT_NEAR(view->GetNewImage()->GetX(), 140, 4);
    EXPECT_NEAR(view->GetOldImage()->GetAlpha(), 128, 6);
    FinishAnimations();
    EXPECT_FALSE(view->IsFading());
    EXPECT_EQ(view->GetNewImage()->GetX(), 40);
    EXPECT_EQ(view->GetOldImage()->GetAlpha(), 0);
}

TEST_F(PanelsTest, TheAnimatedImagePlaysItsFramesAndTurnsAFixedImage)
{
    CAnimatedImage* image = CAnimatedImage::Create(Page());
    std::vector<uint16_t> shown;
    // Reads the image before moving on, so the first entry is the starting image. Seven reads
    // cover the cycle of six, 1844 down to 1839, and show it going round to 1844.
    for (int i = 0; i < 7; ++i) {
        shown.push_back(image->CurrentImage());
        image->OnFrame();
    }
    EXPECT_EQ(shown, (std::vector<uint16_t>{1844, 1843, 1842, 1841, 1840, 1839, 1844}));
    // Each frame is drawn anew, not the last one put on the screen again.
    image->GetElement()->SetWidth(36);
    image->GetElement()->SetHeight(36);
    image->GetElement()->Layout();
    // If a redraw were already pending here, the check after OnFrame would pass without OnFrame
    // having done anything.
    ASSERT_FALSE(image->GetElement()->NeedsRedraw());
    image->OnFrame();
    EXPECT_TRUE(image->GetElement()->NeedsRedraw());
    // Rate 1 switches to the long cycle, with images from 1845 to 1854 and a period of 33. Rate 7
    // afterwards leaves both the period and the long cycle as they are.
    image->SetFrameRate(1);
    EXPECT_TRUE(image->IsLongCycle());
    EXPECT_EQ(image->GetPeriod(), 33U);
    EXPECT_GE(image->CurrentImage(), 1845);
    EXPECT_LE(image->CurrentImage(), 1854);
    image->SetFrameRate(7);
    EXPECT_EQ(image->GetPeriod(), 33U);
    EXPECT_TRUE(image->IsLongCycle());

    image->SetFixedImage(110);
    image->SetRunning(true);
    // The angle is read after the start and the step is checked against it, modulo 360. Stopping
    // sets the angle back to 0.
    const uint16_t before = image->GetAngle();
    image->OnFrame();
    EXPECT_EQ(image->GetAngle(), (before + CAnimatedImage::TURN_STEP) % 360);
    image->SetRunning(false);
    EXPECT_EQ(image->GetAngle(), 0);
    RunFrameWork(GetEventContext());
}

namespace {

std::vector<uint32_t> gActions;

// Records which action an activation carries. Any other event, or one without an argument, is
// recorded as 0xFFFFFFFF, so it turns up as a wrong entry in the comparison and is not lost. The
// null test comes before the pointer is read.
void RecordAction(void*, uint32_t* code, void* argument)
{
    gActions.push_back(*code == GUI_EVENT_ACTIVATE && argument != nullptr ? *static_cast<uint32_t*>(argument)
                                                                          : 0xFFFFFFFF);
}

} // namespace

TEST_F(PanelsTest, AnImageButtonActsOnItsColumnItsKeysAndASecondaryClick)
{
    CImageButton* button = CImageButton::Create(Page());
    button->GetElement()->SetWidth(200);
    button->GetElement()->SetHeight(30);
    CPropertyList style;
    style.Set(CImageButton::ATTRIBUTE_BADGE, 120).Set(CImageButton::ATTRIBUTE_BADGE_OVER, 121);
    button->ApplyAttributes(style.List());
    int data = 0;
    button->SetCommandHandler(RecordAction, &data);
    EXPECT_TRUE(button->GetElement()->Navigate(ACTION_ENTER));
    button->OnClick(50, 10, 0, nullptr);
    // Enter is taken by the button and the click at x 50 lies outside the acting column, so
    // neither reports an action.
    EXPECT_TRUE(gActions.empty());
    button->OnClick(190, 10, 0, nullptr);
    button->OnPointerAux(50, 10, 0, nullptr);
    // ACTION_NONE says nothing about the key, so the button takes it from the event context. The
    // scan code therefore has to be in place before Navigate, and it is set back to 0 afterwards
    // so that no later step sees F4.
    GetEventContext().CurrentKey.Key.Key.ScanCode = CImageButton::SCAN_DELETE;
    EXPECT_TRUE(button->GetElement()->Navigate(ACTION_NONE));
    GetEventContext().CurrentKey.Key.Key.ScanCode = CImageButton::SCAN_F4;
    EXPECT_TRUE(button->GetElement()->Navigate(ACTION_NONE));
    GetEventContext().CurrentKey.Key.Key.ScanCode = 0;
    // In order: the click at x 190, the secondary click at x 50, Delete, then F4. The secondary
    // click acts even outside the column.
    EXPECT_EQ(gActions, (std::vector<uint32_t>{IMAGE_BUTTON_PRIMARY, IMAGE_BUTTON_SECONDARY, IMAGE_BUTTON_PRIMARY,
                                               IMAGE_BUTTON_SECONDARY}));

    // The badge shows while hovered, and its image changes while the pointer is over it.
    button->OnPointerEnter(50, 10, 0, nullptr);
    EXPECT_EQ(button->GetBadgeShown(), 120);
    // A move inside the button arrives as another OnPointerEnter with no leave between, so the
    // badge's image has to be chosen again on each one.
    button->OnPointerEnter(190, 17, 0, nullptr);
    EXPECT_EQ(button->GetBadgeShown(), 121);
    button->OnPointerEnter(50, 10, 0, nullptr);
    EXPECT_EQ(button->GetBadgeShown(), 120);
    button->OnPointerLeave(0, 0, 0, nullptr);
    EXPECT_FALSE(button->GetBadge()->IsVisible());

    gActions.clear();
    button->SetState(STATE_INACTIVE);
    button->OnClick(190, 10, 0, nullptr);
    button->OnPointerEnter(190, 17, 0, nullptr);
    EXPECT_TRUE(gActions.empty());
    EXPECT_FALSE(button->GetBadge()->IsVisible());
}

TEST_F(PanelsTest, TheSampleGraphKeepsOneSamplePerColumnInsideItsScale)
{
    CSampleGraph* graph = CSampleGraph::Create(Page());
    graph->GetElement()->SetWidth(200);
    graph->GetElement()->SetHeight(50);
    uint8_t settings[CSampleGraph::SETTINGS_SIZE] = {};
    // The scale is the value that reaches the top: in a graph 50 high, 100 lies at y 0 and 0 lies
    // at y 50.
    settings[CSampleGraph::SCALE_AT] = 100;
    graph->SetSettings(settings);
    // There are 50 samples more than the graph has columns, and 200 must be left.
    const std::vector<uint16_t> samples(250, 40);
    graph->SetSamples(samples);
    EXPECT_EQ(graph->GetSamples().size(), 200U);
    EXPECT_EQ(graph->SampleY(100), 0);
    EXPECT_EQ(graph->SampleY(0), 50);
    // Unbounded, 60000 would lie at 50 - 60000 * 50 / 100 = -29950, far above the graph, so it is
    // held at the top.
    EXPECT_EQ(graph->SampleY(60000), 0);
    RunFrameWork(GetEventContext());
    // No scale: the samples lie on the bottom and nothing is drawn.
    settings[CSampleGraph::SCALE_AT] = 0;
    graph->SetSettings(settings);
    // With the scale of 100 this sample would lie at 50 - 20 = 30. A scale of 0 cannot be divided
    // by, so it falls to the bottom.
    EXPECT_EQ(graph->SampleY(40), 50);
    settings[0] = 1;
    graph->SetSettings(settings);
    EXPECT_TRUE(graph->ShowsFanCurve());
    RunFrameWork(GetEventContext());
}

namespace {

// Stands in for the firmware's keyboard. The test sets the public fields to say where the keyboard
// is and how large, and reads X and Y back to see where the window put it. It lives on the test's
// stack and the window is given a pointer to it.
class CFakeKeyboard : public IScreenKeyboard {
public:
    bool GetPosition(int32_t& x, int32_t& y) override
    {
        x = X;
        y = Y;
        return true;
    }
    bool GetSize(uint32_t& width, uint32_t& height) override
    {
        width = Width;
        height = Height;
        return true;
    }
    void SetPosition(int32_t x, int32_t y) override
    {
        X = x;
        Y = y;
    }
    // Fills the whole span with one opaque colour, so any pixel of the shown picture can be
    // checked, and counts the calls.
    bool Draw(std::span<uint32_t> pixels, uint32_t, uint32_t) override
    {
        std::fill(pixels.begin(), pixels.end(), 0xFF336699);
        ++Draws;
        return true;
    }
    int32_t X = 0;
    int32_t Y = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    int Draws = 0;
};

} // namespace

TEST_F(PanelsTest, TheKeyboardWindowFollowsTheKeyboardAndStaysOnTheScreen)
{
    CFakeKeyboard keyboard;
    keyboard.X = 80;
    keyboard.Y = 60;
    keyboard.Width = 100;
    keyboard.Height = 50;
    COnScreenKeyboardWindow* window = COnScreenKeyboardWindow::Create(Page(), &keyboard);
    // The frame surrounds the keyboard with 2 at each side and at the bottom and the title of 10
    // on top. So x is 80 - 2 = 78, y is 60 - 10 = 50, the width is 100 + 4 = 104 and the height is
    // 10 + 50 + 2 = 62.
    window->Resize(true);
    CElement* frame = window->GetElement();
    EXPECT_EQ(window->GetTitleHeight(), 10);
    EXPECT_EQ(frame->GetX(), 78);
    EXPECT_EQ(frame->GetY(), 50);
    EXPECT_EQ(frame->GetWidth(), 104);
    EXPECT_EQ(frame->GetHeight(), 62);
    EXPECT_EQ(window->GetKeyboardElement()->GetWidth(), 100);
    EXPECT_EQ(window->GetKeyboardElement()->GetHeight(), 50);
    EXPECT_EQ(keyboard.Draws, 1);
    // The whole drawing is shown, its last row too.
    const CBitmap* picture = window->GetKeyboardElement()->GetImage();
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Height(), 50);
    EXPECT_EQ(picture->PixelAt(0, 0), 0xFF336699U);
    EXPECT_EQ(picture->PixelAt(99, 49), 0xFF336699U);

    // A press on the keyboard's picture does not move the window.
    window->OnPointerEnter(20, 20, 0, window->GetKeyboardElement());
    window->OnPointerDown(20, 20, 0, window->GetKeyboardElement());
    EXPECT_FALSE(window->DragTracker().IsActive());
    window->OnPointerUp(20, 20, 0, window->GetKeyboardElement());
    // Dropped partly off the right edge, it comes back and tells the keyboard its new place.
    window->OnPointerEnter(2, 2, 0, frame);
    window->OnPointerDown(2, 2, 0, frame);
    // Moves the frame as a drag would, between the press and the release. The release then pulls
    // it back until its right edge meets the screen's.
    frame->SetX(100);
    window->OnPointerUp(2, 2, 0, frame);
    EXPECT_EQ(frame->GetX(), SCREEN_WIDTH - 104);
    // The keyboard's new place is checked after the frame work has run. It is the frame's corner
    // plus the side and the title, so Y is again 50 + 10 = 60.
    RunFrameWork(GetEventContext());
    EXPECT_EQ(keyboard.X, SCREEN_WIDTH - 104 + COnScreenKeyboardWindow::SIDE);
    EXPECT_EQ(keyboard.Y, 50 + 10);

    // A size of nothing, or one beyond any screen, is not drawn.
    keyboard.Width = 0;
    window->Resize(true);
    keyboard.Width = 100000;
    window->Resize(true);
    // Still the single drawing from the first Resize, so neither the drop nor the two refused
    // sizes drew again.
    EXPECT_EQ(keyboard.Draws, 1);
}
