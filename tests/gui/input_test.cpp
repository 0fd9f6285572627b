// Pointer dispatching and the event loops: clicks, hover and capture on elements, keys and the vendor
// pointer read by the loops.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "gui/framework/event_loop.h"
#include "gui/framework/pointer_dispatcher.h"
#include "tests/gui/framework_fixture.h"

namespace {

// A widget that writes every pointer event it gets into a shared log.
class CRecorder : public CContainer {
public:
    static CRecorder* Create(CElement* parent, std::string name, std::vector<std::string>& log)
    {
        return new CRecorder(parent, std::move(name), log);
    }
    void OnPointerDown(int32_t, int32_t, uint32_t, CElement*) override { Log("down"); }
    void OnPointerUp(int32_t, int32_t, uint32_t, CElement*) override { Log("up"); }
    void OnPointerUpOutside(int32_t, int32_t, uint32_t, CElement*) override { Log("outside"); }
    void OnClick(int32_t, int32_t, uint32_t, CElement*) override
    {
        Log("click");
        if (RemoveOnClick) {
            GetElement()->RemoveFromParent();
        }
    }
    void OnPointerDrag(int32_t, int32_t, uint32_t, CElement*) override { Log("drag"); }
    void OnPointerEnter(int32_t, int32_t, uint32_t, CElement*) override { Log("over"); }
    void OnPointerLeave(int32_t, int32_t, uint32_t, CElement*) override { Log("leave"); }
    bool RemoveOnClick = false;

private:
    CRecorder(CElement* parent, std::string name, std::vector<std::string>& log)
        : CContainer(parent), m_name(std::move(name)), m_log(log)
    {
    }
    void Log(const char* what) { m_log.push_back(m_name + " " + what); }
    std::string m_name;
    std::vector<std::string>& m_log;
};

class CInputTest : public CFrameworkTest {
protected:
    void SetUp() override
    {
        CFrameworkTest::SetUp();
        m_dispatcher = std::make_unique<CPointerDispatcher>();
        m_dispatcher->PushRoot(Page());
        m_a = AddRecorder("a", 0);
        m_b = AddRecorder("b", 40);
    }
    void TearDown() override
    {
        m_dispatcher.reset();
        CFrameworkTest::TearDown();
    }

    CRecorder* AddRecorder(const char* name, int32_t y)
    {
        CRecorder* r = CRecorder::Create(Page(), name, m_log);
        CElement* e = r->GetElement();
        e->SetY(y);
        e->SetWidth(100);
        e->SetHeight(30);
        e->SetFocusable(true);
        e->SetActive(true);
        e->SetAcceptsPointer(true);
        m_dispatcher->Focus().Register(e, true);
        return r;
    }

    std::vector<std::string> TakeLog() { return std::exchange(m_log, {}); }

    std::vector<std::string> m_log;
    std::unique_ptr<CPointerDispatcher> m_dispatcher;
    CRecorder* m_a = nullptr;
    CRecorder* m_b = nullptr;
};

using LOG = std::vector<std::string>;

} // namespace

TEST_F(CInputTest, ClickNeedsPressAndReleaseWithoutMovement)
{
    m_dispatcher->Focus().SetFocus(m_b->GetElement());
    TakeLog();
    m_dispatcher->OnPrimaryDown(10, 10, 0);
    m_dispatcher->OnPrimaryUp(10, 10, 0);
    EXPECT_EQ(TakeLog(), (LOG{"a down", "b outside", "a up", "a click"}));
    EXPECT_EQ(m_dispatcher->Focus().GetFocused(), m_a->GetElement());

    // Any move between press and release cancels the click.
    m_dispatcher->OnPrimaryDown(10, 10, 0);
    m_dispatcher->OnPointerMove(11, 10, 0);
    m_dispatcher->OnPrimaryUp(11, 10, 0);
    EXPECT_EQ(TakeLog(), (LOG{"a down", "a drag", "a up"}));

    // A release over another element still goes to the pressed one.
    m_dispatcher->OnPrimaryDown(10, 25, 0);
    m_dispatcher->OnPrimaryUp(10, 42, 0);
    EXPECT_EQ(TakeLog(), (LOG{"a down", "a up", "a click"}));

    // A press on the bare page still tells the focused element that the release was outside it.
    m_dispatcher->OnPrimaryDown(150, 110, 0);
    m_dispatcher->OnPrimaryUp(150, 110, 0);
    EXPECT_EQ(TakeLog(), LOG{"a outside"});
}

TEST_F(CInputTest, HoverRepeatsInsideAnElementAndLeavesOnce)
{
    m_dispatcher->OnPointerMove(5, 5, 0);
    m_dispatcher->OnPointerMove(6, 5, 0);
    m_dispatcher->OnPointerMove(5, 45, 0);
    m_dispatcher->OnPointerMove(150, 110, 0);
    EXPECT_EQ(TakeLog(), (LOG{"a over", "a over", "a leave", "b over", "b leave"}));

    // While captured, moves go to the captured element only.
    m_dispatcher->OnPrimaryDown(5, 5, 0);
    m_dispatcher->OnPointerMove(5, 45, 0);
    m_dispatcher->OnPrimaryUp(5, 45, 0);
    EXPECT_EQ(TakeLog(), (LOG{"a down", "a drag", "a up"}));
}

