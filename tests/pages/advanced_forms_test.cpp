// The advanced mode as a user meets it on the simulated firmware: the real driver with the reference
// board's forms, entered through the graphical front end, driven by keys. Each change must reach the
// engine's working cache, and the rows that depend on it must follow.
#include <gtest/gtest.h>

#include <cstring>

#include "efi_globals.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/widget.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/dialogs/save_review.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/simulator/scenario.h"
#include "vendor/pointer.h"

namespace {

// Form ids and "Setup" offsets of the reference board.
constexpr UINT16 MAIN_FORM = 10004;
constexpr UINT16 BOOT_FORM = 10015;
constexpr UINTN BOOT_TIMEOUT_OFFSET = 3;
constexpr UINTN NUM_LOCK_OFFSET = 1;
constexpr UINTN BOOT_LOGO_OFFSET = 0;
constexpr UINTN CSM_SELECTION_OFFSET = 441;
constexpr UINT8 CSM_ENABLED = 2;
constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 5;

EFI_STATUS EFIAPI Succeed(VENDOR_POINTER_PROTOCOL*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetRange(VENDOR_POINTER_PROTOCOL*, INT32, INT32, INT32, INT32)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetValue(VENDOR_POINTER_PROTOCOL*, UINT32)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Position(VENDOR_POINTER_PROTOCOL*, INT32* x, INT32* y, INT32* wheel)
{
    *x = 1000;
    *y = 10;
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
    return EFI_SUCCESS;
}

VENDOR_POINTER_PROTOCOL MakePointer()
{
    VENDOR_POINTER_PROTOCOL p{};
    p.Reset = p.Poll = p.Resume = p.Pause = p.Stop = Succeed;
    p.SetRange = SetRange;
    p.GetPosition = Position;
    p.SetReportMode = p.SetCursorState = SetValue;
    p.GetStateCode = StateCode;
    p.Service = Service;
    return p;
}

// The texts that the visible rows of the current form page show.
void CollectTexts(GUI_NODE* node, std::vector<std::u16string>& texts)
{
    if (node->Widget != nullptr && !node->Widget->GetElement()->IsVisible()) {
        return;
    }
    if (node->Widget != nullptr && node->Type == NODE_TEXT_ITEM) {
        texts.push_back(static_cast<CTextItem*>(node->Widget)->GetText());
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        CollectTexts(child, texts);
    }
}

UINT8 SetupByte(UINTN offset)
{
    UINT8 value = 0;
    EXPECT_EQ(ReadCacheValue(VARIABLE_SETUP, offset, sizeof(value), &value, 0), EFI_SUCCESS);
    return value;
}

class CAdvancedFormsTest : public CEngineTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        m_forms = std::make_unique<CFormsHii>();
        EFI_HII_HANDLE board = nullptr;
        ASSERT_EQ(PublishBoardForms(nullptr, &board), EFI_SUCCESS);
        mFirmware.Graphics().SetModes({{1024, 768}});
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&handle, &VENDOR_POINTER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &m_pointer),
            EFI_SUCCESS);
        ASSERT_EQ(InstallImageResource(), EFI_SUCCESS);
        InstallAdvancedPages();
        m_scenario = std::make_unique<CScenario>(mFirmware);
        m_scenario->AddTextSource([] {
            std::vector<std::u16string> texts;
            if (gCurrentFormPage != nullptr) {
                CollectTexts(gCurrentFormPage, texts);
            }
            return texts;
        });
        m_scenario->Start([] { (void)EnterGraphicalSetup(); });
        ASSERT_TRUE(m_scenario->RunUntil([] { return gCurrentFormPage != nullptr; }, 10 * TICKS_PER_SECOND));
    }
    void TearDown() override
    {
        m_scenario.reset();
        SetGraphicalSetupPages({});
    }

    void Press(UINT16 scan, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            m_scenario->Press(scan);
            m_scenario->RunFor(KEY_GAP);
        }
    }
    void Type(std::u16string_view text)
    {
        for (char16_t c : text) {
            m_scenario->Press(static_cast<CHAR16>(c));
            m_scenario->RunFor(KEY_GAP);
        }
    }
    void Enter()
    {
        m_scenario->Press(static_cast<CHAR16>(u'\r'));
        m_scenario->RunFor(KEY_GAP);
    }
    // Right moves tab by tab until the form shows.
    void OpenTab(UINT16 formId)
    {
        for (int i = 0; i < 12 && gCurrentFormKey != formId; ++i) {
            Press(SCAN_RIGHT);
        }
        ASSERT_EQ(gCurrentFormKey, formId);
    }

    std::unique_ptr<CFormsHii> m_forms;
    VENDOR_POINTER_PROTOCOL m_pointer = MakePointer();
    std::unique_ptr<CScenario> m_scenario;
};

} // namespace

