// The element tree, compositor, focus manager, timers and animations working together.
#include "tests/gui/framework_fixture.h"

#include <vector>

#include "gui/framework/animation.h"
#include "gui/framework/clock.h"
#include "gui/framework/deferred_release.h"
#include "gui/framework/image_cache.h"
#include "tests/gui/picture_files.h"

namespace {

// Exercises the GUI framework without a real display, through its public calls and the state they
// leave behind. Tests on the fixture build small element trees, change them, run frames and then
// read pixels, dirty rectangles, focus or recorded key actions. The probe, timer, recorder and
// receiver classes are the observers: the framework calls them, they count or store, and the test
// compares. The event context, the compositor and the animation manager are reached through global
// getters, so tests that use them directly reset the context first, and local objects registered
// there have to be removed before they go out of scope.
std::vector<uint32_t> Snapshot(CBitmap& b)
{
    // Neither pointer converts to uint32_t, so the braces pick the range constructor. The result
    // is a copy that later painting into the bitmap cannot change.
    return {b.Pixels(), b.Pixels() + b.PixelCount()};
}

// A container that records what reached it and can act on its own element from its handlers.
class CProbe : public CContainer {
public:
    // The constructor is private, so a probe is always made on the heap. No test deletes the
    // pointer it gets back.
    static CProbe* Create(CElement* parent) { return new CProbe(parent); }
    void OnClick(int32_t, int32_t, uint32_t, CElement*) override
    {
        ++Clicks;
        // The click is counted before the removal, so the count does not depend on what the
        // removal does to the element.
        if (RemoveSelfOnClick) {
            GetElement()->RemoveFromParent();
            // Still safe to touch: the dispatch keeps the element and this widget alive.
            GetElement()->SetId(99);
        }
    }
    void OnBlur() override
    {
        // The base class handles the blur first; the probe only adds its count and replaces
        // nothing.
        CContainer::OnBlur();
        ++Blurs;
    }
    // The action is recorded whatever the answer is. With Handles false the probe still shows that
    // the key arrived, while the caller is told to look further.
    bool OnNavigate(uint32_t action) override
    {
        Navigated.push_back(action);
        return Handles;
    }
    int Clicks = 0;
    int Blurs = 0;
    bool RemoveSelfOnClick = false;
    bool Handles = true;
    std::vector<uint32_t> Navigated;

private:
    explicit CProbe(CElement* parent) : CContainer(parent) {}
};

// Probes are 20 high and callers place them 30 apart, so they never overlap and a point or a focus
// step belongs to one of them. They are both focusable and active, which a plain box is not made
// to be.
CProbe* AddProbe(CElement* parent, int32_t y)
{
    CProbe* probe = CProbe::Create(parent);
    probe->GetElement()->SetY(y);
    probe->GetElement()->SetWidth(50);
    probe->GetElement()->SetHeight(20);
    probe->GetElement()->SetFocusable(true);
    probe->GetElement()->SetActive(true);
    return probe;
}

} // namespace

TEST_F(CFrameworkTest, IncrementalPaintEqualsFullRepaint)
{
    CElement* backdrop = AddBox(Page(), 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0xFF0D1116);
    CElement* panel = AddBox(Page(), 10, 10, 100, 80, 0xFF161B21);
    // Half-transparent colours make mistakes visible: a pixel blended twice, or blended over stale
    // content, ends up with a different value from one painted once.
    CElement* row = AddBox(panel, 8, 8, 84, 20, 0x8020272F);
    CElement* accent = AddBox(panel, 8, 40, 30, 30, 0xFF1CECFE);
    CElement* floating = AddBox(Page(), 90, 60, 50, 40, 0x80F08040);
    RunFrame();

    // The box leaves columns 90 to 139 and lands on 20 to 69, so both the area it uncovers and the
    // one it now covers need painting.
    floating->SetX(20);
    row->SetVisible(false);
    RunFrame();
    // No frame runs between the move and the removal, so the accent was never painted at 44. What
    // has to be repaired is the place where it was last painted, at 40.
    accent->SetY(44);
    accent->RemoveFromParent();
    // A change of order alone moves nothing, yet the overlap of the panel and the floating box
    // must be painted again.
    panel->BringToFront();
    row->SetVisible(true);
    floating->SetBackgroundColour(0xC06CE55A);
    RunFrame();

    CBitmap* screen = GetCompositor().GetScreenBitmap();
    // Taken before the full repaint, because the same screen bitmap is painted over by the next
    // frame.
    const auto incremental = Snapshot(*screen);
    SavePicture(*screen, "framework_incremental");
    m_root->GetScreenElement()->Invalidate();
    RunFrame();
    EXPECT_EQ(incremental, Snapshot(*screen));
    // The point (2, 2) lies outside the panel and the floating box, so it shows the opaque
    // backdrop. Without this check two equally blank pictures would pass as equal.
    EXPECT_EQ(screen->PixelAt(2, 2), 0xFF0D1116U);
    (void)backdrop;
}

