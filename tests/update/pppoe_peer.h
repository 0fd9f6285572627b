// A scripted PPPoE access concentrator on the simulated managed network, and the idle IPv4
// service the client opens beside it: discovery, LCP asking for the configured
// authentication, PAP or CHAP against its password, and IPCP assigning 10.0.0.2 with the
// resolver 192.0.2.53.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_mnp.h"
#include "tests/simulator/network_service_binding.h"
#include "uefi/protocols/ip4.h"
#include "update/net/md5_digest.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"

namespace pppoe_peer {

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
    bool eagerIpcp = false; // without authentication: IPCP starts along with LCP's own request
    size_t padsSent = 0;
    size_t chapAnswersGood = 0; // CHAP Responses with the right digest
    size_t chapAnswersBad = 0;

    // A CHAP peer may challenge again at any time while the session is up.
    void Rechallenge() { SendPpp(PPP_PROTOCOL_CHAP, 1, 0x52, {8, 1, 2, 3, 4, 5, 6, 7, 8}); }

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
            if (auth == AUTH::None && eagerIpcp) {
                OfferIpcp();
            }
        } else if (protocol == PPP_PROTOCOL_LCP && code == PPP_CONFIGURE_ACK) {
            if (auth == AUTH::Chap) {
                SendPpp(PPP_PROTOCOL_CHAP, 1, 0x51, {8, 1, 2, 3, 4, 5, 6, 7, 8});
            } else if (auth == AUTH::None && !eagerIpcp) {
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
            ++(good ? chapAnswersGood : chapAnswersBad);
            SendPpp(PPP_PROTOCOL_CHAP, good ? 3 : 4, id, {});
            if (good && chapAnswersGood == 1) {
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

} // namespace pppoe_peer