TEST_F(CAdvancedFormsTest, SetupOpensOnTheStartFormWithItsRowsAndTabs)
{
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
    m_scenario->ExpectText(u"System Overview");
    m_scenario->ExpectText(u"Vexa Setup 1.0");
    GUI_NODE* strip = FindNodeById(gAdvancedRootNode, ADVANCED_TAB_STRIP_ID);
    ASSERT_NE(strip, nullptr);
    std::vector<std::u16string> tabs;
    for (GUI_NODE* tab = strip->FirstChild; tab != nullptr; tab = tab->NextSibling) {
        ASSERT_NE(tab->Widget, nullptr);
        tabs.push_back(static_cast<CButton*>(tab->Widget)->GetText());
    }
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), u"Main"), tabs.end());
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), u"Boot"), tabs.end());
    // The first focusable row is focused, and the help panel shows its help.
    GUI_NODE* help = FindNodeById(gAdvancedRootNode, ADVANCED_HELP_ID);
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(static_cast<CTextItem*>(help->Widget)->GetText().empty());
}

TEST_F(CAdvancedFormsTest, EditsOfEachKindReachTheWorkingCache)
{
    OpenTab(BOOT_FORM);
    ASSERT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 3);
    // The number: typed over, kept by Enter.
    Enter();
    m_scenario->Press(static_cast<CHAR16>(u'\b'));
    m_scenario->RunFor(KEY_GAP);
    Type(u"7");
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 7);
    // A number beyond the question's maximum (30) is refused and the old one stays.
    Type(u"45");
    Enter();
    EXPECT_EQ(SetupByte(BOOT_TIMEOUT_OFFSET), 7);

    // The checkbox below it flips.
    const UINT8 numLock = SetupByte(NUM_LOCK_OFFSET);
    Press(SCAN_DOWN);
    Enter();
    EXPECT_EQ(SetupByte(NUM_LOCK_OFFSET), numLock ^ 1);

    // The one-of steps to its next option.
    Press(SCAN_DOWN, 2);
    Enter();
    EXPECT_EQ(SetupByte(BOOT_LOGO_OFFSET), 1);
}

TEST_F(CAdvancedFormsTest, ARowUnderAConditionFollowsTheValueItDependsOn)
{
    OpenTab(BOOT_FORM);
    m_scenario->ExpectNoText(u"Network Start");
    // "Compatibility Support" is the fifth focusable row: Auto, Disabled, Enabled.
    Press(SCAN_DOWN, 4);
    Enter();
    Enter();
    EXPECT_EQ(SetupByte(CSM_SELECTION_OFFSET), CSM_ENABLED);
    m_scenario->ExpectText(u"Network Start");
    Enter();
    m_scenario->ExpectNoText(u"Network Start");
}

TEST_F(CAdvancedFormsTest, ASubmenuOpensItsFormUnderItsPathAndEscGoesBack)
{
    ASSERT_EQ(gCurrentFormKey, MAIN_FORM);
    // The rows of Main: two texts and the date and time, then the first submenu.
    for (int i = 0; i < 8 && gCurrentFormKey == MAIN_FORM; ++i) {
        Enter();
        if (gCurrentFormKey == MAIN_FORM) {
            Press(SCAN_DOWN);
        }
    }
    ASSERT_NE(gCurrentFormKey, MAIN_FORM);
    m_scenario->ExpectText(u"Processor Type");
    Press(SCAN_ESC);
    EXPECT_EQ(gCurrentFormKey, MAIN_FORM);
}

// Showing the review moves the focus, which passes the page tree like the F10 that asked for it.
TEST_F(CAdvancedFormsTest, F10OnATabShowsTheReviewOnce)
{
    Press(SCAN_F10);
    ASSERT_NE(gSaveReviewPage, nullptr);
    EXPECT_EQ(GetLastShownPage(), gSaveReviewPage) << "F10 on a tab showed no review";
}
