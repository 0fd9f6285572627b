// The engine's pages in the running front end: forms that come or leave while setup runs, the items
// that start a program in place of a page, and the refresh interval of a row. The real driver with
// the reference board's forms, on the simulated firmware, driven by keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "efi_globals.h"
#include "engine/browser/form_browser.h"
#include "engine/forms/opcode_access.h"
#include "engine/setup_data/records.h"
#include "engine/strings/hii_strings.h"
#include "engine/variables/variable_cache.h"
#include "gui/framework/engine_pages/engine_pages.h"
#include "gui/framework/engine_pages/special_controls.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/front_end/graphical_setup.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/advanced_forms.h"
#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "gui/pages/dialogs/password_popup.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/leaves/button.h"
#include "gui/widgets/leaves/text_item.h"
#include "post/boot/boot_flow.h"
#include "post/exit/exit_actions.h"
#include "reference/drive_security/lockable_drive.h"
#include "reference/forms/publish_board_forms.h"
#include "reference/gui/image_resource.h"
#include "reference/nvram/factory_settings.h"
#include "reference/sample_driver/sample_driver.h"
#include "resources/string_ids.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/forms_hii.h"
#include "tests/pages/front_end_fixture.h"
#include "tests/simulator/scenario.h"
#include "tests/simulator/still_pointer.h"
#include "textui/drive_security/hdd_config.h"
#include "textui/drive_security/hdd_devices.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/firmware_volume2.h"
#include "vendor/pointer.h"

