// The online update's pages on the simulated firmware: a DHCP server, a resolver and an update
// server scripted on the simulated network, the flash rig's capsule driver and verifier, and
// message boxes answered by script.
#include "gui/pages/online_update/online_update_page.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/input/input_actions.h"
#include "gui/framework/event_context.h"
#include "gui/framework/event_loop.h"
#include "gui/framework/font_table.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/pages/flash/flash_page.h"
#include "gui/pages/flash/usb_files.h"
#include "gui/widgets/controls/edit_box.h"
#include "gui/widgets/leaves/text_item.h"
#include "gui/widgets/widget_catalogue.h"
#include "resources/string_ids.h"
#include "tests/engine/engine_fixture.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"
#include "tests/pages/page_screen.h"
#include "tests/pages/scripted_message_box.h"
#include "tests/simulator/network_dhcp4.h"
#include "tests/simulator/network_mnp.h"
#include "tests/simulator/network_tcp4.h"
#include "tests/simulator/network_udp4.h"
#include "tests/update/flash_rig.h"
#include "tests/update/one_entry_zip.h"
#include "tests/update/pppoe_peer.h"
#include "update/net/ppp_link.h"
#include "update/net/pppoe_client.h"
#include "update/net/zip_archive.h"
#include "update/online/online_update.h"
#include "vendor/post_services.h"

namespace {

constexpr UINT8 YES = 0;
constexpr UINT8 NO = 1;
constexpr EFI_GUID NETWORK_STACK_GUID = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
constexpr EFI_GUID SETUP_GUID = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// Console input resets once the rig has written the image, counted until the last message box.
const CFlashRig* gFlashedRig = nullptr;
int gConsoleResetsAfterWrite = 0;
decltype(EFI_SIMPLE_TEXT_INPUT_PROTOCOL::Reset) gConsoleReset = nullptr;
EFI_STATUS EFIAPI CountingConsoleReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, BOOLEAN extended)
{
    if (gFlashedRig != nullptr && !gFlashedRig->flashed.empty()) {
        ++gConsoleResetsAfterWrite;
    }
    return gConsoleReset(self, extended);
}

int gProgressCalls = 0;
EFI_STATUS EFIAPI CountingProgressBox(UINT8, const CHAR16*, const CHAR16*, const CHAR16*, UINT64, void**, ZUL_END_KEY*)
{
    ++gProgressCalls;
    return EFI_SUCCESS;
}

BYTES Reply(const BYTES& body, const char* status = "200 OK")
{
    const std::string head =
        std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    BYTES reply(head.begin(), head.end());
    reply.insert(reply.end(), body.begin(), body.end());
    return reply;
}

BYTES Index(const std::vector<std::pair<const char*, const char*>>& releases)
{
    std::string text;
    for (const auto& [version, path] : releases) {
        text += std::string("<version>\t") + version + "\r\n<release-date>  14/07/2020\r\n<path>" + path + "\r\n";
    }
    return BYTES(text.begin(), text.end());
}

BYTES DnsAnswer(const BYTES& query)
{
    BYTES reply(query.begin(), query.begin() + 2);
    reply.insert(reply.end(), {0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0});
    reply.insert(reply.end(), query.begin() + 12, query.end());
    reply.insert(reply.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 198, 51, 100, 7});
    return reply;
}

class COnlineUpdatePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBoxes.clear();
        gAnswers.clear();
        gProgressCalls = 0;
        m_driver = m_firmware.Images().LoadDriver(EngineDriver(), DriverEntry);
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        void* services = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&ZUL_POST_SERVICES_PROTOCOL_GUID, nullptr, &services), EFI_SUCCESS);
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowPostMessageBox = ScriptedMessageBox;
        static_cast<ZUL_POST_SERVICES_PROTOCOL*>(services)->ShowProgressBox = CountingProgressBox;
        gConsoleReset = gST->ConIn->Reset;
        gST->ConIn->Reset = CountingConsoleReset;
        InitEventContext(GetEventContext());
        OpenEventInput(GetEventContext());
        ASSERT_NO_FATAL_FAILURE(m_screen.Open("online"));
        RegisterWidgetClasses();
        m_rig.InstallVerifier();
        m_rig.RegisterDriver();
        EnableNetworkStack();
        m_dhcp.lease = SIM_DHCP4_LEASE{{192, 0, 2, 20}, {255, 255, 255, 0}, {192, 0, 2, 1}};
        m_dns.onSend = [this](const SIM_DATAGRAM& sent) { m_dns.QueueReply(DnsAnswer(sent.payload)); };
        m_tcp.onSend = [this](const BYTES&) {
            if (m_replies.empty()) {
                return;
            }
            const BYTES reply = m_replies.front();
            m_replies.pop_front();
            for (size_t at = 0; at < reply.size(); at += 1460) {
                m_tcp.QueueSegment(BYTES(reply.begin() + at, reply.begin() + std::min(reply.size(), at + 1460)));
            }
        };
        ASSERT_EQ(RunRynFlash(), EFI_SUCCESS);
    }

    void TearDown() override
    {
        (void)TakeClientDownFor(ONLINE_RESULT_SERVICE);
        EndOnlineUpdatePages();
        EndRynFlash();
        FreeUsbFileSystemList();
        ResetShownPage();
        m_screen.Close();
    }

    static void EnableNetworkStack()
    {
        BYTES setup(459, 0);
        setup[448] = 6;
        BYTES stack(8, 0);
        stack[0] = 1;
        ASSERT_EQ(gRT->SetVariable(u"Setup", &SETUP_GUID, 3, setup.size(), setup.data()), EFI_SUCCESS);
        ASSERT_EQ(gRT->SetVariable(u"NetworkStackVar", &NETWORK_STACK_GUID, 3, stack.size(), stack.data()),
                  EFI_SUCCESS);
    }

    // "DHCP" twice, as the user does.
    void ConnectByDhcp()
    {
        OpenNetworkPage();
        ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_CONNECTION_PANEL);
        const size_t sent = m_tcp.SentBytes().size();
        OnConnectDhcp(nullptr, nullptr);
        EXPECT_EQ(m_tcp.SentBytes().size(), sent) << "the first press only arms the choice";
        OnConnectDhcp(nullptr, nullptr);
    }

    // Keys as the focused edit box gets them.
    static void TypeInto(UINT32 tag, std::u16string_view text)
    {
        GUI_NODE* node = OnlinePageNode(tag);
        ASSERT_TRUE(node != nullptr && node->Widget != nullptr);
        auto* box = static_cast<CEditBox*>(node->Widget);
        for (const char16_t c : text) {
            GetEventContext().CurrentKey.Key.Key.UnicodeChar = c;
            (void)box->OnNavigate(ACTION_LETTER);
        }
        EXPECT_EQ(box->GetEditText(), text) << "the box takes what is typed";
    }

    // Only the visible panel's nodes have widgets on the screen.
    static bool OnScreen(UINT32 tag)
    {
        const GUI_NODE* node = OnlinePageNode(tag);
        return node != nullptr && node->Widget != nullptr;
    }

    bool Asked(const std::u16string& text)
    {
        for (const BOX& box : gBoxes) {
            if (box.Text.find(text) != std::u16string::npos || box.Title.find(text) != std::u16string::npos) {
                return true;
            }
        }
        return false;
    }

    CSimulatedFirmware m_firmware;
    SIM_LOADED_DRIVER m_driver;
    CPageScreen m_screen;
    CFlashRig m_rig;
    CSimDhcp4Network m_dhcp;
    CSimUdp4Network m_dns;
    CSimTcp4Network m_tcp;
    std::deque<BYTES> m_replies;
};

