#include "update/net/dns_message.h"

// A reply to a fixed query; its first two bytes are set to the query's id half the time so that
// the walk past the header is reached.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    UINT8 query[DNS_MAX_MESSAGE_BYTES];
    const size_t queryLength = BuildDnsQuery(0x4D2A, "update.example.com", query);
    if (queryLength == 0 || size == 0) {
        return 0;
    }
    UINT8 reply[DNS_MAX_MESSAGE_BYTES * 2];
    const size_t length = size < sizeof(reply) ? size : sizeof(reply);
    for (size_t i = 0; i < length; ++i) {
        reply[i] = data[i];
    }
    if ((data[0] & 1) != 0 && length >= 2) {
        reply[0] = query[0];
        reply[1] = query[1];
    }
    UINT8 address[4] = {};
    (void)ParseDnsReply(std::span<const UINT8>(query, queryLength), std::span<const UINT8>(reply, length), address);
    return 0;
}
