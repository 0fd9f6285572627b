// F12 on the simulated firmware: the picture is taken at once, a stick is chosen on the drive page,
// and the BMP on the stick is the screen as it was; full, write-protected and missing sticks are told
// and leave nothing broken behind.
#include "gui/pages/extras/screen_capture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/pages/palette.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/widget_catalogue.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"
#include "vendor/post_services.h"

namespace {

constexpr int32_t SCREEN_WIDTH = 1024;
constexpr int32_t SCREEN_HEIGHT = 768;
constexpr size_t BMP_HEADER_BYTES = 54;
constexpr size_t BMP_FILE_BYTES = BMP_HEADER_BYTES + 4u * SCREEN_WIDTH * SCREEN_HEIGHT;
const SIM_KEY ENTER = {SCAN_NULL, u'\r', 0};
const SIM_KEY F12 = {0x16, 0, 0};

struct BOX {
    std::u16string Title;
    std::u16string Text;
};
std::vector<BOX> gBoxes;
bool gCaptureInsideBox = false;

EFI_STATUS EFIAPI RecordingMessageBox(const CHAR16* title, const CHAR16* message, UINT8, UINT8* selection)
{
    gBoxes.push_back({title != nullptr ? title : u"", message != nullptr ? message : u""});
    if (gCaptureInsideBox) {
        // F12 while the notice is open.
        (void)HotKeyScreenCapture(0, 0, 0);
    }
    *selection = 0;
    return EFI_SUCCESS;
}

// A page to press F12 on: a panel with a coloured square, so the picture has something to show.
constexpr STYLE_PROPERTY HOME_STYLES[] = {
    Style(0x5000, ATTRIBUTE_X, 0),
    Style(0x5000, ATTRIBUTE_Y, 0),
    Style(0x5000, ATTRIBUTE_WIDTH, 1024),
    Style(0x5000, ATTRIBUTE_HEIGHT, 768),
    Style(0x5000, ATTRIBUTE_BACKGROUND, 0xFF0D1116),
    EndRun(0x5000),
    Style(0x5001, ATTRIBUTE_X, 0),
    Style(0x5001, ATTRIBUTE_Y, 700),
    Style(0x5001, ATTRIBUTE_WIDTH, 40),
    Style(0x5001, ATTRIBUTE_HEIGHT, 68),
    Style(0x5001, ATTRIBUTE_BACKGROUND, 0xFFFF0037),
    EndRun(0x5001),
    {},
};
// clang-format off
LAYOUT_RECORD gHomeRecords[] = {
    {0, 0, 0, NODE_PAGE, 0,      0x10, 0x5000},
    {0, 0, 0, NODE_PAGE, 0x10,   0x11, 0x5001},
    {},
};
// clang-format on

class CScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBoxes.clear();
        gCaptureInsideBox = false;
        m_driver = m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry);
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = RecordingMessageBox;
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("shot"));
        RegisterWidgetClasses();
        SetPageTreeServices({PopupTestPageHandler, nullptr, nullptr, nullptr});
        PAGE_TEMPLATE home;
        home.Records = gHomeRecords;
        home.RecordCount = 3;
        home.RootKind = ROW_KIND_POPUP_ROOT;
        home.Styles = HOME_STYLES;
        home.RootHasHandler = true;
        m_home = BuildPageFromLayout(home, false);
        ASSERT_NE(m_home, nullptr);
        ShowPage(m_home, nullptr);
        gReturnPageNode = m_home;
        StartScreenCapture();
        EFI_TIME time{};
        time.Year = 2024;
        time.Month = 12;
        time.Day = 31;
        time.Hour = 23;
        time.Minute = 59;
        time.Second = 58;
        time.TimeZone = 0x07FF; // unspecified
        ASSERT_EQ(gRT->SetTime(&time), EFI_SUCCESS);
    }

    void TearDown() override
    {
        EndScreenCapture();
        FreeUsbFileSystemList();
        SetPageTreeServices({});
        ResetShownPage();
        DestroyNodeWidgets(m_home);
        FreeTemplatePage(m_home);
        m_screen.Close();
        gReturnPageNode = nullptr;
        gReturnFocus = nullptr;
    }

    void RunKeys(std::initializer_list<SIM_KEY> keys)
    {
        for (const SIM_KEY& key : keys) {
            m_firmware.Console().Press(key);
        }
        GUI_EVENT_CONTEXT& context = GetEventContext();
        context.Quit = false;
        for (int pass = 0; pass < 3; ++pass) {
            RunFrameWork(context);
        }
        while (m_firmware.Console().PendingKeys() > 0) {
            RunFrameWork(context);
            (void)PollKeyboard(context);
        }
        for (int pass = 0; pass < 3; ++pass) {
            RunFrameWork(context);
        }
    }

    CMemoryVolume& Stick(SIM_VOLUME_CONFIG config = {})
    {
        config.usbStick = true;
        config.label = u"STICK";
        return m_firmware.Files().AddVolume(config);
    }

    static void Unplug(CMemoryVolume& stick)
    {
        ASSERT_EQ(
            gBS->UninstallProtocolInterface(stick.Handle(), &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, stick.FileSystem()),
            EFI_SUCCESS);
    }

    static std::vector<std::u16string> PictureFiles(const CMemoryVolume& stick)
    {
        std::vector<std::u16string> names;
        for (const std::u16string& name : stick.List(u"\\")) {
            if (name.size() > 4 && name.substr(name.size() - 4) == u".BMP") {
                names.push_back(name);
            }
        }
        return names;
    }

    static uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, sizeof(value));
        return value;
    }

    CSimulatedFirmware m_firmware;
    SIM_LOADED_DRIVER m_driver;
    CPageScreen m_screen;
    GUI_NODE* m_home = nullptr;
};

} // namespace