TEST_F(CFrameworkTest, DirtyRectanglesMergeUntilDisjointAndOverflowToTheScreen)
{
    CCompositor& compositor = GetCompositor();
    // The fixture invalidates the whole screen. This frame uses that up, so the counts below come
    // from this test's own rectangles.
    RunFrame();
    CElement* a = AddBox(Page(), 0, 0, 10, 10, 0xFFFFFFFF);
    CElement* b = AddBox(Page(), 40, 0, 10, 10, 0xFFFFFFFF);
    RunFrame();
    a->Invalidate();
    // Invalidating the same area a second time must not add an entry.
    a->Invalidate();
    EXPECT_EQ(compositor.DirtyCount(), 1);
    b->Invalidate();
    EXPECT_EQ(compositor.DirtyCount(), 2);
    // One rectangle over both leaves a single live entry: no pixel is blended twice.
    CElement* bridge = AddBox(Page(), 5, 0, 40, 5, 0);
    // The bridge spans columns 5 to 44 and so touches a, at 0 to 9, as well as b, at 40 to 49.
    // Joined, the three cover 0 to 49.
    bridge->Invalidate();
    int live = 0;
    for (int32_t i = 0; i < compositor.DirtyCount(); ++i) {
        // Empty entries are passed over, so the check holds even if merged rectangles leave empty
        // places in the list.
        live += compositor.DirtyRectangle(i).IsEmpty() ? 0 : 1;
    }
    EXPECT_EQ(live, 1);
    RunFrame();
    // Off screen adds nothing; the 41st disjoint rectangle turns into the whole screen.
    CElement* far = AddBox(Page(), 500, 500, 10, 10, 0xFFFFFFFF);
    RunFrame();
    far->Invalidate();
    EXPECT_EQ(compositor.DirtyCount(), 0);
    CElement* cell = AddBox(Page(), 0, 0, 1, 1, 0xFFFFFFFF);
    RunFrame();
    for (int i = 0; i < CCompositor::MAX_DIRTY_RECTANGLES + 1; ++i) {
        // The cell stops on a grid with a step of 8 and is one pixel in size, so its stops stay
        // disjoint and on screen: i = 39 gives (152, 8) and i = 40 gives (0, 16). No frame runs in
        // the loop, so the rectangles pile up.
        cell->SetX((i % 20) * 8);
        cell->SetY((i / 20) * 8);
    }
    EXPECT_EQ(compositor.DirtyCount(), 1);
    EXPECT_EQ(compositor.DirtyRectangle(0), compositor.GetScreenRectangle());
}

