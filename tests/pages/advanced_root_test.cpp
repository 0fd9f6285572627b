// The advanced frame on a 1024 x 768 screen of the simulated firmware, with the driver's own
// strings: the texts of the header, monitor and bottom bar come from the string package.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "board/info/board_info.h"
#include "efi_globals.h"
#include "gui/framework/font_table.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/advanced_root.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/clock.h"
#include "gui/widgets/leaves/text_item.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"

namespace {

// The board tells the processor's clock and nothing else.
EFI_STATUS TellCpuClockOnly(UINTN item, CHAR16** text, UINT64*)
{
    if (item != BoardInfoCpuClock) {
        return EFI_NOT_FOUND;
    }
    static constexpr char16_t CLOCK[] = u"3600 MHz";
    if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, sizeof(CLOCK), reinterpret_cast<void**>(text)))) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::copy(std::begin(CLOCK), std::end(CLOCK), reinterpret_cast<char16_t*>(*text));
    return EFI_SUCCESS;
}

class CAdvancedRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_driver = m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry);
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        InitEventContext(GetEventContext());
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("pages"));
    }

    void TearDown() override
    {
        EndAdvancedPages();
        ResetShownPage();
        m_screen.Close();
    }

    void RunFrames()
    {
        for (int pass = 0; pass < 4; ++pass) {
            RunFrameWork(GetEventContext());
        }
    }

    CSimulatedFirmware m_firmware;
    SIM_LOADED_DRIVER m_driver;
    CPageScreen m_screen;
};

} // namespace

TEST_F(CAdvancedRootTest, FrameShowsItsPanelsAndTexts)
{
    ASSERT_EQ(BuildAdvancedPages(false), EFI_SUCCESS);
    ShowAdvancedRoot();
    RunFrames();
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    SavePicture(screen, "advanced_root");

    struct AREA {
        const char* Name;
        int32_t X;
        int32_t Y;
        ARGB Colour;
    };
    const AREA areas[] = {
        {"margin", 4, 400, PALETTE_BACKDROP},    {"page area", 400, 300, PALETTE_PANEL},
        {"help panel", 400, 700, PALETTE_PANEL}, {"monitor panel", 900, 500, PALETTE_PANEL},
        {"gap", 796, 400, PALETTE_BACKDROP},     {"bottom bar", 600, 760, PALETTE_PANEL},
    };
    for (const AREA& area : areas) {
        EXPECT_EQ(screen.PixelAt(area.X, area.Y), area.Colour) << area.Name;
    }
    // The monitor's title is drawn in the accent colour somewhere along its line.
    bool accent = false;
    for (int32_t x = 816; x < 992 && !accent; ++x) {
        for (int32_t y = 160; y < 190 && !accent; ++y) {
            accent = screen.PixelAt(x, y) == PALETTE_ACCENT;
        }
    }
    EXPECT_TRUE(accent);

    GUI_NODE* title = FindNodeById(gAdvancedRootNode, 0x7826);
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->Widget, nullptr);
    GUI_NODE* help = FindNodeById(gAdvancedRootNode, ADVANCED_HELP_ID);
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->Widget, nullptr);
    EXPECT_EQ(help->Widget->GetElement()->GetWidth(), 776);

    // The header: the mode's caption beside the logo, and the clock under them with the time read
    // from the real-time clock.
    GUI_NODE* caption = FindNodeById(gAdvancedRootNode, 0x7805);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->Widget, nullptr);
    EXPECT_EQ(static_cast<CTextItem*>(caption->Widget)->GetText(), u"Advanced Mode");
    GUI_NODE* clock = FindNodeById(gAdvancedRootNode, 0x7809);
    ASSERT_NE(clock, nullptr);
    auto* shown = dynamic_cast<CClock*>(clock->Widget);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetTimeText().size(), 5U);
    EXPECT_GT(shown->GetElement()->GetScreenY(), 40);
    EXPECT_LT(shown->GetElement()->GetScreenY(), 104);
}

TEST_F(CAdvancedRootTest, TheMonitorShowsWhatTheBoardTellsAndNotAvailableForTheRest)
{
    const BOARD_UI_CONFIG saved = gBoardUiConfig;
    gBoardUiConfig.FormatBoardInfo = TellCpuClockOnly;
    ASSERT_EQ(BuildAdvancedPages(false), EFI_SUCCESS);
    ShowAdvancedRoot();
    RunFrames();
    gBoardUiConfig = saved;

    // The first value is the processor's clock, the second its temperature.
    std::vector<std::u16string> values;
    GUI_NODE* items = FindNodeById(gAdvancedRootNode, 0x7823);
    ASSERT_NE(items, nullptr);
    for (GUI_NODE* row = items->FirstChild; row != nullptr; row = row->NextSibling) {
        for (GUI_NODE* child = row->FirstChild; child != nullptr; child = child->NextSibling) {
            if ((child->Id == 0x782C || child->Id == 0x782D) && child->Widget != nullptr) {
                values.push_back(static_cast<CTextItem*>(child->Widget)->GetText());
            }
        }
    }
    ASSERT_GE(values.size(), 2U);
    EXPECT_EQ(values[0], u"3600 MHz");
    EXPECT_EQ(values[1], u"N/A");
}