TEST(ScreenCaptureNames, TheFileIsNamedAfterTheVolumeAndTheTime)
{
    EFI_TIME time{};
    time.Year = 2024;
    time.Month = 12;
    time.Day = 31;
    time.Hour = 23;
    time.Minute = 59;
    time.Second = 58;
    EXPECT_EQ(CaptureFileName(u"fs3:\\", time), u"fs3:\\241231235958.BMP");
    time.Year = 2031;
    time.Month = 2;
    time.Day = 3;
    time.Hour = 4;
    time.Minute = 5;
    time.Second = 6;
    EXPECT_EQ(CaptureFileName(u"fs0:\\", time), u"fs0:\\310203040506.BMP");
}

TEST_F(CScreenCaptureTest, F12WritesTheScreenAsItWasToTheChosenStick)
{
    CMemoryVolume& stick = Stick();
    RunKeys({});
    const CBitmap& screen = *GetCompositor().GetScreenBitmap();
    const std::vector<uint32_t> before(screen.Pixels(), screen.Pixels() + SCREEN_WIDTH * SCREEN_HEIGHT);

    RunKeys({F12});
    ASSERT_NE(gScreenCapture.Page, nullptr);
    ASSERT_EQ(GetLastShownPage(), gScreenCapture.Page);
    SavePicture(*GetCompositor().GetScreenBitmap(), "screen_capture_drives");
    GUI_NODE* row = FindNodeById(gScreenCapture.Page, CAPTURE_DRIVE_ROW_ID);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Widget, nullptr);
    EXPECT_NE(static_cast<CButton*>(row->Widget)->GetText().find(u"[USB"), std::u16string::npos);
    EXPECT_TRUE(PictureFiles(stick).empty()) << "nothing is written before a stick is chosen";

    RunKeys({ENTER});
    const std::vector<std::u16string> files = PictureFiles(stick);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].substr(0, 10), u"2412312359");
    const std::vector<uint8_t> bmp = stick.ReadFile(u"\\" + files[0]).value();
    ASSERT_EQ(bmp.size(), BMP_FILE_BYTES);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), BMP_FILE_BYTES);
    EXPECT_EQ(Le32(bmp, 10), BMP_HEADER_BYTES);
    EXPECT_EQ(Le32(bmp, 14), 40U);
    EXPECT_EQ(Le32(bmp, 18), uint32_t(SCREEN_WIDTH));
    EXPECT_EQ(Le32(bmp, 22), uint32_t(SCREEN_HEIGHT)) << "positive: rows bottom-up";
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 32);
    EXPECT_EQ(Le32(bmp, 30), 0U);
    EXPECT_EQ(Le32(bmp, 34), 4U * SCREEN_WIDTH * SCREEN_HEIGHT);
    // The file's first row is the screen's last, and every pixel is the screen before F12.
    bool same = true;
    for (int32_t y = 0; y < SCREEN_HEIGHT && same; ++y) {
        const uint8_t* fileRow = bmp.data() + BMP_HEADER_BYTES + size_t(SCREEN_HEIGHT - 1 - y) * SCREEN_WIDTH * 4;
        same = std::memcmp(fileRow, before.data() + size_t(y) * SCREEN_WIDTH, SCREEN_WIDTH * 4) == 0;
    }
    EXPECT_TRUE(same);
    EXPECT_NE(before[size_t(750) * SCREEN_WIDTH + 10], before[size_t(10) * SCREEN_WIDTH + 10])
        << "the red square at the bottom tells the rows apart";

    ASSERT_EQ(gBoxes.size(), 1U);
    EXPECT_EQ(gBoxes[0].Title, u"Screen Capture Successfully");
    EXPECT_EQ(gBoxes[0].Text.substr(0, 15), u"Image saved in ");
    EXPECT_NE(gBoxes[0].Text.find(files[0]), std::u16string::npos);
    EXPECT_EQ(GetLastShownPage(), m_home);
}

