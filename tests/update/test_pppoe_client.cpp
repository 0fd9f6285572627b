#include "update/net/pppoe_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_mnp.h"
#include "tests/simulator/network_service_binding.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/trace_capture.h"
#include "update/net/md5_digest.h"
#include "update/net/ppp_link.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"
#include "vendor/pppoe_data.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr UINT8 CONCENTRATOR[6] = {0x02, 0xAC, 0x00, 0x00, 0x00, 0x01};
constexpr UINT16 SESSION_ID = 0x1234;
const char* const PASSWORD = "s3cr3t-Pa55w0rd-of-forty-characters-xyz!";
const char* const LOGIN = "customer-0042@isp.example.net.abcdefghij";

// The IPv4 service the client opens beside the managed network and never uses.
class CIdleIp4 {
public:
    explicit CIdleIp4(EFI_HANDLE device)
    {
        mBinding.CreateChild = CreateChild;
        mBinding.DestroyChild = DestroyChild;
        EXPECT_EQ(gBS->InstallProtocolInterface(&device, &EFI_IP4_SERVICE_BINDING_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &mBinding),
                  EFI_SUCCESS);
    }

private:
    static EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL*, EFI_HANDLE* child)
    {
        static EFI_IP4_PROTOCOL protocol{};
        return InstallSimChild(EFI_IP4_PROTOCOL_GUID, &protocol, child);
    }
    static EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL*, EFI_HANDLE) { return EFI_SUCCESS; }

    EFI_SERVICE_BINDING_PROTOCOL mBinding{};
};

enum class AUTH {
    None,
    Pap,
    Chap
};

// An access concentrator that answers every step of the client: discovery, LCP with the
// authentication it is set to ask for, PAP or CHAP against its password, and IPCP assigning
// 10.0.0.2 with DNS 192.0.2.53.
class CConcentrator {
public:
    explicit CConcentrator(CSimMnpNetwork& net) : mNet(net)
    {
        net.onSend = [this](const BYTES& frame) { OnFrame(frame); };
    }

    AUTH auth = AUTH::Pap;
    std::string password = PASSWORD;
    bool silentAfterDiscovery = false;
    bool lieAboutLength = false;
    size_t padsSent = 0;

private:
    static UINT16 Get16(const BYTES& b, size_t at) { return UINT16((b[at] << 8) | b[at + 1]); }

    BYTES Discovery(UINT8 code, UINT16 session, const BYTES& tags) const
    {
        BYTES frame(mClient, mClient + 6);
        frame.insert(frame.end(), CONCENTRATOR, CONCENTRATOR + 6);
        frame.insert(frame.end(), {0x88, 0x63, 0x11, code, UINT8(session >> 8), UINT8(session), UINT8(tags.size() >> 8),
                                   UINT8(tags.size())});
        frame.insert(frame.end(), tags.begin(), tags.end());
        return frame;
    }

    void SendPpp(UINT16 protocol, UINT8 code, UINT8 id, const BYTES& data)
    {
        const size_t length = 4 + data.size();
        BYTES payload = {UINT8(protocol >> 8), UINT8(protocol), code, id, UINT8(length >> 8), UINT8(length)};
        payload.insert(payload.end(), data.begin(), data.end());
        BYTES frame(mClient, mClient + 6);
        frame.insert(frame.end(), CONCENTRATOR, CONCENTRATOR + 6);
        const size_t claimed = lieAboutLength ? payload.size() + 40 : payload.size();
        frame.insert(frame.end(), {0x88, 0x64, 0x11, 0, UINT8(SESSION_ID >> 8), UINT8(SESSION_ID), UINT8(claimed >> 8),
                                   UINT8(claimed)});
        frame.insert(frame.end(), payload.begin(), payload.end());
        mNet.QueueFrame(frame, 1000);
    }

    void OnFrame(const BYTES& frame)
    {
        ASSERT_GE(frame.size(), 20u);
        std::memcpy(mClient, frame.data() + 6, 6);
        const UINT16 type = Get16(frame, 12);
        const UINT8 code = frame[15];
        const BYTES payload(frame.begin() + 20, frame.begin() + 20 + Get16(frame, 18));
        if (type == PPPOE_ETHERTYPE_DISCOVERY) {
            OnDiscovery(code, payload);
        } else if (!silentAfterDiscovery) {
            OnPpp(payload);
        }
    }

    void OnDiscovery(UINT8 code, const BYTES& tags)
    {
        BYTES uniq;
        for (size_t at = 0; at + 4 <= tags.size();) {
            const UINT16 tagType = Get16(tags, at);
            const UINT16 tagLength = Get16(tags, at + 2);
            if (tagType == PPPOE_TAG_HOST_UNIQ) {
                uniq = BYTES(tags.begin() + at, tags.begin() + at + 4 + tagLength);
            }
            at += 4 + tagLength;
        }
        const BYTES service = {0x01, 0x01, 0, 4, 'B', 'I', 'O', 'S'};
        BYTES reply = service;
        reply.insert(reply.end(), uniq.begin(), uniq.end());
        if (code == PPPOE_CODE_PADI) {
            reply.insert(reply.end(), {0x01, 0x02, 0, 2, 'A', 'C'});
            mNet.QueueFrame(Discovery(PPPOE_CODE_PADO, 0, reply), 1000);
        } else if (code == PPPOE_CODE_PADR) {
            ++padsSent;
            mNet.QueueFrame(Discovery(PPPOE_CODE_PADS, SESSION_ID, reply), 1000);
        }
    }

