// IP over the client's PPPoE session: the board's link in front of the network interface wraps the
// stack's IPv4 frames in session frames while the session record says the link is up, answers the
// stack's address requests with the concentrator's address, and unwraps what comes back.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "efi_globals.h"
#include "reference/network/pppoe_link.h"
#include "tests/simulator/simulated_firmware.h"
#include "uefi/protocols/simple_network.h"
#include "vendor/pppoe_data.h"

namespace {

using BYTES = std::vector<UINT8>;

const UINT8 CLIENT[6] = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
const UINT8 SERVER[6] = {0x02, 0xAC, 0x00, 0x00, 0x00, 0x01};
const UINT8 SESSION[2] = {0x12, 0x34};

// The interface beneath: what was sent, what it will deliver, and the buffers it has finished.
struct FAKE_NIC {
    EFI_SIMPLE_NETWORK_PROTOCOL Protocol;
    EFI_SIMPLE_NETWORK_MODE Mode;
    std::vector<BYTES> Sent;
    std::vector<UINTN> HeaderSizes;
    std::deque<void*> Done;
    std::deque<BYTES> Arriving;
};
FAKE_NIC gNic;

EFI_STATUS EFIAPI NicTransmit(EFI_SIMPLE_NETWORK_PROTOCOL*, UINTN headerSize, UINTN size, void* buffer,
                              EFI_MAC_ADDRESS*, EFI_MAC_ADDRESS*, UINT16*)
{
    gNic.HeaderSizes.push_back(headerSize);
    const auto* bytes = static_cast<const UINT8*>(buffer);
    gNic.Sent.emplace_back(bytes, bytes + size);
    gNic.Done.push_back(buffer);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NicGetStatus(EFI_SIMPLE_NETWORK_PROTOCOL*, UINT32*, void** txBuf)
{
    if (txBuf != nullptr) {
        *txBuf = nullptr;
        if (!gNic.Done.empty()) {
            *txBuf = gNic.Done.front();
            gNic.Done.pop_front();
        }
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NicReceive(EFI_SIMPLE_NETWORK_PROTOCOL*, UINTN* headerSize, UINTN* size, void* buffer,
                             EFI_MAC_ADDRESS*, EFI_MAC_ADDRESS*, UINT16*)
{
    if (gNic.Arriving.empty()) {
        return EFI_NOT_READY;
    }
    const BYTES frame = gNic.Arriving.front();
    gNic.Arriving.pop_front();
    std::memcpy(buffer, frame.data(), frame.size());
    *size = frame.size();
    if (headerSize != nullptr) {
        *headerSize = 14;
    }
    return EFI_SUCCESS;
}

BYTES Ethernet(const UINT8* to, const UINT8* from, UINT16 type, const BYTES& payload)
{
    BYTES frame(to, to + 6);
    frame.insert(frame.end(), from, from + 6);
    frame.push_back(UINT8(type >> 8));
    frame.push_back(UINT8(type));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// A 24-byte IPv4 packet from 10.64.0.2 to 192.0.2.80 (header and four bytes of data).
BYTES Ipv4Packet()
{
    BYTES packet = {0x45, 0, 0, 24, 0, 1, 0, 0, 64, 17, 0, 0, 10, 64, 0, 2, 192, 0, 2, 80, 'd', 'a', 't', 'a'};
    return packet;
}

BYTES SessionFrame(const UINT8* session, UINT16 protocol, const BYTES& packet)
{
    BYTES payload = {0x11,
                     0x00,
                     session[0],
                     session[1],
                     UINT8((packet.size() + 2) >> 8),
                     UINT8(packet.size() + 2),
                     UINT8(protocol >> 8),
                     UINT8(protocol)};
    payload.insert(payload.end(), packet.begin(), packet.end());
    return Ethernet(CLIENT, SERVER, 0x8864, payload);
}

class CPppoeLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        gNic = {};
        gNic.Protocol.GetStatus = NicGetStatus;
        gNic.Protocol.Transmit = NicTransmit;
        gNic.Protocol.Receive = NicReceive;
        gNic.Protocol.Mode = &gNic.Mode;
        std::memcpy(gNic.Mode.CurrentAddress.Addr, CLIENT, 6);
        EFI_HANDLE nic = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&nic, &EFI_SIMPLE_NETWORK_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gNic.Protocol),
                  EFI_SUCCESS);
        ASSERT_EQ(InstallPppoeLink(), EFI_SUCCESS);
        mSession.Connected = 1;
        std::memcpy(mSession.ClientAddress, CLIENT, 6);
        std::memcpy(mSession.ServerAddress, SERVER, 6);
        mSession.EtherType = 0x8864;
        mSession.VersionType = 0x11;
        std::memcpy(mSession.SessionId, SESSION, 2);
        mSession.PppProtocol = 0x0021;
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(
            gBS->InstallProtocolInterface(&handle, &VEXA_PPPOE_DATA_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &mSession),
            EFI_SUCCESS);
    }

    // Sends as the managed network does: the frame's header filled in by the interface.
    EFI_STATUS Send(BYTES& frame)
    {
        UINT16 type = UINT16(frame[12] << 8 | frame[13]);
        return gNic.Protocol.Transmit(&gNic.Protocol, 14, frame.size(), frame.data(), nullptr, nullptr, &type);
    }

    void* Finished()
    {
        void* done = nullptr;
        EXPECT_EQ(gNic.Protocol.GetStatus(&gNic.Protocol, nullptr, &done), EFI_SUCCESS);
        return done;
    }

    BYTES Receive(UINT16* protocol = nullptr)
    {
        BYTES buffer(1514);
        UINTN size = buffer.size();
        UINTN header = 0;
        if (EFI_ERROR(
                gNic.Protocol.Receive(&gNic.Protocol, &header, &size, buffer.data(), nullptr, nullptr, protocol))) {
            return {};
        }
        buffer.resize(size);
        return buffer;
    }

    CSimulatedFirmware mFirmware;
    VEXA_PPPOE_DATA_PROTOCOL mSession{};
};

TEST_F(CPppoeLinkTest, IpTravelsInTheSessionBothWays)
{
    // Out: a padded Ethernet frame becomes a session frame holding exactly the packet.
    BYTES packet = Ipv4Packet();
    BYTES padded = packet;
    padded.resize(46, 0);
    BYTES out = Ethernet(SERVER, CLIENT, 0x0800, padded);
    ASSERT_EQ(Send(out), EFI_SUCCESS);
    ASSERT_EQ(gNic.Sent.size(), 1u);
    BYTES expected = SessionFrame(SESSION, 0x0021, packet);
    std::memcpy(expected.data(), SERVER, 6);
    std::memcpy(expected.data() + 6, CLIENT, 6);
    EXPECT_EQ(gNic.Sent[0], expected);
    EXPECT_EQ(gNic.HeaderSizes[0], 0u) << "the link hands over whole frames";
    EXPECT_EQ(Finished(), out.data()) << "the stack gets its own buffer back";

    // In: the session's IPv4 frame is the packet on an Ethernet of its own.
    gNic.Arriving.push_back(SessionFrame(SESSION, 0x0021, packet));
    UINT16 protocol = 0;
    EXPECT_EQ(Receive(&protocol), Ethernet(CLIENT, SERVER, 0x0800, packet));
    EXPECT_EQ(protocol, 0x0800);

    // Frames that are no IPv4 of this session pass as they came.
    const UINT8 other[2] = {0x00, 0x07};
    const BYTES cases[] = {SessionFrame(other, 0x0021, packet),
                           SessionFrame(SESSION, 0xC021, {9, 1, 0, 8, 0, 0, 0, 0})};
    for (const BYTES& frame : cases) {
        gNic.Arriving.push_back(frame);
        EXPECT_EQ(Receive(), frame);
    }
    // A session frame whose length claims more than arrived is left alone.
    BYTES cut = SessionFrame(SESSION, 0x0021, packet);
    cut.resize(cut.size() - 4);
    gNic.Arriving.push_back(cut);
    EXPECT_EQ(Receive(), cut);
}

TEST_F(CPppoeLinkTest, TheLinkAnswersAddressRequestsAndStepsAsideWhenTheSessionEnds)
{
    // Who has 192.0.2.53? asks 10.64.0.2.
    BYTES arp = {0, 1, 8, 0, 6, 4, 0, 1};
    arp.insert(arp.end(), CLIENT, CLIENT + 6);
    arp.insert(arp.end(), {10, 64, 0, 2, 0, 0, 0, 0, 0, 0, 192, 0, 2, 53});
    const UINT8 broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    BYTES request = Ethernet(broadcast, CLIENT, 0x0806, arp);
    ASSERT_EQ(Send(request), EFI_SUCCESS);
    EXPECT_TRUE(gNic.Sent.empty()) << "nothing goes on the wire";
    EXPECT_EQ(Finished(), request.data());

    BYTES answer = {0, 1, 8, 0, 6, 4, 0, 2};
    answer.insert(answer.end(), SERVER, SERVER + 6);
    answer.insert(answer.end(), {192, 0, 2, 53});
    answer.insert(answer.end(), CLIENT, CLIENT + 6);
    answer.insert(answer.end(), {10, 64, 0, 2});
    EXPECT_EQ(Receive(), Ethernet(CLIENT, SERVER, 0x0806, answer));
    EXPECT_TRUE(Receive().empty()) << "one answer for one request";

    // After the session, frames go out and come in untouched.
    mSession.Connected = 0;
    BYTES out = Ethernet(SERVER, CLIENT, 0x0800, Ipv4Packet());
    ASSERT_EQ(Send(out), EFI_SUCCESS);
    ASSERT_EQ(gNic.Sent.size(), 1u);
    EXPECT_EQ(gNic.Sent[0], out);
    EXPECT_EQ(gNic.HeaderSizes[0], 14u);
    const BYTES in = SessionFrame(SESSION, 0x0021, Ipv4Packet());
    gNic.Arriving.push_back(in);
    EXPECT_EQ(Receive(), in);
}

} // namespace
