#include "update/net/lcp_negotiation.h"

#include "update/net/net_debug_trace.h"

namespace {

constexpr size_t AUTH_OPTION_LENGTH = 4;
constexpr size_t MAGIC_OPTION_LENGTH = 6;

UINT16 BigEndian16(std::span<const UINT8> value)
{
    return UINT16((value[0] << 8) | value[1]);
}

UINT32 BigEndian32(std::span<const UINT8> value)
{
    return (UINT32(value[0]) << 24) | (UINT32(value[1]) << 16) | (UINT32(value[2]) << 8) | value[3];
}

bool IsAcceptedAsIs(UINT8 type)
{
    constexpr UINT8 CALLBACK_OPTION = 9; // the peer's business; the client does not act on it
    return type == LCP_OPTION_MRU || type == LCP_OPTION_ACCM || type == LCP_OPTION_PROTOCOL_COMPRESSION ||
           type == LCP_OPTION_ADDRESS_COMPRESSION || type == CALLBACK_OPTION;
}

} // namespace

LCP_REQUEST_RESULT CheckLcpConfigureRequest(const PPP_PACKET& packet, UINT32 ourMagic, UINT32 freshMagic,
                                            std::span<UINT8> reply)
{
    NetDebugTrace("LCP_Configure_Req_Check\n");
    LCP_REQUEST_RESULT result;
    if (packet.Code != PPP_CONFIGURE_REQUEST) {
        return result;
    }
    // Two lists are collected while walking; the reply buffer holds the Nak list, a private
    // one of the same bound the Reject list.
    UINT8 rejectBytes[PPP_DEFAULT_MRU];
    CPppOptionList nak(reply);
    CPppOptionList reject(
        std::span<UINT8>(rejectBytes, reply.size() < sizeof(rejectBytes) ? reply.size() : sizeof(rejectBytes)));
    bool collected = false;

    CPppOptionWalker walker(PPP_PROTOCOL_LCP, packet.Data);
    PPP_OPTION option{};
    while (walker.Next(option)) {
        const std::span<const UINT8> whole(option.Value.data() - PPP_OPTION_HEADER_SIZE, option.Length);
        if (option.Type == LCP_OPTION_MRU) {
            result.PeerMru = BigEndian16(option.Value);
        } else if (option.Type == LCP_OPTION_AUTHENTICATION) {
            const UINT16 protocol = BigEndian16(option.Value);
            if (protocol == PPP_PROTOCOL_CHAP) {
                NetDebugTrace("PPP_CHAP_PROTOCOL\n");
                result.AuthProtocol = PPP_AUTH_CHAP;
            } else if (protocol == PPP_PROTOCOL_PAP) {
                NetDebugTrace("PPP_PAP_PROTOCOL\n");
                result.AuthProtocol = PPP_AUTH_PAP;
            } else {
                const UINT8 offer[AUTH_OPTION_LENGTH] = {LCP_OPTION_AUTHENTICATION, AUTH_OPTION_LENGTH,
                                                         UINT8(PPP_PROTOCOL_PAP >> 8), UINT8(PPP_PROTOCOL_PAP)};
                (void)nak.Append(offer); // an entry that does not fit is left out
                collected = true;
            }
        } else if (option.Type == LCP_OPTION_MAGIC_NUMBER) {
            if (BigEndian32(option.Value) == ourMagic) {
                const UINT8 offer[MAGIC_OPTION_LENGTH] = {LCP_OPTION_MAGIC_NUMBER, MAGIC_OPTION_LENGTH,
                                                          UINT8(freshMagic >> 24), UINT8(freshMagic >> 16),
                                                          UINT8(freshMagic >> 8),  UINT8(freshMagic)};
                (void)nak.Append(offer);
                collected = true;
            }
        } else if (!IsAcceptedAsIs(option.Type)) {
            (void)reject.Append(whole);
            collected = true;
        }
    }
    if (walker.Malformed()) {
        NetDebugTrace("LCP options are malformed, dropped\n");
        result = LCP_REQUEST_RESULT{};
        return result;
    }
    if (!collected) {
        result.Reply = LCP_REPLY::Ack;
        return result;
    }
    if (!nak.Empty()) {
        result.Reply = LCP_REPLY::Nak;
        result.ReplyLength = nak.Bytes().size();
    } else {
        result.Reply = LCP_REPLY::Reject;
        result.ReplyLength = reject.Bytes().size();
        for (size_t i = 0; i < result.ReplyLength; ++i) {
            reply[i] = rejectBytes[i];
        }
    }
    if (result.ReplyLength == 0) {
        result.Reply = LCP_REPLY::Drop; // nothing of the answer fitted
    }
    return result;
}
