#include <cstring>

#include "update/net/ppp_link.h"

namespace {

void Discard(void*, std::span<const UINT8>) {}

} // namespace

// A run of PPP packets from the peer: the first byte picks the LCP and IPCP states and the
// phase; the rest is a sequence of session payloads, each preceded by its length byte, handed
// to the link one after another so that the state tables meet packets in any order.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const UINT8 dns[4] = {192, 0, 2, 53};
    PPP_LINK link{};
    InitPppLink(link, UINT16(64 + data[0]), 0x11223344, dns, dns);
    link.Send = Discard;
    link.Established = true;
    link.Lcp.CurrentState = UINT8(data[0] % 10);
    link.Ipcp.CurrentState = UINT8((data[0] >> 4) % 10);
    link.Phase = UINT16(1 + (data[0] >> 6));
    const UINT8 name[] = {'u', 's', 'e', 'r'};
    (void)link.Credentials.Set(name, name);
    size_t at = 1;
    while (at < size) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        PppReceiveFrame(link, {data + at, take});
        (void)CheckPppOutput(link);
        at += take;
    }
    return 0;
}