    void OnPpp(const BYTES& payload)
    {
        const UINT16 protocol = Get16(payload, 0);
        const UINT8 code = payload[2];
        const UINT8 id = payload[3];
        const BYTES data(payload.begin() + 6, payload.begin() + Get16(payload, 4) + 2);
        if (protocol == PPP_PROTOCOL_LCP && code == PPP_CONFIGURE_REQUEST) {
            SendPpp(PPP_PROTOCOL_LCP, PPP_CONFIGURE_ACK, id, data);
            BYTES options = {5, 6, 0xCA, 0xFE, 0xBA, 0xBE};
            if (auth == AUTH::Pap) {
                options.insert(options.end(), {3, 4, 0xC0, 0x23});
            } else if (auth == AUTH::Chap) {
                options.insert(options.end(), {3, 5, 0xC2, 0x23, 5});
            }
            SendPpp(PPP_PROTOCOL_LCP, PPP_CONFIGURE_REQUEST, 0x40, options);
        } else if (protocol == PPP_PROTOCOL_LCP && code == PPP_CONFIGURE_ACK) {
            if (auth == AUTH::Chap) {
                SendPpp(PPP_PROTOCOL_CHAP, 1, 0x51, {8, 1, 2, 3, 4, 5, 6, 7, 8});
            } else if (auth == AUTH::None) {
                OfferIpcp();
            }
        } else if (protocol == PPP_PROTOCOL_PAP && code == 1) {
            const size_t nameLength = data[0];
            const std::string got(data.begin() + 2 + nameLength, data.begin() + 2 + nameLength + data[1 + nameLength]);
            SendPpp(PPP_PROTOCOL_PAP, got == password ? 2 : 3, id, {0});
            if (got == password) {
                OfferIpcp();
            }
        } else if (protocol == PPP_PROTOCOL_CHAP && code == 2) {
            CMd5 md5;
            md5.Update({&id, 1});
            md5.Update({reinterpret_cast<const UINT8*>(password.data()), password.size()});
            md5.Update(mChallenge);
            UINT8 digest[MD5_DIGEST_SIZE];
            md5.Final(digest);
            const bool good = data[0] == 16 && std::memcmp(data.data() + 1, digest, 16) == 0;
            SendPpp(PPP_PROTOCOL_CHAP, good ? 3 : 4, id, {});
            if (good) {
                OfferIpcp();
            }
        } else if (protocol == PPP_PROTOCOL_IPCP && code == PPP_CONFIGURE_REQUEST) {
            const BYTES assigned = {3, 6, 10, 0, 0, 2, 129, 6, 192, 0, 2, 53, 131, 6, 192, 0, 2, 54};
            const bool asked = data.size() >= 6 &&
                               BYTES(data.begin(), data.begin() + 6) == BYTES(assigned.begin(), assigned.begin() + 6);
            SendPpp(PPP_PROTOCOL_IPCP, asked ? PPP_CONFIGURE_ACK : PPP_CONFIGURE_NAK, id, asked ? data : assigned);
        }
    }

    void OfferIpcp() { SendPpp(PPP_PROTOCOL_IPCP, PPP_CONFIGURE_REQUEST, 0x60, {3, 6, 10, 0, 0, 1}); }

    CSimMnpNetwork& mNet;
    UINT8 mClient[6] = {};
    const BYTES mChallenge = {1, 2, 3, 4, 5, 6, 7, 8};
};

class PppoeClient : public testing::Test {
protected:
    void SetUp() override
    {
        protocol.ImageHandle = fw.TestImage();
        std::strcpy(config.Login_Name, LOGIN);
        std::strcpy(config.Login_Password, PASSWORD);
    }

    EFI_STATUS Connect()
    {
        EFI_STATUS status = PppoeInit(&protocol, net.Device(), &service, &config);
        if (EFI_ERROR(status)) {
            return status;
        }
        status = PppoeDiscovery(&protocol, service);
        if (EFI_ERROR(status)) {
            return status;
        }
        return PppoeSession(&protocol, service, &local, &dns);
    }

    static BYTES Bytes(const EFI_IPv4_ADDRESS& a) { return BYTES(a.Addr, a.Addr + 4); }

    CSimulatedFirmware fw;
    CTraceCapture trace;
    CSimMnpNetwork net;
    CIdleIp4 ip4{net.Device()};
    CConcentrator peer{net};
    VEXA_PPPOE_PROTOCOL protocol{};
    PPPOE_CONFIG config{};
    void* service = nullptr;
    EFI_IPv4_ADDRESS local{};
    EFI_IPv4_ADDRESS dns{};
};