TEST_F(CScreenCaptureTest, WithoutAStickF12TellsSoAndF12InsideTheNoticeDoesNothing)
{
    m_firmware.Files().AddVolume(); // a disk that is not on USB
    gCaptureInsideBox = true;
    RunKeys({F12});
    ASSERT_EQ(gBoxes.size(), 1U);
    EXPECT_EQ(gBoxes[0].Title, u"Screen Capture Failed");
    EXPECT_NE(gBoxes[0].Text.find(u"USB flash drive with available"), std::u16string::npos);
    EXPECT_EQ(gScreenCapture.Page, nullptr);
    EXPECT_EQ(GetLastShownPage(), m_home);
}

TEST_F(CScreenCaptureTest, CancelAndF12OnTheDrivePageWriteNothing)
{
    CMemoryVolume& stick = Stick();
    RunKeys({F12});
    ASSERT_EQ(GetLastShownPage(), gScreenCapture.Page);
    RunKeys({F12});
    EXPECT_EQ(GetLastShownPage(), gScreenCapture.Page) << "F12 on the drive page is ignored";
    GUI_NODE* cancel = FindNodeById(gScreenCapture.Page, CAPTURE_CANCEL_ID);
    ASSERT_NE(cancel, nullptr);
    CloseCaptureDrivePage(cancel->Data, nullptr);
    EXPECT_EQ(GetLastShownPage(), m_home);
    EXPECT_TRUE(PictureFiles(stick).empty());
    EXPECT_TRUE(gBoxes.empty());
}

TEST_F(CScreenCaptureTest, AStickThatCannotTakeThePictureIsToldAndKeepsItsFiles)
{
    struct CASE {
        const char* Name;
        SIM_VOLUME_CONFIG Config;
        bool Existing; // a picture of the same second is already there
        bool Removed;  // pulled out after the drive page opened
        const char16_t* Text;
    };
    constexpr size_t ROOMY = 64u * 1024 * 1024;
    const CASE cases[] = {
        {"write-protected",
         {u"", true, true, ROOMY},
         false,
         false,
         u"USB flash drive with NTFS format is not supported."},
        {"full", {u"", false, true, 1024u * 1024}, false, false, u"USB flash drive is out of resources."},
        {"same name", {u"", false, true, ROOMY}, true, false, u"USB flash drive is out of resources."},
        {"removed", {u"", false, true, ROOMY}, false, true, u"USB flash drive with NTFS format is not supported."},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        gBoxes.clear();
        CMemoryVolume& stick = Stick(c.Config);
        const std::vector<uint8_t> old = {'o', 'l', 'd'};
        if (c.Existing) {
            stick.WriteFile(u"\\241231235958.BMP", old);
        }
        RunKeys({F12});
        ASSERT_EQ(GetLastShownPage(), gScreenCapture.Page);
        if (c.Removed) {
            Unplug(stick);
        }
        INT32 first = 0;
        // The clock stands still for the choice, so the name is that of the existing file.
        EFI_TIME time{};
        ASSERT_EQ(gRT->GetTime(&time, nullptr), EFI_SUCCESS);
        time.Second = 58;
        ASSERT_EQ(gRT->SetTime(&time), EFI_SUCCESS);
        SaveScreenCaptureBmp(nullptr, &first);
        ASSERT_EQ(gBoxes.size(), 1U);
        EXPECT_EQ(gBoxes[0].Title, u"Screen Capture Failed");
        EXPECT_EQ(gBoxes[0].Text, c.Text);
        EXPECT_EQ(GetLastShownPage(), m_home);
        if (c.Existing) {
            EXPECT_EQ(stick.ReadFile(u"\\241231235958.BMP").value(), old);
        } else {
            EXPECT_TRUE(PictureFiles(stick).empty()) << "no broken picture is left";
        }
        EXPECT_EQ(m_firmware.Files().OpenFileCount(), 0U);
        if (!c.Removed) {
            Unplug(stick); // the next case has a stick of its own
        }
    }
}

TEST_F(CScreenCaptureTest, TheBitmapWriterRefusesPixelsThatAreNotTheScreen)
{
    const uint32_t pixels[6] = {};
    EXPECT_EQ(WriteCaptureBmp(nullptr, pixels, 6, 3, 2), EFI_INVALID_PARAMETER);
    CMemoryVolume& stick = Stick();
    (void)stick;
    ASSERT_EQ(ListUsbFileSystems(), EFI_SUCCESS);
    USB_FILE file = OpenUsbFile(gUsbVolumes, (gUsbVolumes.UsbNames.at(0) + u"X.BMP").c_str(), USB_OPEN_CREATE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(WriteCaptureBmp(file.get(), pixels, 5, 3, 2), EFI_INVALID_PARAMETER);
    EXPECT_EQ(WriteCaptureBmp(file.get(), pixels, 6, 3, 2), EFI_SUCCESS);
}