TEST_F(CFrameworkTest, ElementRemovedInsideItsOwnHandlerLeavesEveryList)
{
    CProbe* probe = AddProbe(Page(), 10);
    CProbe* other = AddProbe(Page(), 40);
    CElement* element = probe->GetElement();
    m_focus.Register(element, true);
    m_focus.Register(other->GetElement(), true);
    m_focus.SetFocus(element);
    CTimerManager& timers = GetTimerManager();
    const uint32_t timer = timers.AddElementTimer(element, 1, 0);
    ASSERT_NE(timer, CTimerManager::NO_TIMER);
    // The element is now known to the focus manager, the timers and the compositor at once, and
    // its removal has to clear all three.
    GetCompositor().SetCurrentPageElement(element);
    probe->RemoveSelfOnClick = true;

    // Neither element nor probe is used after this call. The checks below ask the lists instead.
    element->Click(0, 0, 0, element);

    EXPECT_EQ(m_focus.Count(), 1);
    CElement* focused = nullptr;
    m_focus.FindFocusTarget(FOCUS_CURRENT, &focused);
    EXPECT_EQ(focused, nullptr);
    EXPECT_EQ(gFocusedElement, nullptr);
    EXPECT_EQ(GetCompositor().GetCurrentPageElement(), nullptr);
    // The timer entry is gone: ticking does not touch the dead element.
    timers.OnTimerTick();
    // With no focused element and no current page left, the key has nowhere to go, and sending it
    // must do no harm.
    m_focus.OnKey(ACTION_DOWN);
    EXPECT_EQ(Page()->GetFirstChild(), other->GetElement());
}

TEST_F(CFrameworkTest, FocusMovesOnlyToEnabledEntriesWithoutWrapping)
{
    CProbe* first = AddProbe(Page(), 0);
    CProbe* second = AddProbe(Page(), 30);
    CProbe* third = AddProbe(Page(), 60);
    m_focus.Register(first->GetElement(), false);
    m_focus.Register(second->GetElement(), true);
    m_focus.Register(third->GetElement(), true);
    // Registering an element a second time leaves the count at three.
    m_focus.Register(second->GetElement(), true);
    EXPECT_EQ(m_focus.Count(), 3);
    // The first entry is disabled, so the focus goes to the second.
    m_focus.FocusFirst();
    EXPECT_TRUE(second->IsFocused());
    // Asking for a disabled entry leaves the focus where it was instead of clearing it.
    m_focus.SetFocus(first->GetElement());
    EXPECT_TRUE(second->IsFocused());
    CElement* out = nullptr;
    m_focus.FindFocusTarget(FOCUS_FORWARD, &out);
    EXPECT_EQ(out, third->GetElement());
    m_focus.SetFocus(third->GetElement());
    EXPECT_EQ(second->Blurs, 1);
    // Cleared first, so the check holds whether a search that finds nothing writes null or leaves
    // the pointer alone.
    out = nullptr;
    m_focus.FindFocusTarget(FOCUS_FORWARD, &out);
    EXPECT_EQ(out, nullptr);
    m_focus.FindFocusTarget(FOCUS_BACKWARD, &out);
    EXPECT_EQ(out, second->GetElement());
}

TEST_F(CFrameworkTest, KeysGoToTheFocusedElementOrItsRouteOrThePage)
{
    CProbe* page = CProbe::Create(Page());
    GetCompositor().SetCurrentPageElement(page->GetElement());
    CProbe* a = AddProbe(page->GetElement(), 0);
    CProbe* b = AddProbe(page->GetElement(), 30);
    // Nothing is registered or focused yet, so the key falls to the current page.
    m_focus.OnKey(ACTION_UP);
    EXPECT_EQ(page->Navigated, std::vector<uint32_t>{ACTION_UP});
    m_focus.Register(a->GetElement(), true);
    m_focus.Register(b->GetElement(), true);
    m_focus.SetFocus(a->GetElement());
    // Key routing passes the keys of a on to the entry after it, which is b, and a itself sees
    // none of them.
    a->GetElement()->SetKeyRouting(true);
    m_focus.OnKey(ACTION_DOWN);
    EXPECT_EQ(b->Navigated, std::vector<uint32_t>{ACTION_DOWN});
    EXPECT_TRUE(a->Navigated.empty());
    // The last entry has nothing after it: it keeps its own keys.
    m_focus.SetFocus(b->GetElement());
    b->GetElement()->SetKeyRouting(true);
    // Only the return value changes. The action is still recorded by b, and LEFT has not been sent
    // before, so back() identifies this key in both lists.
    b->Handles = false;
    m_focus.OnKey(ACTION_LEFT);
    EXPECT_EQ(b->Navigated.back(), uint32_t{ACTION_LEFT});
    // Unhandled, it bubbles to the ancestors.
    EXPECT_EQ(page->Navigated.back(), uint32_t{ACTION_LEFT});
}