TEST_F(PppoeClient, EachAuthenticationBringsTheSessionUpWithTheAssignedAddress)
{
    for (const AUTH auth : {AUTH::Pap, AUTH::Chap, AUTH::None}) {
        SCOPED_TRACE(int(auth));
        peer.auth = auth;
        ASSERT_EQ(Connect(), EFI_SUCCESS);
        EXPECT_EQ(Bytes(local), (BYTES{10, 0, 0, 2}));
        EXPECT_EQ(Bytes(dns), (BYTES{192, 0, 2, 53}));
        // Authenticated: no copy of the password is kept for the rest of the session.
        EXPECT_TRUE(static_cast<PPPOE_SERVICE*>(service)->Link->Credentials.Password().empty());

        VEXA_PPPOE_DATA_PROTOCOL* data = nullptr;
        ASSERT_EQ(gBS->LocateProtocol(&VEXA_PPPOE_DATA_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&data)),
                  EFI_SUCCESS);
        const auto* bytes = reinterpret_cast<const UINT8*>(data);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(BYTES(bytes + 7, bytes + 13), BYTES(CONCENTRATOR, CONCENTRATOR + 6));
        EXPECT_EQ(BYTES(bytes + 14, bytes + 22), (BYTES{0x64, 0x88, 0x11, 0, 0x12, 0x34, 0x21, 0x00}));

        ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
        EXPECT_EQ(bytes[0], 0);
        // The PADT ends the session.
        const BYTES& last = net.Sent().back();
        EXPECT_EQ(last[15], PPPOE_CODE_PADT);
    }
}

TEST_F(PppoeClient, ThePasswordNeverReachesTheTraceAsTextOrHex)
{
    for (const AUTH auth : {AUTH::Pap, AUTH::Chap}) {
        peer.auth = auth;
        ASSERT_EQ(Connect(), EFI_SUCCESS);
        ASSERT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    }
    std::string hex;
    for (const char* c = PASSWORD; *c != 0 && hex.size() < 12; ++c) {
        static const char DIGITS[] = "0123456789ABCDEF";
        hex += DIGITS[UINT8(*c) >> 4];
        hex += DIGITS[UINT8(*c) & 0xF];
        hex += ' ';
    }
    const std::string all = trace.All();
    EXPECT_EQ(all.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(all.find(hex), std::string::npos);
    EXPECT_NE(all.find(LOGIN), std::string::npos); // the login name is traced on purpose
}

TEST_F(PppoeClient, FailuresEndEveryWaitWithAnError)
{
    struct CASE {
        const char* What;
        void (*Set)(CConcentrator&);
        EFI_STATUS Expected;
    };
    const CASE cases[] = {
        {"a wrong password with PAP", [](CConcentrator& p) { p.password = "other"; }, EFI_INVALID_PARAMETER},
        {"a wrong password with CHAP",
         [](CConcentrator& p) {
             p.auth = AUTH::Chap;
             p.password = "other";
         },
         EFI_INVALID_PARAMETER},
        {"a peer silent after discovery", [](CConcentrator& p) { p.silentAfterDiscovery = true; }, EFI_TIMEOUT},
        {"a peer lying about its lengths", [](CConcentrator& p) { p.lieAboutLength = true; }, EFI_TIMEOUT},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.What);
        peer.auth = AUTH::Pap;
        peer.password = PASSWORD;
        peer.silentAfterDiscovery = false;
        peer.lieAboutLength = false;
        c.Set(peer);
        const VIRTUAL_TIME start = fw.Now();
        EXPECT_EQ(Connect(), c.Expected);
        EXPECT_LT(fw.Now() - start, 30 * TICKS_PER_SECOND);
        EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    }
}

TEST_F(PppoeClient, NoConcentratorEndsDiscoveryAfterFiveResends)
{
    net.onSend = nullptr;
    ASSERT_EQ(PppoeInit(&protocol, net.Device(), &service, &config), EFI_SUCCESS);
    const VIRTUAL_TIME start = fw.Now();
    EXPECT_EQ(PppoeDiscovery(&protocol, service), EFI_UNSUPPORTED);
    EXPECT_LT(fw.Now() - start, 4 * TICKS_PER_SECOND);
    EXPECT_EQ(net.Sent().size(), 6u);
    EXPECT_EQ(PppoeServiceFailure(*static_cast<PPPOE_SERVICE*>(service)), PPPOE_FAILURE_DISCOVERY);
    EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    EXPECT_EQ(net.Sent().size(), 6u); // no PADT outside a session
}

TEST_F(PppoeClient, SessionBeforeDiscoveryAndInitWithoutADeviceAreRefused)
{
    EXPECT_EQ(PppoeInit(&protocol, nullptr, &service, &config), EFI_ABORTED);
    ASSERT_EQ(PppoeInit(&protocol, net.Device(), &service, &config), EFI_SUCCESS);
    EXPECT_EQ(PppoeSession(&protocol, service, &local, &dns), EFI_NOT_READY);
    EXPECT_EQ(PppoeStop(&protocol, service), EFI_SUCCESS);
    EXPECT_TRUE(net.Sent().empty());
}

} // namespace