TEST_F(CInputTest, SecondaryReleaseEndsTheCaptureSoHoverGoesOn)
{
    m_dispatcher->OnSecondaryDown(5, 5, 0);
    m_dispatcher->OnSecondaryUp(5, 5, 0);
    EXPECT_EQ(m_dispatcher->GetCaptured(), nullptr);
    m_dispatcher->OnPointerMove(5, 45, 0);
    EXPECT_EQ(TakeLog(), LOG{"b over"});
}

TEST_F(CInputTest, ElementRemovedByItsClickIsForgotten)
{
    m_a->RemoveOnClick = true;
    m_dispatcher->OnPointerMove(5, 5, 0);
    m_dispatcher->OnPrimaryDown(5, 5, 0);
    m_dispatcher->OnPrimaryUp(5, 5, 0);
    EXPECT_EQ(m_dispatcher->GetCaptured(), nullptr);
    EXPECT_EQ(m_dispatcher->GetHovered(), nullptr);
    m_dispatcher->OnPointerMove(5, 45, 0);
    EXPECT_EQ(TakeLog().back(), "b over");
}

// A front end that ends gives the root back: entering and leaving again and again leaves the stack
// as it was, and the page of the run before is the root again.
TEST_F(CInputTest, APoppedRootGivesTheEarlierRootBack)
{
    for (int visit = 0; visit < 3; ++visit) {
        m_dispatcher->PushRoot(nullptr);
        m_dispatcher->OnPointerMove(5, 5, 0);
        EXPECT_EQ(TakeLog(), LOG{});
        m_dispatcher->PopRoot();
        EXPECT_EQ(m_dispatcher->GetRoot(), Page());
    }
    m_dispatcher->PopRoot();
    EXPECT_EQ(m_dispatcher->GetRoot(), nullptr) << "nothing was pushed before the page";
    m_dispatcher->PopRoot();
    EXPECT_EQ(m_dispatcher->GetRoot(), nullptr);
}

TEST_F(CInputTest, DispatcherWithoutRootIgnoresEverythingAndSixthReceiverGetsNoSlot)
{
    m_dispatcher->PushRoot(nullptr);
    m_dispatcher->OnPrimaryDown(5, 5, 0);
    m_dispatcher->OnPrimaryUp(5, 5, 0);
    m_dispatcher->OnPointerMove(5, 5, 0);
    EXPECT_EQ(TakeLog(), LOG{});

    std::vector<std::unique_ptr<CPointerDispatcher>> more;
    for (int i = 0; i < GUI_EVENT_CONTEXT::POINTER_RECEIVERS - 1; ++i) {
        more.push_back(std::make_unique<CPointerDispatcher>());
        EXPECT_GE(more.back()->ReceiverIndex(), 0);
    }
    CPointerDispatcher sixth;
    EXPECT_EQ(sixth.ReceiverIndex(), -1);
}