namespace {

constexpr UINT16 SAMPLE_MAIN_FORM = 1;
// The shell's firmware file, which names the board's shell variable.
constexpr EFI_GUID SHELL_FILE = {0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};

bool Contains(const std::vector<std::u16string>& texts, std::u16string_view text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every engine row of the page stands for a control of the tables of now.
void ExpectRowsBound(GUI_NODE* node)
{
    if (const ENGINE_NODE_DATA* data = EngineDataOf(node->Data);
        data != nullptr && data->Node.RowKind == ROW_KIND_SETTING_ROW) {
        EXPECT_NE(ControlOf(node->Data), nullptr) << "row of page " << data->PageNumber;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        ExpectRowsBound(child);
    }
}

class CEnginePagesTest : public CFrontEndTest {
protected:
    void TearDown() override
    {
        LeaveSetup();
        if (m_sampleStarted) {
            StopSampleDriver();
        }
        CFrontEndTest::TearDown();
    }
    // The texts of the current form page and of the page shown last.
    std::vector<std::u16string> ShownTexts() override
    {
        std::vector<std::u16string> texts = PageTexts(gCurrentFormPage);
        for (const std::u16string& text : PageTexts(GetLastShownPage())) {
            texts.push_back(text);
        }
        return texts;
    }

    // Moves the focus down the current form page to the row that shows the text.
    bool FocusRow(std::u16string_view text)
    {
        for (int i = 0; i < 20; ++i) {
            if (FocusedText(gCurrentFormPage) == text) {
                return true;
            }
            Press(SCAN_DOWN);
        }
        return false;
    }
    static std::u16string FocusedText(GUI_NODE* node)
    {
        CElement* focused = nullptr;
        if (IKeyReceiver* receiver = GetEventContext().KeyReceivers[0]) {
            receiver->FindFocusTarget(FOCUS_CURRENT, &focused);
        }
        for (GUI_NODE* child = node != nullptr ? node->FirstChild : nullptr; child != nullptr;
             child = child->NextSibling) {
            if (child->Widget != nullptr && child->Type == NODE_BUTTON && child->Widget->GetElement() == focused) {
                return static_cast<CButton*>(child->Widget)->GetText();
            }
            if (std::u16string text = FocusedText(child); !text.empty()) {
                return text;
            }
        }
        return {};
    }
    void StartSample()
    {
        EFI_HII_HANDLE handle = nullptr;
        ASSERT_EQ(StartSampleDriver(&handle), EFI_SUCCESS);
        m_sampleStarted = true;
        m_scenario->RunFor(KEY_GAP);
    }

    bool m_sampleStarted = false;
};

} // namespace

// A driver that publishes its forms while setup runs: the pages already built keep their rows, bound
// to the forms parsed anew; the Tools page lists the driver's formset with its help, and the row
// leads to the driver's page under it. When the driver takes its forms away again, the row goes and
// the page keeps no row of the forms that left.
TEST_F(CEnginePagesTest, FormsThatComeOrLeaveWhileSetupRunsAreListedAndBound)
{
    ASSERT_EQ(gCurrentFormKey, MAIN_FORM);
    GUI_NODE* mainPage = gCurrentFormPage;
    const std::vector<std::u16string> before = PageTexts(mainPage);
    ASSERT_FALSE(before.empty());
    ASSERT_NO_FATAL_FAILURE(OpenTab(TOOLS_FORM));
    m_scenario->ExpectNoText(u"Sample Device");

    StartSample();
    m_scenario->ExpectText(u"Sample Device");
    for (UINT16 formId : {MAIN_FORM, TOOLS_FORM}) {
        ExpectRowsBound(FindAdvancedPageByKey(formId));
    }
    ASSERT_TRUE(FocusRow(u"Sample Device"));
    m_scenario->ExpectText(u"Settings of the sample device.");
    Enter();
    ASSERT_EQ(gCurrentFormKey, SAMPLE_MAIN_FORM);
    m_scenario->ExpectText(u"General");
    GUI_NODE* samplePage = gCurrentFormPage;
    ExpectRowsBound(samplePage);
    m_scenario->Press(SCAN_ESC);
    m_scenario->RunFor(KEY_GAP);
    EXPECT_EQ(gCurrentFormKey, TOOLS_FORM) << "the driver's page lies under the Tools page";

    StopSampleDriver();
    m_sampleStarted = false;
    m_scenario->RunFor(KEY_GAP);
    m_scenario->ExpectNoText(u"Sample Device");
    EXPECT_FALSE(Contains(PageTexts(samplePage), u"General"));
    ExpectRowsBound(FindAdvancedPageByKey(TOOLS_FORM));
    ASSERT_NO_FATAL_FAILURE(OpenTab(MAIN_FORM));
    EXPECT_EQ(PageTexts(FindAdvancedPageByKey(MAIN_FORM)), before);
}

// The board's shell item: its variable is in the setup data's variable-GUID list, which the build
// filled from the forms source; Enter starts the firmware's shell file in place of opening a page,
// and when nothing starts, the warning says so and setup stays where it was.
TEST_F(CEnginePagesTest, TheShellItemStartsTheShellFileOrWarnsWhenNothingStarts)
{
    const VARIABLE_RECORD* record = FindVariableGuidRecord(SHELL_FILE);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Flags, UINT32{SPECIAL_RECORD_LAUNCH_FILE | SPECIAL_RECORD_LAUNCH_PATHS});
    EXPECT_EQ(LaunchPathsOf(*record), (std::vector<std::u16string>{u"\\shell.efi", u"\\EFI\\BOOT\\shellx64.efi"}));