TEST_F(COnlineUpdatePageTest, TheNewestReleaseIsDownloadedCopiedCheckedAndFlashed)
{
    const BYTES capsule = Capsule(CFlashRig::Rom());
    CMemoryVolume& stick = m_firmware.Files().AddUsbStick(u"STICK");
    m_replies.push_back(
        Reply(Index({{"5603", "/pub/fw/A5603.zip"}, {"5801", "/pub/fw/B5801.zip"}, {"5702", "/pub/fw/C5702.zip"}})));
    m_replies.push_back(Reply(OneEntryZip("B5801.CAP", capsule)));

    ConnectByDhcp();
    ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_LATEST_PANEL);
    EXPECT_EQ(NetworkNodeText(NETWORK_TAG_LATEST_NAME), u"B5801.zip");
    EXPECT_FALSE(NetworkLineShown(NETWORK_TAG_DOWNLOADING));
    EXPECT_TRUE(OnScreen(NETWORK_TAG_DOWNLOAD_OK)) << "the panel shown after the connection panel has its widgets";
    EXPECT_FALSE(OnScreen(NETWORK_TAG_DHCP));
    EXPECT_FALSE(OnScreen(NETWORK_TAG_DOWNLOADING));

    bool flashingMarked = false;
    m_rig.onBlock = [&] { flashingMarked = gRynFlash.Flashing; };
    gConsoleResetsAfterWrite = 0;
    gFlashedRig = &m_rig;
    EXPECT_THROW(DownloadAndFlashCapsule(nullptr, nullptr), SIM_RESET);
    gFlashedRig = nullptr;
    EXPECT_EQ(m_rig.flashed, capsule);
    EXPECT_TRUE(flashingMarked) << "no handler may start a second flash meanwhile";
    EXPECT_EQ(gConsoleResetsAfterWrite, 1) << "no key typed during the flash is left over for the last message";
    EXPECT_TRUE(Asked(u"Download successfully!"));
    EXPECT_TRUE(Asked(u"Model: VORNI M900K-L"));
    EXPECT_EQ(FlashNodeText(FLASH_TAG_FILE_MODEL), u"Model: VORNI M900K-L") << "the flash page names the capsule";
    EXPECT_TRUE(Asked(u"Update successfully! System will be reset!"));
    EXPECT_GE(gProgressCalls, 2) << "the progress box opened and closed";
    EXPECT_EQ(stick.ReadFile(u"\\B5801.CAP"), capsule);
    const std::string requests(m_tcp.SentBytes().begin(), m_tcp.SentBytes().end());
    EXPECT_NE(requests.find("GET /pub/VEXA/mb/idx/AM4/private/VORNI-M900K-L.idx HTTP/1.1"), std::string::npos);
    EXPECT_NE(requests.find("GET /pub/fw/B5801.zip HTTP/1.1"), std::string::npos);
}