TEST_F(CFrameworkTest, PointerHitTestPrefersElementsThatAcceptThePointer)
{
    CProbe* button = AddProbe(Page(), 10);
    // The label covers columns 2 to 31 and rows 12 to 21 of the screen, so the point (5, 15) is
    // inside both elements. It was never made active, so it is skipped when the pointer has to be
    // accepted.
    CElement* label = AddBox(button->GetElement(), 2, 2, 30, 10, 0xFFFFFFFF);
    EXPECT_EQ(m_root->GetScreenElement()->HitTest(5, 15, true), button->GetElement());
    EXPECT_EQ(m_root->GetScreenElement()->HitTest(5, 15, false), label);
    button->SetState(STATE_HIDDEN);
    EXPECT_FALSE(button->GetElement()->IsVisible());
    EXPECT_FALSE(button->GetElement()->IsActive());
    // Something behind the button may still be hit, so the test rules out the button and does not
    // expect null.
    EXPECT_NE(m_root->GetScreenElement()->HitTest(5, 15, true), button->GetElement());
}

TEST(Clock, TicksConvertToMillisecondsForAnyFrequency)
{
    for (uint64_t frequency : {uint64_t{1000}, uint64_t{3'000'000'000}, uint64_t{1} << 40, uint64_t{2'400'000'004}}) {
        EXPECT_EQ(TicksToUnits(frequency, frequency, 1000), 1000U);
        EXPECT_EQ(TicksToUnits(frequency / 2, frequency, 1000), 500U);
        // Each frequency is a multiple of 4, so the quarter is exact: an hour and a quarter second
        // is 3,600,000 + 250 milliseconds.
        EXPECT_EQ(TicksToUnits(frequency * 3600 + frequency / 4, frequency, 1000), 3600250U);
    }
    // A frequency of zero gives zero instead of a division by zero.
    EXPECT_EQ(TicksToUnits(5, 0, 1000), 0U);
}

// The test counter moves on by one at each read, and the calibration sees it move by one across its
// millisecond: two readings in a row are one millisecond apart, the first one included.
TEST_F(CFrameworkTest, TheFirstReadingOfTheClockFollowsItsCalibration)
{
    const uint64_t first = GetMilliseconds();
    EXPECT_EQ(GetMilliseconds(), first + 1);
}

namespace {

class CCountingTimer : public ITimerTarget {
public:
    void OnTimerTick() override
    {
        ++Runs;
        if (Reenter) {
            // Cleared before the nested call; otherwise a tick run inside it would start yet
            // another one.
            Reenter = false;
            RunDueTimers(GetEventContext(), Now);
        }
    }
    int Runs = 0;
    bool Reenter = false;
    uint64_t Now = 0;
};

class CRecorder : public IAnimationListener {
public:
    void OnAnimationProgress(uint32_t, double eased) override { Values.push_back(eased); }
    void OnAnimationFinished(uint32_t) override { ++Finished; }
    std::vector<double> Values;
    int Finished = 0;
};

} // namespace

TEST(EventContext, LateTimersCatchUpOnceAndKeepTheirPhase)
{
    GUI_EVENT_CONTEXT context;
    CCountingTimer timer;
    ASSERT_NE(AddContextTimer(context, &timer, 100, 1000), NO_SLOT);
    // With a period of 100 from 1000, the ticks at 1100, 1200 and 1300 are due. The next stays at
    // 1400 and does not move to 1450.
    RunDueTimers(context, 1350);
    EXPECT_EQ(timer.Runs, 3);
    RunDueTimers(context, 1399);
    EXPECT_EQ(timer.Runs, 3);
    RunDueTimers(context, 1400);
    EXPECT_EQ(timer.Runs, 4);
}

