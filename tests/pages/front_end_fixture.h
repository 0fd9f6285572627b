// The real driver with the reference board's forms on the simulated firmware, entered through the
// graphical front end on a 1024x768 screen with a pointer that stays still, and driven by keys. A
// test puts its own variables, protocols and forms in place through the hooks before setup is
// entered.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "efi_globals.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/event_context.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/advanced_pages.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "reference/nvram/factory_settings.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/simulator/scenario.h"
#include "tests/simulator/still_pointer.h"
#include "vendor/pointer.h"

// Form ids and a "Setup" offset of the reference board.
constexpr UINT16 MAIN_FORM = 10004;
constexpr UINT16 BOOT_FORM = 10015;
constexpr UINT16 TOOLS_FORM = 10018;
constexpr UINTN BOOT_TIMEOUT_OFFSET = 3;

constexpr VIRTUAL_TIME KEY_GAP = TICKS_PER_SECOND / 5;

// The texts that the visible text items and buttons under the node show, in tree order.
inline void CollectTexts(GUI_NODE* node, std::vector<std::u16string>& texts)
{
    if (node->Widget != nullptr && !node->Widget->GetElement()->IsVisible()) {
        return;
    }
    if (node->Widget != nullptr && node->Type == NODE_TEXT_ITEM) {
        texts.push_back(static_cast<CTextItem*>(node->Widget)->GetText());
    }
    if (node->Widget != nullptr && node->Type == NODE_BUTTON) {
        texts.push_back(static_cast<CButton*>(node->Widget)->GetText());
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        CollectTexts(child, texts);
    }
}

inline std::vector<std::u16string> PageTexts(GUI_NODE* page)
{
    std::vector<std::u16string> texts;
    if (page != nullptr) {
        CollectTexts(page, texts);
    }
    return texts;
}

class CFrontEndTest : public CEngineTest {
protected:
    void SetUp() override
    {
        BeforeLoad();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        m_forms = std::make_unique<CFormsHii>();
        PublishForms();
        ASSERT_FALSE(HasFatalFailure());
        mFirmware.Graphics().SetModes({{1024, 768}});
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&handle, &VENDOR_POINTER_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &m_pointer),
            EFI_SUCCESS);
        ASSERT_EQ(InstallImageResource(), EFI_SUCCESS);
        InstallAdvancedPages();
        BeforeEntry();
        ASSERT_FALSE(HasFatalFailure());
        EnterSetup();
    }
    void TearDown() override
    {
        LeaveSetup();
        SetGraphicalSetupPages({});
    }

    // What the driver finds when it loads: by default the board's factory settings, which hold the
    // engine's password blocks, empty.
    virtual void BeforeLoad()
    {
        const ENGINE_SETTINGS_RECORD settings{};
        ASSERT_EQ(gRT->SetVariable(ENGINE_SETTINGS_VARIABLE, &ENGINE_SETTINGS_VARIABLE_GUID, EFI_VARIABLE_NV_BS_RT,
                                   sizeof(settings), const_cast<ENGINE_SETTINGS_RECORD*>(&settings)),
                  EFI_SUCCESS);
    }
    // The board's forms, published without a driver handle unless a test needs one.
    virtual void PublishForms() { ASSERT_EQ(PublishBoardForms(nullptr, &m_board), EFI_SUCCESS); }
    // What a test puts in place before setup is entered.
    virtual void BeforeEntry() {}
    // How setup is entered.
    virtual std::function<void()> Entry()
    {
        return [] { (void)EnterGraphicalSetup(); };
    }
    // The texts the scenario finds on the screen: those of the current form page.
    virtual std::vector<std::u16string> ShownTexts() { return PageTexts(gCurrentFormPage); }

    // A new scenario enters setup and runs until the first form page shows.
    void EnterSetup()
    {
        m_scenario = std::make_unique<CScenario>(mFirmware);
        m_scenario->AddTextSource([this] { return ShownTexts(); });
        m_scenario->Start(Entry());
        ASSERT_TRUE(m_scenario->RunUntil([] { return gCurrentFormPage != nullptr; }, 10 * TICKS_PER_SECOND));
    }
    // The front end ends as it would on leaving setup, so that it frees what the engine holds; a
    // cancelled run would leave the next test's engine pointers into this test's pool.
    void LeaveSetup()
    {
        if (m_scenario != nullptr && !m_scenario->Finished()) {
            GetEventContext().Quit = true;
            EXPECT_TRUE(m_scenario->RunUntil([this] { return m_scenario->Finished(); }, 10 * TICKS_PER_SECOND));
        }
        m_scenario.reset();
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
    // Right moves tab by tab until the form shows, and Left where Right ran out of tabs.
    void OpenTab(UINT16 formId)
    {
        for (UINT16 scan : {SCAN_RIGHT, SCAN_LEFT}) {
            for (int i = 0; i < 12 && gCurrentFormKey != formId; ++i) {
                Press(scan);
            }
        }
        ASSERT_EQ(gCurrentFormKey, formId);
    }

    std::unique_ptr<CFormsHii> m_forms;
    EFI_HII_HANDLE m_board = nullptr;
    VENDOR_POINTER_PROTOCOL m_pointer = MakeStillPointer();
    std::unique_ptr<CScenario> m_scenario;
};