namespace {

// Scripted inputs for the loops: a key-code protocol with a queue, and a vendor pointer whose
// position and state code the test sets.
struct FAKE_KEYS {
    VENDOR_KEY_CODE_PROTOCOL Protocol{};
    std::deque<VENDOR_KEY_RECORD> Queue;
};
FAKE_KEYS* gKeys = nullptr;

EFI_STATUS EFIAPI FakeReadKey(VENDOR_KEY_CODE_PROTOCOL*, VENDOR_KEY_RECORD* key)
{
    if (gKeys->Queue.empty()) {
        return EFI_NOT_READY;
    }
    *key = gKeys->Queue.front();
    gKeys->Queue.pop_front();
    return EFI_SUCCESS;
}

VENDOR_KEY_RECORD KeyWithScan(UINT16 scan)
{
    VENDOR_KEY_RECORD record{};
    record.Key.Key.ScanCode = scan;
    return record;
}

struct FAKE_POINTER {
    VENDOR_POINTER_PROTOCOL Protocol{};
    INT32 X = 0;
    INT32 Y = 0;
    UINT32 Code = POINTER_CODE_NONE;
    int Services = 0;
};
FAKE_POINTER* gPointer = nullptr;

EFI_STATUS EFIAPI FakeCall(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakePosition(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    *x = gPointer->X;
    *y = gPointer->Y;
    *wheel = 0;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeCode(VENDOR_POINTER_PROTOCOL*, UINT32* code)
{
    *code = gPointer->Code;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeService(VENDOR_POINTER_PROTOCOL*, VOID*)
{
    ++gPointer->Services;
    return EFI_SUCCESS;
}

class CRecordingKeys : public IKeyReceiver {
public:
    void OnKey(uint32_t action) override { Actions.push_back(action); }
    void Register(CElement*, bool) override {}
    void FocusFirst() override {}
    void Reset() override {}
    void SetFocus(CElement*) override {}
    CElement* GetFocused() override { return nullptr; }
    void FindFocusTarget(uint32_t, CElement**) override {}
    void AddChain(CElement* const*, int32_t) override {}
    void InsertChain(CElement*, CElement* const*, int32_t) override {}
    void RemoveChain(CElement*, CElement* const*, int32_t) override {}
    std::vector<uint32_t> Actions;
};

// Ends the loop that runs it after a number of passes.
class CPassCounter : public IEventListener {
public:
    void OnEvent(uint32_t, uint32_t) override
    {
        ++Passes;
        GetEventContext().RepaintRequest = true;
    }
    int Passes = 0;
};

class CLoopTest : public CInputTest {
protected:
    void SetUp() override
    {
        CInputTest::SetUp();
        gKeys = &m_keys;
        m_keys.Protocol.ReadKey = FakeReadKey;
        gPointer = &m_pointer;
        m_pointer.Protocol.Poll = FakeCall;
        m_pointer.Protocol.GetPosition = FakePosition;
        m_pointer.Protocol.GetStateCode = FakeCode;
        m_pointer.Protocol.Service = FakeService;
        GUI_EVENT_CONTEXT& context = GetEventContext();
        context.KeyCode = &m_keys.Protocol;
        m_device = std::make_unique<CGuiPointerDevice>(&m_pointer.Protocol, SCREEN_WIDTH, SCREEN_HEIGHT);
        SetPointerDevice(context, m_device.get());
        AddKeyReceiver(context, &m_recorder);
    }
    void TearDown() override
    {
        RemoveReceiver(GetEventContext(), &m_recorder);
        SetPointerDevice(GetEventContext(), nullptr);
        gModalSinglePass = false;
        CInputTest::TearDown();
    }

    FAKE_KEYS m_keys;
    FAKE_POINTER m_pointer;
    std::unique_ptr<CGuiPointerDevice> m_device;
    CRecordingKeys m_recorder;
};

} // namespace

TEST_F(CLoopTest, OnlyTheFirstQueuedKeyOfAPassCountsAndShiftReportsAreNoKeys)
{
    VENDOR_KEY_RECORD shiftOnly{};
    shiftOnly.Key.KeyState.KeyToggleState = EFI_KEY_STATE_EXPOSED;
    m_keys.Queue = {shiftOnly};
    EXPECT_FALSE(PollKeyboard(GetEventContext()));

    m_keys.Queue = {KeyWithScan(SCAN_DOWN), KeyWithScan(SCAN_UP), KeyWithScan(SCAN_UP)};
    EXPECT_TRUE(PollKeyboard(GetEventContext()));
    EXPECT_TRUE(m_keys.Queue.empty());
    EXPECT_EQ(m_recorder.Actions, std::vector<uint32_t>{ACTION_DOWN});
}

TEST_F(CLoopTest, WheelNotchesBecomeUpAndDownAndUnchangedStatesAreDropped)
{
    m_pointer.Code = POINTER_CODE_WHEEL_DOWN;
    EXPECT_TRUE(PollPointer(GetEventContext()));
    EXPECT_FALSE(PollPointer(GetEventContext()));
    m_pointer.Code = POINTER_CODE_NONE;
    EXPECT_TRUE(PollPointer(GetEventContext()));
    m_pointer.Code = POINTER_CODE_WHEEL_UP;
    EXPECT_TRUE(PollPointer(GetEventContext()));
    EXPECT_EQ(m_recorder.Actions, (std::vector<uint32_t>{ACTION_DOWN, ACTION_UP}));
}

TEST_F(CLoopTest, PointerStatesReachTheDispatcherAsAClick)
{
    m_pointer.X = 20;
    m_pointer.Y = 50;
    PollPointer(GetEventContext());
    m_pointer.Code = POINTER_CODE_PRIMARY_HELD;
    PollPointer(GetEventContext());
    m_pointer.Code = POINTER_CODE_NONE;
    PollPointer(GetEventContext());
    EXPECT_EQ(TakeLog(), (LOG{"b over", "b down", "a outside", "b up", "b click", "b over"}));
    EXPECT_EQ(GetEventContext().PointerX, 20);
    EXPECT_EQ(GetEventContext().PointerY, 50);
}

TEST_F(CLoopTest, LoopsEndWhenTheirFlagIsSetAndTheMainLoopServesThePointer)
{
    CPassCounter counter;
    GUI_EVENT_CONTEXT& context = GetEventContext();
    AddEventListener(context, &counter, LISTENER_PAINT, 0);
    context.RepaintRequest = true;
    gModalSinglePass = true;
    RunModalLoop(context);
    EXPECT_EQ(counter.Passes, 1);
    EXPECT_EQ(m_pointer.Services, 0);

    // Esc ends the main loop from a key receiver, at the end of its pass.
    class CQuitOnKey : public CRecordingKeys {
    public:
        void OnKey(uint32_t) override { GetEventContext().Quit = true; }
    } quitter;
    AddKeyReceiver(context, &quitter);
    m_keys.Queue = {KeyWithScan(SCAN_ESC)};
    RunEventLoop(context);
    EXPECT_EQ(m_pointer.Services, 1);
    RemoveReceiver(context, &quitter);
    RemoveEventListener(context, &counter);
}