    // The shell file on every firmware volume that has a path.
    UINTN count = 0;
    EFI_HANDLE* volumes = nullptr;
    ASSERT_EQ(gBS->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count, &volumes),
              EFI_SUCCESS);
    std::vector<std::vector<UINT8>> shellPaths;
    for (UINTN i = 0; i < count; ++i) {
        void* path = nullptr;
        if (EFI_ERROR(gBS->HandleProtocol(volumes[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) {
            continue;
        }
        const auto* bytes = static_cast<const UINT8*>(path);
        size_t length = 0;
        while (bytes[length] != END_DEVICE_PATH_TYPE) {
            length += bytes[length + 2] | (bytes[length + 3] << 8);
        }
        std::vector<UINT8> whole(bytes, bytes + length);
        const UINT8 node[4] = {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, 20, 0};
        whole.insert(whole.end(), std::begin(node), std::end(node));
        const auto* guid = reinterpret_cast<const UINT8*>(&SHELL_FILE);
        whole.insert(whole.end(), guid, guid + sizeof(EFI_GUID));
        whole.insert(whole.end(), {0x7F, 0xFF, 0x04, 0x00});
        shellPaths.push_back(whole);
    }
    (void)gBS->FreePool(volumes);
    ASSERT_FALSE(shellPaths.empty());

    ASSERT_NO_FATAL_FAILURE(OpenTab(TOOLS_FORM));
    GUI_NODE* tools = gCurrentFormPage;
    // Nothing can start: the warning shows, and Enter on it gives the page back.
    ASSERT_TRUE(FocusRow(u"EFI Shell"));
    Enter();
    m_scenario->ExpectText(u"WARNING");
    Enter();
    m_scenario->ExpectNoText(u"WARNING");
    EXPECT_EQ(gCurrentFormPage, tools) << "the item opens no page";
    EXPECT_EQ(gCurrentFormKey, TOOLS_FORM);

    for (const std::vector<UINT8>& path : shellPaths) {
        mFirmware.Images().RegisterImage({.devicePath = path});
    }
    const size_t started = mFirmware.Images().StartedImages().size();
    ASSERT_EQ(FocusedText(tools), u"EFI Shell") << "the item has the focus again";
    Enter();
    m_scenario->RunFor(KEY_GAP);
    ASSERT_EQ(mFirmware.Images().StartedImages().size(), started + 1);
    EXPECT_NE(std::find(shellPaths.begin(), shellPaths.end(), mFirmware.Images().StartedImages().back()),
              shellPaths.end());
    m_scenario->ExpectNoText(u"WARNING");
    EXPECT_EQ(gCurrentFormPage, tools);

    // While the start-up flow keeps the machine in setup, the item starts nothing and warns of nothing.
    gStayInSetup = 1;
    ASSERT_EQ(FocusedText(tools), u"EFI Shell");
    Enter();
    m_scenario->RunFor(KEY_GAP);
    EXPECT_EQ(mFirmware.Images().StartedImages().size(), started + 1);
    m_scenario->ExpectNoText(u"WARNING");
    EXPECT_EQ(gCurrentFormPage, tools);
    gStayInSetup = 0;
}

// A submenu template over the forms entries (engine variable 4) gets one copy per entry that the
// value holds, each with the entry's prompt and help, read from the package that the entry names.
TEST_F(CEnginePagesTest, CopiesOverTheFormsEntriesTakeEachEntrysPromptAndHelp)
{
    constexpr UINT32 FORM_ENTRIES = 4;
    CFormTables* tables = EngineTables();
    ASSERT_NE(tables, nullptr);
    // The Tools page's template of the added formsets, and its hidden count question, lent the
    // forms entries' variable and kind.
    UINT32 templateOffset = UINT32_MAX;
    UINT32 counted = UINT32_MAX;
    for (UINT16 page = 0; page < tables->PageCount() && counted == UINT32_MAX; ++page) {
        for (UINT32 offset : tables->Page(page)->Controls) {
            CONTROL_RECORD* control = tables->Control(offset);
            if (control->ControlType == CONTROL_TYPE_SUBMENU && IsTemplateControl(*control) &&
                GetConditionCompareValue(*control).Record->VarStoreId == SPECIAL_KIND_ADDED_FORMSETS) {
                templateOffset = offset;
            }
        }
        for (UINT32 offset : tables->Page(page)->Controls) {
            CONTROL_RECORD* control = tables->Control(offset);
            if (templateOffset != UINT32_MAX && control->VariableIndex == VARIABLE_DYNAMIC_PAGE_COUNT) {
                counted = offset;
            }
        }
    }
    ASSERT_NE(counted, UINT32_MAX);
    VARIABLE_RECORD* entries = tables->Variable(FORM_ENTRIES);
    ASSERT_NE(entries, nullptr);
    const UINT32 kind = entries->VarStoreId;
    tables->Control(counted)->VariableIndex = FORM_ENTRIES;
    entries->VarStoreId = SPECIAL_KIND_NOTIFY;

    // Three entries counted, two there: the second without a help text of its own.
    constexpr EFI_STRING_ID PROMPTS[] = {STR_WARNING_TITLE, STR_BBS_FLOPPY};
    std::vector<UINT8> value(sizeof(UINT16) + 2 * 12);
    const UINT16 count = 3;
    std::memcpy(value.data(), &count, sizeof(count));
    for (size_t i = 0; i < 2; ++i) {
        const UINT64 handle = reinterpret_cast<UINT64>(ENGINE_PACKAGE_LIST);
        const EFI_STRING_ID help = i == 0 ? STR_LAUNCH_FAILED_WARNING : 0;
        UINT8* at = value.data() + sizeof(UINT16) + i * 12;
        std::memcpy(at, &handle, sizeof(handle));
        std::memcpy(at + 8, &PROMPTS[i], sizeof(EFI_STRING_ID));
        std::memcpy(at + 10, &help, sizeof(help));
    }
    ASSERT_EQ(gRT->SetVariable(entries->Name, &entries->Guid, EFI_VARIABLE_NV_BS_RT, value.size(), value.data()),
              EFI_SUCCESS);
    const auto text = [](EFI_HII_HANDLE handle, EFI_STRING_ID id) {
        CHAR16* string = GetHiiString(handle, id, nullptr);
        std::u16string result = string != nullptr ? reinterpret_cast<const char16_t*>(string) : u"";
        (void)gBS->FreePool(string);
        return result;
    };

    const std::vector<UINT32> copies = MakeSpecialControlCopies(templateOffset);
    ASSERT_EQ(copies.size(), 2u);
    const CONTROL_RECORD& first = *tables->Control(copies[0]);
    const CONTROL_RECORD& second = *tables->Control(copies[1]);
    const auto board = reinterpret_cast<EFI_HII_HANDLE>(first.HiiHandle);
    EXPECT_EQ(text(board, first.PromptStringId), text(ENGINE_PACKAGE_LIST, STR_WARNING_TITLE));
    EXPECT_EQ(text(board, first.HelpStringId), text(ENGINE_PACKAGE_LIST, STR_LAUNCH_FAILED_WARNING));
    EXPECT_EQ(text(board, second.PromptStringId), text(ENGINE_PACKAGE_LIST, STR_BBS_FLOPPY));
    EXPECT_EQ(second.HelpStringId, tables->Control(templateOffset)->HelpStringId) << "the template's help stays";

    tables->Control(counted)->VariableIndex = VARIABLE_DYNAMIC_PAGE_COUNT;
    tables->Variable(FORM_ENTRIES)->VarStoreId = kind;
}

namespace {

EFI_HII_HANDLE gSentForms = nullptr;

// A driver's own application shows the driver's forms through the form browser.
class CSendFormTest : public CEnginePagesTest {
protected:
    void BeforeEntry() override
    {
        ASSERT_EQ(StartSampleDriver(&gSentForms), EFI_SUCCESS);
        m_sampleStarted = true;
    }
    std::function<void()> Entry() override
    {
        return [] { (void)gFormBrowser.SendForm(&gFormBrowser, &gSentForms, 1, nullptr, 0, nullptr, nullptr); };
    }
};

} // namespace

// Forms sent to the browser have no tab and the start form is not among them: their first page opens.
TEST_F(CSendFormTest, TheFirstPageOfTheSentFormsOpens)
{
    EXPECT_EQ(gCurrentFormKey, SAMPLE_MAIN_FORM);
    m_scenario->ExpectText(u"General");
    ExpectRowsBound(gCurrentFormPage);
}

namespace {

GUI_NODE* FindValueNode(GUI_NODE* node, UINT16 controlType)
{
    const CONTROL_RECORD* control = node->Data != nullptr ? ControlOf(node->Data) : nullptr;
    if (control != nullptr && node->Data->RowKind == ROW_KIND_CONTROL_VALUE && control->ControlType == controlType) {
        return node;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        if (GUI_NODE* found = FindValueNode(child, controlType)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// A text that fills its question's whole width has no terminator in storage: the row shows all of it
// and reads nothing beyond.
TEST_F(CSendFormTest, ATextThatFillsItsWidthIsShownWhole)
{
    GUI_NODE* node = FindValueNode(gCurrentFormPage, CONTROL_TYPE_STRING);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Widget, nullptr);
    const CONTROL_RECORD* control = ControlOf(node->Data);
    const std::u16string full = u"ABCDEFGHIJKL";
    const UINT16 width = GetQuestionWidth(reinterpret_cast<const UINT8*>(control->Opcode));
    ASSERT_EQ(width, full.size() * sizeof(char16_t));
    ASSERT_EQ(WriteCacheValue(control->VariableIndex, GetQuestionOffset(*EngineTables(), *control), width, full.data()),
              EFI_SUCCESS);
    ReloadNodeValue(node);
    EXPECT_EQ(static_cast<CEditBox*>(node->Widget)->GetCommittedText(), full);
}

// Page ticks between two refreshes of a row: the interval in seconds times 5 (as the control keeps
// it) over the tick; a short interval still refreshes, and 0 never does.
TEST(EngineRows, RefreshIntervalsBecomePageTicksOfAtLeastOne)
{
    struct CASE {
        UINT16 Type;
        UINT8 Refresh;
        uint8_t Ticks;
    };
    constexpr CASE CASES[] = {
        {CONTROL_TYPE_NUMERIC, 0, 0}, {CONTROL_TYPE_NUMERIC, 5, 1},   {CONTROL_TYPE_NUMERIC, 50, 5},
        {CONTROL_TYPE_DATE, 5, 1},    {CONTROL_TYPE_TIME, 4, 1},      {CONTROL_TYPE_TIME, 25, 5},
        {CONTROL_TYPE_ACTION, 3, 3},  {CONTROL_TYPE_ONE_OF, 255, 25},
    };
    for (const CASE& c : CASES) {
        CONTROL_RECORD control{};
        control.ControlType = c.Type;
        control.Flags = UINT32{c.Refresh} << 8;
        EXPECT_EQ(RefreshTicksOf(control), c.Ticks) << "type " << c.Type << ", refresh " << int(c.Refresh);
    }
}

namespace {

constexpr UINT16 SECURITY_FORM = 10017;
constexpr UINT16 DRIVE_SECURITY_FORM = 0x2729;

// The text that follows the prompt on a page: a text row's value.
std::u16string ValueAfter(const std::vector<std::u16string>& texts, std::u16string_view prompt)
{
    const auto at = std::find(texts.begin(), texts.end(), prompt);
    return at != texts.end() && at + 1 != texts.end() ? *(at + 1) : u"";
}

// Two lockable drives without a password, found by the drive-ready notification at start.
class CDriveSecurityPageTest : public CEnginePagesTest {
protected:
    void BeforeEntry() override
    {
        for (CLockableDrive& drive : m_drives) {
            drive.PowerOn(nullptr, "MASTER");
            EFI_HANDLE handle = nullptr;
            ASSERT_EQ(drive.Install(&handle), EFI_SUCCESS);
        }
        InitPlatformLanguages(); // as the start-up flow does before it looks for drives
        gHddSecurityFirstPass = 1;
        void* registration = nullptr;
        OnHddSecurityProtocol(nullptr, &registration);
        ASSERT_EQ(gHddSecurityDeviceCount, 2);
    }
    void TearDown() override
    {
        CEnginePagesTest::TearDown();
        FreeHddSecurityDevices();
    }
    // The drive-security record in the working values.
    static HDD_SECURITY_CONFIG WorkingRecord()
    {
        HDD_SECURITY_CONFIG config{};
        EXPECT_EQ(ReadCacheValue(VARIABLE_HDD_SECURITY, 0, sizeof(config), &config, 0), EFI_SUCCESS);
        return config;
    }
    static std::string UserPassword(const CLockableDrive& drive)
    {
        return reinterpret_cast<const char*>(drive.UserPassword());
    }

    CLockableDrive m_drives[2] = {{u"FIRST DISK", HDD_BUS_TYPE_0, 0, true}, {u"SECOND DISK", HDD_BUS_TYPE_0, 0, true}};
};

} // namespace

// The Security tab has a row per drive, named after it; the row opens that drive's page with its
// state, and the user password typed there goes to that drive and never into the working values.
TEST_F(CDriveSecurityPageTest, EachDrivesRowOpensItsPageWhoseUserPasswordGoesToThatDrive)
{
    ASSERT_NO_FATAL_FAILURE(OpenTab(SECURITY_FORM));
    m_scenario->ExpectText(u"HDD1:SECOND DISK");
    ASSERT_TRUE(FocusRow(u"HDD0:FIRST DISK"));
    Enter();
    ASSERT_EQ(gCurrentFormKey, DRIVE_SECURITY_FORM);
    EXPECT_EQ(gHddSecurityCurrentDrive, 0u);
    std::vector<std::u16string> texts = PageTexts(gCurrentFormPage);
    EXPECT_EQ(ValueAfter(texts, u"Security Supported"), u"Yes");
    EXPECT_EQ(ValueAfter(texts, u"Security Enabled"), u"No");
    EXPECT_EQ(ValueAfter(texts, u"Security Locked"), u"No");

    // Without a password the popup asks only for the new one; the drive keeps it upper-cased.
    ASSERT_TRUE(FocusRow(u"User Password"));
    Enter();
    ASSERT_EQ(GetLastShownPage(), gPasswordPopupPage);
    EXPECT_FALSE(gPasswordInstalled);
    Type(u"secret");
    Press(SCAN_DOWN);
    Type(u"secret");
    Enter();
    EXPECT_EQ(UserPassword(m_drives[0]), "SECRET");
    EXPECT_EQ(UserPassword(m_drives[1]), "");
    HDD_SECURITY_CONFIG record = WorkingRecord();
    EXPECT_EQ(record.Enabled, 1);
    EXPECT_EQ(record.UserPassword[0], 0) << "a drive password is never kept in the working values";
    EXPECT_EQ(ValueAfter(PageTexts(gCurrentFormPage), u"Security Enabled"), u"Yes") << "the page shows it at once";
    EXPECT_EQ(SaveAllVariables(), EFI_SUCCESS) << "the drive's record is stored as it was read";
    // Opened again, the page shows what the drive reports now.
    Press(SCAN_ESC);
    ASSERT_EQ(gCurrentFormKey, SECURITY_FORM);
    ASSERT_TRUE(FocusRow(u"HDD0:FIRST DISK"));
    Enter();
    ASSERT_EQ(gCurrentFormKey, DRIVE_SECURITY_FORM);
    EXPECT_EQ(ValueAfter(PageTexts(gCurrentFormPage), u"Security Enabled"), u"Yes");
    ASSERT_TRUE(FocusRow(u"User Password"));

    // Now the current password is asked for: a wrong one changes nothing; the right one with both
    // new fields empty clears it.
    Enter();
    ASSERT_EQ(GetLastShownPage(), gPasswordPopupPage);
    EXPECT_TRUE(gPasswordInstalled);
    Type(u"wrong");
    Enter();
    EXPECT_EQ(GetLastShownPage(), gConfirmDialogPage) << "Invalid Current Password. Retry?";
    EXPECT_EQ(UserPassword(m_drives[0]), "SECRET");
    Enter();
    ASSERT_EQ(GetLastShownPage(), gPasswordPopupPage) << "Ok on the retry question opens the popup again";
    Type(u"secret");
    Enter();
    EXPECT_EQ(UserPassword(m_drives[0]), "");
    EXPECT_EQ(WorkingRecord().Enabled, 0);
}