TEST_F(COnlineUpdatePageTest, EveryOutcomeEndsOnTheResultPanelWithItsTexts)
{
    struct CASE {
        const char* What;
        std::vector<BYTES> Replies;
        bool Lease;
        const char16_t* First;
        const char16_t* Second;
        bool StaysUp;
    };
    const CASE cases[] = {
        {"up to date",
         {Reply(Index({{"5602", "/pub/fw/A5602.zip"}}))},
         true,
         u":)",
         u"BIOS version is already up to date!",
         true},
        {"no index",
         {Reply(Ascii("gone"), "404 Not Found")},
         true,
         u"File not found!",
         u"Server connection failed.",
         false},
        {"no DHCP server", {}, false, u"Connection Failed.", u"Please check your network connection", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        (void)TakeClientDownFor(ONLINE_RESULT_SERVICE);
        m_replies.assign(c.Replies.begin(), c.Replies.end());
        if (c.Lease) {
            m_dhcp.lease = SIM_DHCP4_LEASE{{192, 0, 2, 20}, {255, 255, 255, 0}, {192, 0, 2, 1}};
        } else {
            m_dhcp.lease.reset();
        }
        ConnectByDhcp();
        EXPECT_EQ(VisibleNetworkPanel(), NETWORK_TAG_RESULT_PANEL);
        EXPECT_TRUE(OnScreen(NETWORK_TAG_RESULT_OK));
        EXPECT_FALSE(OnScreen(NETWORK_TAG_DHCP));
        EXPECT_EQ(NetworkNodeText(NETWORK_TAG_RESULT_FIRST), c.First);
        EXPECT_NE(NetworkNodeText(NETWORK_TAG_RESULT_SECOND).find(c.Second), std::u16string::npos);
        EXPECT_EQ(gOnlineUpdate.NetworkUp, c.StaysUp);
        EXPECT_EQ(m_rig.entryCalls, 0);
    }
}

TEST_F(COnlineUpdatePageTest, ADownloadThatFailsFlashesNothing)
{
    m_replies.push_back(Reply(Index({{"5801", "/pub/fw/B5801.zip"}})));
    BYTES broken = OneEntryZip("B5801.CAP", Capsule(CFlashRig::Rom()));
    broken[14] ^= 0x01; // the stored checksum
    m_replies.push_back(Reply(broken));
    ConnectByDhcp();
    ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_LATEST_PANEL);
    DownloadAndFlashCapsule(nullptr, nullptr);
    EXPECT_EQ(VisibleNetworkPanel(), NETWORK_TAG_RESULT_PANEL);
    EXPECT_EQ(NetworkNodeText(NETWORK_TAG_RESULT_FIRST), u"File not found!");
    EXPECT_EQ(m_rig.entryCalls, 0);
    EXPECT_TRUE(m_rig.flashed.empty());
    EXPECT_FALSE(gOnlineUpdate.NetworkUp);
}

TEST_F(COnlineUpdatePageTest, TheMethodPageNeedsTwoActivationsAndTheNetworkPageComesBackToAStandingConnection)
{
    ASSERT_EQ(ShowUpdateMethodPage(), EFI_SUCCESS);
    OnUpdateViaInternet(nullptr, nullptr);
    EXPECT_EQ(VisibleNetworkPanel(), 0u) << "the first press only arms the choice";
    OnUpdateMethodNext(nullptr, nullptr);
    EXPECT_EQ(VisibleNetworkPanel(), NETWORK_TAG_CONNECTION_PANEL);

    m_replies.push_back(Reply(Index({{"5602", "/pub/fw/A5602.zip"}})));
    OnConnectDhcp(nullptr, nullptr);
    OnConnectionTypeNext(nullptr, nullptr);
    ASSERT_TRUE(gOnlineUpdate.NetworkUp);
    // A later visit goes straight to the index over the connection that stands.
    m_replies.push_back(Reply(Index({{"5602", "/pub/fw/A5602.zip"}})));
    const size_t leases = m_dhcp.LiveChildren();
    OpenNetworkPage();
    EXPECT_EQ(m_dhcp.LiveChildren(), leases);
    EXPECT_EQ(NetworkNodeText(NETWORK_TAG_RESULT_FIRST), u":)");
}

TEST_F(COnlineUpdatePageTest, BackOnTheFlashPageItsLinesStandAndTheRunTimeStringsHoldInEveryLanguage)
{
    m_replies.push_back(Reply(Index({{"5801", "/pub/fw/B5801.zip"}})));
    ConnectByDhcp();
    ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_LATEST_PANEL);
    OnNetworkCancel(nullptr, nullptr);
    ASSERT_EQ(GetLastShownPage(), gRynFlash.Page);
    const GUI_NODE* path = FlashPageNode(FLASH_TAG_PATH);
    ASSERT_TRUE(path != nullptr && path->Widget != nullptr);
    EXPECT_FALSE(FlashNodeText(FLASH_TAG_PATH).empty());
    EXPECT_EQ(static_cast<const CTextItem*>(path->Widget)->GetText(), FlashNodeText(FLASH_TAG_PATH))
        << "the flash page shows its run-time lines again";
    EXPECT_EQ(FlashNodeText(FLASH_TAG_ONLINE_BUTTON), u"Internet (Online)");
    for (const char* language : {"en-US", "de-DE", "ja-JP"}) {
        SCOPED_TRACE(language);
        const auto stored = [&](EFI_STRING_ID id) {
            return m_firmware.Hii().StringOf(gEngineHiiHandle, language, id).value_or(u"");
        };
        EXPECT_EQ(stored(STR_FLASH_ONLINE_BUTTON), u"Internet (Online)");
        EXPECT_EQ(stored(STR_ONLINE_LATEST_NAME), u"B5801.zip");
    }
}