TEST(EventContext, TimerHandlerThatRunsALoopDoesNotRepeatItsTicks)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    InitEventContext(context);
    CCountingTimer timer;
    timer.Reenter = true;
    timer.Now = 1300;
    AddContextTimer(context, &timer, 100, 1000);
    RunDueTimers(context, 1300);
    // The first tick runs the timers again for the same moment. The ticks at 1100, 1200 and 1300
    // still add up to three, whichever call runs them.
    EXPECT_EQ(timer.Runs, 3);
    // The timer lives on the stack while the context is global, so it must be taken out before the
    // test returns.
    RemoveContextTimer(context, &timer);
}

namespace {

std::vector<int> gReleased;
// Nothing is freed here: the number behind the pointer is read when the release happens, so the
// integers have to live until then.
void RecordRelease(void* object)
{
    gReleased.push_back(*static_cast<int*>(object));
}

// A key handler that takes things down, then changes the focus, which is a dispatch of its own.
struct CReleasingReceiver : IKeyReceiver {
    int First = 1;
    int Second = 2;
    std::vector<int> SeenInHandler;
    void OnKey(uint32_t) override
    {
        // The global SetFocus called next reaches this receiver's own SetFocus, which hands over
        // Second while the key dispatch is still running.
        ReleaseAfterDispatch(RecordRelease, &First);
        ::SetFocus(GetEventContext(), nullptr);
        // Copied after the nested dispatch has returned, to show whether its end already released
        // something.
        SeenInHandler = gReleased;
    }
    void SetFocus(CElement*) override { ReleaseAfterDispatch(RecordRelease, &Second); }
    void Register(CElement*, bool) override {}
    void FocusFirst() override {}
    void Reset() override {}
    CElement* GetFocused() override { return nullptr; }
    void FindFocusTarget(uint32_t, CElement**) override {}
    void AddChain(CElement* const*, int32_t) override {}
    void InsertChain(CElement*, CElement* const*, int32_t) override {}
    void RemoveChain(CElement*, CElement* const*, int32_t) override {}
};

} // namespace

TEST(EventContext, WhatAHandlerReleasesGoesWhenTheOutermostDispatchReturns)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    InitEventContext(context);
    CReleasingReceiver receiver;
    AddKeyReceiver(context, &receiver);
    gReleased.clear();
    DispatchKeyAction(context, ACTION_ENTER);
    EXPECT_TRUE(receiver.SeenInHandler.empty()); // the nested focus change did not free either
    // Both go in the order in which they were handed over.
    EXPECT_EQ(gReleased, (std::vector<int>{1, 2}));
    EXPECT_FALSE(InEventDispatch());

    int now = 3;
    // No dispatch is running, so the release happens at once.
    ReleaseAfterDispatch(RecordRelease, &now);
    EXPECT_EQ(gReleased, (std::vector<int>{1, 2, 3}));
    RemoveReceiver(context, &receiver);
}

