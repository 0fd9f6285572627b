#include <cstring>

#include "update/net/lcp_negotiation.h"
#include "update/net/ppp_authentication.h"
#include "update/net/ppp_packet.h"
#include "update/net/pppoe_frame.h"

// A received PPPoE frame, handed to discovery in the state that its first byte picks, and as a
// session frame to the PPP packet and option readers, the LCP request check and the PAP and CHAP input.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    PPPOE_DISCOVERY discovery{};
    discovery.State = UINT16(1 + data[0] % 3);
    discovery.HostUniq = 1;
    std::memcpy(discovery.ServiceName.Bytes, "BIOS", 4);
    discovery.ServiceName.Length = (data[0] & 0x10) ? 4 : 0;
    const std::span<const UINT8> bytes(data + 1, size - 1);
    TracePppoeFrame("fuzz", bytes);
    PPPOE_FRAME frame{};
    if (!ReadPppoeFrame(bytes, frame)) {
        return 0;
    }
    (void)ReceivePppoeDiscovery(discovery, frame);
    (void)IsOurSessionFrame(discovery, frame);
    PPP_PACKET packet{};
    if (ReadPppPacket(frame.Payload, packet)) {
        (void)CheckPppOptions(packet.Protocol, packet.Data);
        CPppOptionWalker walker(packet.Protocol, packet.Data);
        UINT8 reply[64];
        CPppOptionList list(reply);
        PPP_OPTION option{};
        while (walker.Next(option)) {
            (void)list.Append(option.Value);
        }
        UINT8 lcpReply[PPP_DEFAULT_MRU];
        (void)CheckLcpConfigureRequest(packet, 0x11223344, 0x55667788, lcpReply);
        CPppCredentials credentials;
        const UINT8 name[] = {'u', 's', 'e', 'r'};
        (void)credentials.Set(name, name);
        CPppoeFrameBuilder response;
        bool respond = false;
        UINT8 papState = 0;
        (void)InterpretChap(discovery, credentials, packet, true, response, respond);
        (void)InterpretPap(packet, papState);
    }
    return 0;
}