TEST_F(COnlineUpdatePageTest, AfterBackOnePressOpensTheSettingsPanelAgain)
{
    struct CASE {
        const char* What;
        void (*Press)(GUI_NODE_DATA*, void*);
        UINT32 Panel;
    };
    const CASE cases[] = {
        {"PPPoE", OnConnectPppoe, NETWORK_TAG_PPPOE_PANEL},
        {"fixed addresses", OnConnectFixedIp, NETWORK_TAG_FIXED_PANEL},
    };
    OpenNetworkPage();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        c.Press(nullptr, nullptr);
        EXPECT_EQ(VisibleNetworkPanel(), NETWORK_TAG_CONNECTION_PANEL) << "the first press only arms the choice";
        c.Press(nullptr, nullptr);
        ASSERT_EQ(VisibleNetworkPanel(), c.Panel);
        OnConnectionSettingsBack(nullptr, nullptr);
        ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_CONNECTION_PANEL);
        c.Press(nullptr, nullptr);
        EXPECT_EQ(VisibleNetworkPanel(), c.Panel);
        OnConnectionSettingsBack(nullptr, nullptr);
    }
}

TEST_F(COnlineUpdatePageTest, PppoeAsksForTheAccountAndConnectsWithIt)
{
    CSimMnpNetwork mnp;
    pppoe_peer::CIdleIp4 ip4(mnp.Device());
    pppoe_peer::CConcentrator concentrator(mnp);
    concentrator.auth = pppoe_peer::AUTH::Pap;
    m_replies.push_back(Reply(Index({{"5801", "/pub/fw/B5801.zip"}})));

    OpenNetworkPage();
    OnConnectPppoe(nullptr, nullptr);
    OnConnectionTypeNext(nullptr, nullptr);
    ASSERT_EQ(VisibleNetworkPanel(), NETWORK_TAG_PPPOE_PANEL);
    // Typed into the account and password edit boxes; "OK" takes what they hold.
    const std::u16string account(pppoe_peer::LOGIN, pppoe_peer::LOGIN + std::strlen(pppoe_peer::LOGIN));
    const std::u16string password(pppoe_peer::PASSWORD, pppoe_peer::PASSWORD + std::strlen(pppoe_peer::PASSWORD));
    TypeInto(NETWORK_TAG_ACCOUNT, account);
    TypeInto(NETWORK_TAG_PASSWORD, password);
    OnConnectionSettingsOk(nullptr, nullptr);
    EXPECT_EQ(VisibleNetworkPanel(), NETWORK_TAG_LATEST_PANEL);
    EXPECT_EQ(NetworkNodeText(NETWORK_TAG_LATEST_NAME), u"B5801.zip");
    EXPECT_EQ(gOnlineUpdate.Password[0], 0) << "the typed password is wiped once the connection stands";

    OnNetworkCancel(nullptr, nullptr);
    EXPECT_EQ(GetLastShownPage(), gRynFlash.Page);
    // The session keeps its copy for the peer's challenges until the front end ends.
    const auto* session = static_cast<const PPPOE_SERVICE*>(gOnlineUpdate.PppoeSession);
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->Link->Credentials.Password().empty());
    EndOnlineUpdatePages();
    EXPECT_TRUE(session->Link->Credentials.Password().empty());
    (void)TakeClientDownFor(ONLINE_RESULT_SERVICE);
}

} // namespace
