// Entering and leaving the graphical front end on the simulated display with the engine loaded and
// the board's forms published: the mode choice, the protocols it needs, the engine's entry state, the
// first painted frame and the teardown.
#include <gtest/gtest.h>

#include <algorithm>

#include "efi_globals.h"
#include "engine/forms/formset_loading.h"
#include "engine/hooks/hooks.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/blank_page.h"
#include "gui/framework/front_end/front_end_start.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/screen_scale.h"
#include "gui/framework/text_label.h"
#include "gui/framework/widget.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/gui/picture_files.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/pointer.h"

namespace {

// Runs the graphical front end from entry to exit and checks what it leaves behind. The fixture
// loads the engine, publishes the board's forms and registers a set of page callbacks;
// EnterGraphicalSetup then calls them in the course of a run. A paint listener copies the
// framebuffer and asks the event loop to quit, so the call returns and the tests can look at the
// results. The pointer stubs and the callbacks write to file-level records that outlive a test,
// which is why SetUp resets them before each one.
struct POINTER_CALLS {
    int Stops = 0;
    int Services = 0;
    INT32 RangeRight = 0;
};
POINTER_CALLS gCalls;

EFI_STATUS EFIAPI Succeed(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Stop(VENDOR_POINTER_PROTOCOL*)
{
    // Counted so that the tests can tell one stop per run from none or several.
    ++gCalls.Stops;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetRange(VENDOR_POINTER_PROTOCOL*, INT32, INT32, INT32 right, INT32)
{
    // Only the right bound is kept; it is compared with the width of the chosen mode.
    gCalls.RangeRight = right;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetValue(VENDOR_POINTER_PROTOCOL*, UINT32)
{
    return EFI_SUCCESS;
}
// The same point is reported on each call, so the pointer does not move between two polls.
EFI_STATUS EFIAPI Position(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    *x = 100;
    *y = 100;
    *wheel = 0;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StateCode(VENDOR_POINTER_PROTOCOL*, UINT32* code)
{
    *code = POINTER_CODE_NONE;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Service(VENDOR_POINTER_PROTOCOL*, VOID*)
{
    ++gCalls.Services;
    return EFI_SUCCESS;
}

// One stub serves several members where the signatures match: Succeed stands in for four and
// SetValue for two.
VENDOR_POINTER_PROTOCOL MakePointer()
{
    VENDOR_POINTER_PROTOCOL p{};
    p.Reset = p.Poll = p.Resume = p.Pause = Succeed;
    p.SetRange = SetRange;
    p.GetPosition = Position;
    p.SetReportMode = SetValue;
    p.GetStateCode = StateCode;
    p.Stop = Stop;
    p.SetCursorState = SetValue;
    p.Service = Service;
    return p;
}

// The pages of these tests: one label; the first painted frame is kept and ends the loop.
struct TEST_PAGES {
    // Set when the pages are built and cleared when they end; the element tree it belongs to does
    // not outlive the run.
    CTextLabel* Label = nullptr;
    // A copy, because the framebuffer itself is cleared by the time the front end returns.
    std::vector<UINT32> FirstFrame;
    int Ends = 0;
};
TEST_PAGES gTestPages;

class CQuitAfterPaint : public IEventListener {
public:
    void OnEvent(uint32_t, uint32_t) override
    {
        // Each paint event would overwrite the copy. It stays the first frame because Quit is set
        // right after it.
        gTestPages.FirstFrame = CSimulatedFirmware::Current().Graphics().Framebuffer();
        GetEventContext().Quit = true;
    }
} gQuitter;

EFI_STATUS BuildPages(CRootWidget* root)
{
    gTestPages.Label = CTextLabel::Create(root->GetPageElement());
    CElement* e = gTestPages.Label->GetElement();
    e->SetX(40);
    e->SetY(40);
    e->SetWidth(400);
    e->SetHeight(60);
    e->SetTextColour(0xFFFFFFFF);
    // The opaque background is not black, so the label leaves coloured pixels in the frame besides
    // its text.
    e->SetBackgroundColour(0xFF1B2A4A);
    gTestPages.Label->SetFontSize(28);
    gTestPages.Label->SetText(u"Vexa Setup · 设置 · Настройка");
    return EFI_SUCCESS;
}

// What the pages see of the engine when they start.
struct ENTRY_STATE {
    // These start out false, so a run that never reaches StartPages leaves them so, which the
    // flash utility test relies on.
    bool FormsParsed = false;
    bool SnapshotMatchesWorkingCache = false;
    bool DefaultsBuilt = false;
    // The blank page's element, full screen and opaque black, while the pages start.
    int32_t BlankWidth = 0;
    int32_t BlankHeight = 0;
    ARGB BlankBackground = 0;
};
ENTRY_STATE gEntry;

bool SnapshotMatchesWorkingCache()
{
    // A snapshot that is the working cache itself would match trivially, so the same pointer
    // counts as a failure, as do a missing snapshot and a different number of entries.
    if (gSetupEntryCache == nullptr || gSetupEntryCache == gVariableCache ||
        gSetupEntryCacheCount != gVariableCacheCount) {
        return false;
    }
    for (UINT32 i = 0; i < gVariableCacheCount; ++i) {
        const VARIABLE_CACHE_ENTRY& a = gSetupEntryCache[i];
        const VARIABLE_CACHE_ENTRY& b = gVariableCache[i];
        // Entries match when the sizes are equal and the bytes are the same in two different
        // buffers, so a snapshot sharing memory with the cache fails. For size 0 the buffers are
        // not looked at and may both be null.
        if (a.Size != b.Size || (a.Size != 0 && (a.Buffer == b.Buffer || memcmp(a.Buffer, b.Buffer, a.Size) != 0))) {
            return false;
        }
    }
    return true;
}

EFI_STATUS StartPages()
{
    // Everything is recorded here, during the run, because the snapshot and the working cache are
    // gone once the front end has returned.
    gEntry.FormsParsed = GetFormTables() != nullptr;
    gEntry.SnapshotMatchesWorkingCache = SnapshotMatchesWorkingCache();
    gEntry.DefaultsBuilt = gStdDefaultsCache != nullptr && gMfgDefaultsCache != nullptr;
    // Without a blank page the sizes stay 0, and the test fails on its expectations instead of on
    // a null pointer.
    if (gBlankPage.Widget != nullptr) {
        CElement* blank = gBlankPage.Widget->GetElement();
        gEntry.BlankWidth = blank->GetWidth();
        gEntry.BlankHeight = blank->GetHeight();
        gEntry.BlankBackground = blank->GetBackgroundColour();
    }
    // The pages' first page goes over the blank page, as the setup pages' start does.
    gTestPages.Label->GetElement()->BringToFront();
    // This listener is what ends the event loop after the first paint.
    AddEventListener(GetEventContext(), &gQuitter, LISTENER_PAINT, 0);
    return EFI_SUCCESS;
}

int gWidgetClassRegistrations = 0;
void RegisterTestWidgetClasses()
{
    ++gWidgetClassRegistrations;
    RegisterNodeWidget(NODE_PAGE, [](CElement* parent) { return CContainer::Create(parent); });
}

void EndPages()
{
    // The quitter is a global object registered anew in each run, so it is taken out here before
    // the next run adds it again.
    RemoveEventListener(GetEventContext(), &gQuitter);
    gTestPages.Label = nullptr;
    ++gTestPages.Ends;
}

class CGraphicalSetupTest : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        m_forms = std::make_unique<CFormsHii>();
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        // These records are file-level and would otherwise carry results over from an earlier
        // test.
        gEntry = {};
        gWidgetClassRegistrations = 0;
        gCalls = {};
        gTestPages.FirstFrame.clear();
        gTestPages.Ends = 0;
        // Two modes are 1024 wide, with heights 600 and 768, so the resulting height tells which
        // of them was taken.
        m_firmware.Graphics().SetModes({{800, 600}, {1024, 600}, {1024, 768}});
        SetGraphicalSetupPages({BuildPages, StartPages, EndPages, RegisterTestWidgetClasses});
    }
    // The registered callbacks outlive the fixture, so an empty set replaces them.
    void TearDown() override { SetGraphicalSetupPages({}); }

    // Kept out of SetUp so that a test can first enter without a pointer. The firmware is given
    // the address of m_pointer, which therefore has to stay in place while the protocol is
    // installed.
    void InstallPointer()
    {
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&handle, &VENDOR_POINTER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &m_pointer),
            EFI_SUCCESS);
    }

    static bool AllBlack(const std::vector<UINT32>& pixels)
    {
        // The top byte of a framebuffer pixel carries no colour and is masked off. An empty vector
        // counts as black, so callers that need a real frame check for emptiness first.
        return std::all_of(pixels.begin(), pixels.end(), [](UINT32 p) { return (p & 0xFFFFFF) == 0; });
    }

    CSimulatedFirmware& m_firmware = mFirmware;
    std::unique_ptr<CFormsHii> m_forms;
    VENDOR_POINTER_PROTOCOL m_pointer = MakePointer();
};

} // namespace

TEST_F(CGraphicalSetupTest, WithoutThePointerTheDisplayOrPagesNothingIsTouched)
{
    EXPECT_EQ(EnterGraphicalSetup(), EFI_NOT_FOUND);
    InstallPointer();
    SetGraphicalSetupPages({});
    // The pointer is there now but the pages are not, which is reported by a different status from
    // a missing protocol.
    EXPECT_EQ(EnterGraphicalSetup(), EFI_NOT_READY);
    // Refusing must come before any effect: no mode was set and the pointer was not stopped.
    EXPECT_EQ(m_firmware.Graphics().SetModeCount(), 0U);
    EXPECT_EQ(gCalls.Stops, 0);
    // Nor without a display.
    SetGraphicalSetupPages({BuildPages, StartPages, EndPages, RegisterTestWidgetClasses});
    CGraphicsConsole& display = m_firmware.Graphics();
    // With pointer and pages in place, the display is the one thing left that can be absent.
    ASSERT_EQ(gBS->UninstallProtocolInterface(display.Handle(), &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, display.Protocol()),
              EFI_SUCCESS);
    EXPECT_EQ(EnterGraphicalSetup(), EFI_NOT_FOUND);
    EXPECT_EQ(gCalls.Stops, 0);
    EXPECT_EQ(gTestPages.Ends, 0);
}

TEST_F(CGraphicalSetupTest, RunPaintsThePagesOnTheFirst1024WideModeAndCleansUp)
{
    InstallPointer();
    ASSERT_EQ(InstallImageResource(), EFI_SUCCESS);
    // The second run shows that the teardown leaves a state that can be entered again; the
    // counters must rise by exactly one per run.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(EnterGraphicalSetup(), EFI_SUCCESS);
        EXPECT_EQ(gScreenWidth, 1024U);
        EXPECT_EQ(gScreenHeight, 600U);
        // The scale is relative to a height of 768, so 600 rows give 0.78125.
        EXPECT_FLOAT_EQ(gScaleY, 600.0F / 768.0F);
        EXPECT_EQ(gCalls.RangeRight, 1024);
        ASSERT_FALSE(gTestPages.FirstFrame.empty());
        EXPECT_FALSE(AllBlack(gTestPages.FirstFrame));
        // The cursor starts at the centre: its light arrow is drawn just right of and below it.
        EXPECT_EQ(gTestPages.FirstFrame[(300 + 10) * 1024 + 512 + 6] & 0xFFFFFF, 0xF2F5F7U);
        // Left cleared, with the pointer stopped, the pages told, and the tree gone.
        EXPECT_TRUE(AllBlack(m_firmware.Graphics().Framebuffer()));
        EXPECT_EQ(gCalls.Stops, run + 1);
        EXPECT_EQ(gCalls.Services, run + 1);
        EXPECT_EQ(gTestPages.Ends, run + 1);
        EXPECT_EQ(GetCompositor().GetScreenElement(), nullptr);
    }
    auto frame = CBitmap::Create(1024, 600);
    ASSERT_NE(frame, nullptr);
    for (size_t i = 0; i < frame->PixelCount(); ++i) {
        // The framebuffer's top byte is not an alpha value, so it is set to opaque for the saved
        // picture. The loop relies on the frame being 1024 by 600, as checked above.
        frame->Pixels()[i] = 0xFF000000 | gTestPages.FirstFrame[i];
    }
    SavePicture(*frame, "graphical_setup_first_frame");
}