TEST(EventContext, EleventhListenerIsRefused)
{
    GUI_EVENT_CONTEXT context;
    struct : IEventListener {
        void OnEvent(uint32_t, uint32_t) override {}
    } listener;
    for (int i = 0; i < GUI_EVENT_CONTEXT::LISTENERS; ++i) {
        // The same listener takes a new slot each time, so duplicates are not merged and the table
        // fills up.
        EXPECT_EQ(AddEventListener(context, &listener, LISTENER_PAINT, 0), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(AddEventListener(context, &listener, LISTENER_PAINT, 0), NO_SLOT);
}

TEST(Animation, ProgressFinishesAndStartsAgainInItsOwnSlot)
{
    InitEventContext(GetEventContext());
    CRecorder recorder;
    CAnimation animation;
    animation.SetDuration(100);
    animation.SetEasing(EaseLinear);
    animation.SetListener(&recorder, 0);
    animation.Start(1000);
    const int32_t slot = animation.Record().SlotIndex;
    // A time read just before the start is no time at all, not a finished animation.
    GetAnimationManager().Tick(999);
    ASSERT_EQ(recorder.Values.size(), 1U);
    EXPECT_DOUBLE_EQ(recorder.Values[0], 0.0);
    EXPECT_EQ(recorder.Finished, 0);
    // 50 of 100 milliseconds have passed, which the linear easing reports as 0.5.
    GetAnimationManager().Tick(1050);
    ASSERT_EQ(recorder.Values.size(), 2U);
    EXPECT_DOUBLE_EQ(recorder.Values[1], 0.5);
    GetAnimationManager().Tick(1100);
    EXPECT_DOUBLE_EQ(recorder.Values.back(), 1.0);
    EXPECT_EQ(recorder.Finished, 1);
    EXPECT_FALSE(animation.Record().Running);
    animation.Start(2000);
    EXPECT_EQ(animation.Record().SlotIndex, slot);
    ANIMATION_RECORD half;
    half.Progress = 0.5;
    // At one half, the first curve gives 1 - 0.5 * 0.5 = 0.75 and the second 0.5 * 0.5 * 0.5 =
    // 0.125.
    EXPECT_DOUBLE_EQ(EaseOut(half), 0.75);
    EXPECT_DOUBLE_EQ(EaseCubic(half), 0.125);
}

TEST(Animation, DestroyedAnimationIsNeverTickedAgain)
{
    InitEventContext(GetEventContext());
    CRecorder recorder;
    {
        CAnimation animation;
        animation.SetDuration(100);
        animation.SetListener(&recorder, 0);
        // The animation is still running when the block ends, and the recorder outlives it, so a
        // leftover entry would show up in Values.
        animation.Start(0);
    }
    GetAnimationManager().Tick(50);
    EXPECT_TRUE(recorder.Values.empty());
}

TEST(BoxBlur, UniformColourStaysAndBecomesOpaque)
{
    std::vector<uint32_t> pixels(37 * 23, 0x80406080);
    BoxBlur(pixels.data(), 10, 37, 23);
    for (uint32_t p : pixels) {
        // Averaging equal pixels changes no colour, at the edges either. Only the alpha goes from
        // 0x80 to 0xFF.
        ASSERT_EQ(p, 0xFF406080U);
    }
}

namespace {

int gFileReads = 0;

// Each read fails with no data, so the count alone tells whether the cache got as far as asking
// for a file.
std::unique_ptr<uint8_t[]> CountingRead(const char*, size_t* size)
{
    ++gFileReads;
    *size = 0;
    return nullptr;
}

} // namespace

// A path longer than a file name may be reaches no volume; raw pixels fill at most the bitmap, however
// long the buffer says it is; a bitmap replaced under its name stays readable for whoever shows it.
TEST(ImageCache, LongPathsAndLongPixelBuffersAreBoundedAndReplacedBitmapsStay)
{
    CImageCache cache;
    cache.SetSources({.ReadFile = CountingRead});
    gFileReads = 0;
    const std::string longest(IMAGE_PATH_MAX, 'a');
    const std::string tooLong(IMAGE_PATH_MAX + 1, 'a');
    EXPECT_EQ(cache.LoadImageByPath(tooLong.c_str()), cache.Placeholder());
    EXPECT_EQ(gFileReads, 0);
    (void)cache.LoadImageByPath(longest.c_str());
    EXPECT_EQ(gFileReads, 1);

    const uint8_t name[IMAGE_NAME_SIZE] = {'r', 'a', 'w'};
    std::vector<uint32_t> pixels(64, 0xFF112233);
    // The buffer is announced as 64 pixels, but a 2 by 2 bitmap has room for four.
    const CBitmap* first = cache.StoreRawPixels(pixels.data(), pixels.size() * sizeof(uint32_t), 2, 2, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->PixelAt(1, 1), 0xFF112233u);
    // Overwriting the caller's buffer also shows that the first bitmap holds its own copy of the
    // pixels.
    std::fill(pixels.begin(), pixels.end(), 0xFF445566);
    // Eight bytes are two pixels for a bitmap of three, so the third gets no data.
    const CBitmap* second = cache.StoreRawPixels(pixels.data(), 2 * sizeof(uint32_t), 3, 1, name);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->PixelAt(1, 0), 0xFF445566u);
    EXPECT_EQ(second->PixelAt(2, 0), 0u) << "pixels beyond the buffer stay clear";
    EXPECT_EQ(first->PixelAt(0, 0), 0xFF112233u) << "the replaced bitmap is still there";
}