TEST_F(CGraphicalSetupTest, DisplayWithoutA1024WideModeKeepsItsModeAndScales)
{
    // Replaces the modes from SetUp. None is 1024 wide, so the current 1280 by 1024 mode stays and
    // no mode is set.
    m_firmware.Graphics().SetModes({{1280, 1024}, {800, 600}});
    InstallPointer();
    ASSERT_EQ(EnterGraphicalSetup(), EFI_SUCCESS);
    EXPECT_EQ(m_firmware.Graphics().SetModeCount(), 0U);
    EXPECT_EQ(gScreenWidth, 1280U);
    // 1280 / 1024 = 1.25 across and 1024 / 768, about 1.33, down: the two axes scale separately.
    EXPECT_FLOAT_EQ(gScaleX, 1.25F);
    EXPECT_FLOAT_EQ(gScaleY, 1024.0F / 768.0F);
    EXPECT_FALSE(AllBlack(gTestPages.FirstFrame));
}

TEST_F(CGraphicalSetupTest, EachEntryParsesTheFormsAndSnapshotsTheWorkingCacheAndTheEndFreesThem)
{
    InstallPointer();
    constexpr EFI_GUID boardItems = {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
    UINT8 record[35] = {};
    // The byte at offset 9 is the one that must turn up in gBoardItemControlFlag; the rest of the
    // record stays zero.
    record[9] = 7;
    ASSERT_EQ(
        gRT->SetVariable(u"SIBoardItemControl", &boardItems, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(record), record),
        EFI_SUCCESS);
    for (int run = 0; run < 2; ++run) {
        // Reset for each run, so the second cannot pass on what the first recorded.
        gEntry = {};
        ASSERT_EQ(EnterGraphicalSetup(), EFI_SUCCESS);
        EXPECT_TRUE(gEntry.FormsParsed);
        EXPECT_TRUE(gEntry.SnapshotMatchesWorkingCache);
        EXPECT_TRUE(gEntry.DefaultsBuilt);
        EXPECT_EQ(gBoardItemControlFlag, 7);
        EXPECT_EQ(gWidgetClassRegistrations, run + 1);
        EXPECT_EQ(gEntry.BlankWidth, 1024);
        // 786 * 0.78125 is 614.06, cut to 614, which covers all 600 rows of the screen.
        EXPECT_EQ(gEntry.BlankHeight, static_cast<int32_t>(786 * gScaleY));
        EXPECT_EQ(gEntry.BlankBackground, 0xFF000000U);
        EXPECT_EQ(gBlankPage.Widget, nullptr);
        EXPECT_EQ(gBlankPage.Data, nullptr);
        // The snapshot and the working cache are both released at the end, yet the next pass of
        // the loop finds them filled again.
        EXPECT_EQ(gSetupEntryCache, nullptr);
        EXPECT_EQ(gSetupEntryCacheCount, 0U);
        EXPECT_EQ(gVariableCache, nullptr);
    }
}

namespace {

// The first two fields are the answers the callbacks give, the third counts the runs. They are
// global so that the lambdas need no captures.
struct FLASH_UTILITY_CALLS {
    bool InPlace = false;
    bool AfterStart = false;
    int Runs = 0;
} gFlashCalls;

// When the utility replaces the pages, StartPages never runs and adds no listener, so the loop
// would have no end without the one added here.
EFI_STATUS RunTestFlashUtility()
{
    ++gFlashCalls.Runs;
    // The utility's page ends the run the way the test pages do: after the first paint.
    AddEventListener(GetEventContext(), &gQuitter, LISTENER_PAINT, 0);
    return EFI_SUCCESS;
}

} // namespace

TEST_F(CGraphicalSetupTest, TheFlashUtilityOpensInPlaceOfThePagesOrOverThem)
{
    InstallPointer();
    // Neither answer set starts the pages alone, in place runs the utility without the pages'
    // start, and after start runs both.
    const struct {
        bool inPlace;
        bool afterStart;
        bool pagesStart;
        int runs;
    } cases[] = {
        {false, false, true, 0},
        {true, false, false, 1},
        {false, true, true, 1},
    };
    for (const auto& c : cases) {
        // Only the two answers are given, so Runs falls back to 0 for each case.
        gFlashCalls = {c.inPlace, c.afterStart};
        gEntry = {};
        GRAPHICAL_SETUP_PAGES pages{BuildPages, StartPages, EndPages, RegisterTestWidgetClasses};
        pages.FlashUtilityInPlace = [] { return gFlashCalls.InPlace; };
        pages.FlashUtilityAfterStart = [] { return gFlashCalls.AfterStart; };
        pages.RunFlashUtility = RunTestFlashUtility;
        SetGraphicalSetupPages(pages);
        ASSERT_EQ(EnterGraphicalSetup(), EFI_SUCCESS);
        EXPECT_EQ(gFlashCalls.Runs, c.runs);
        // Only StartPages sets FormsParsed, so after the reset above it tells whether the pages'
        // start was called.
        EXPECT_EQ(gEntry.FormsParsed, c.pagesStart) << "the pages' start ran";
    }
}
