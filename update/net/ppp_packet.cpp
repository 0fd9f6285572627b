#include "update/net/ppp_packet.h"

#include <cstring>

#include "byte_reader.h"

namespace {

constexpr size_t IPV4_OPTION_LENGTH = 6;

struct OPTION_LENGTH {
    UINT16 Protocol;
    UINT8 Type;
    UINT8 MinimumLength;
};

constexpr OPTION_LENGTH OPTION_LENGTHS[] = {
    {PPP_PROTOCOL_LCP, LCP_OPTION_MRU, 4},
    {PPP_PROTOCOL_LCP, LCP_OPTION_ACCM, 6},
    {PPP_PROTOCOL_LCP, LCP_OPTION_AUTHENTICATION, 4},
    {PPP_PROTOCOL_LCP, LCP_OPTION_QUALITY, 4},
    {PPP_PROTOCOL_LCP, LCP_OPTION_MAGIC_NUMBER, 6},
    {PPP_PROTOCOL_IPCP, IPCP_OPTION_COMPRESSION, 4},
    {PPP_PROTOCOL_IPCP, IPCP_OPTION_ADDRESS, IPV4_OPTION_LENGTH},
    {PPP_PROTOCOL_IPCP, IPCP_OPTION_PRIMARY_DNS, IPV4_OPTION_LENGTH},
    {PPP_PROTOCOL_IPCP, IPCP_OPTION_SECONDARY_DNS, IPV4_OPTION_LENGTH},
};

} // namespace

bool ReadPppPacket(std::span<const UINT8> sessionPayload, PPP_PACKET& packet)
{
    CByteReader reader(sessionPayload);
    PPP_PACKET read{};
    if (!reader.ReadU16BigEndian(read.Protocol) || !reader.ReadU8(read.Code) || !reader.ReadU8(read.Identifier) ||
        !reader.ReadU16BigEndian(read.Length)) {
        return false;
    }
    if (read.Length < PPP_HEADER_SIZE || read.Length > sessionPayload.size() - PPP_PROTOCOL_FIELD_SIZE) {
        return false;
    }
    read.Whole = sessionPayload.subspan(PPP_PROTOCOL_FIELD_SIZE, read.Length);
    read.Data = read.Whole.subspan(PPP_HEADER_SIZE);
    packet = read;
    return true;
}

size_t PppOptionMinimumLength(UINT16 protocol, UINT8 type)
{
    for (const OPTION_LENGTH& entry : OPTION_LENGTHS) {
        if (entry.Protocol == protocol && entry.Type == type) {
            return entry.MinimumLength;
        }
    }
    return PPP_OPTION_HEADER_SIZE;
}

bool CPppOptionWalker::Next(PPP_OPTION& option)
{
    if (mMalformed || mOffset == mOptions.size()) {
        return false;
    }
    CByteReader reader(mOptions);
    UINT8 type = 0;
    UINT8 length = 0;
    std::span<const UINT8> value;
    if (!reader.Seek(mOffset) || !reader.ReadU8(type) || !reader.ReadU8(length) || length < PPP_OPTION_HEADER_SIZE ||
        length < PppOptionMinimumLength(mProtocol, type) || !reader.ReadSpan(length - PPP_OPTION_HEADER_SIZE, value)) {
        mMalformed = true;
        return false;
    }
    mOffset = reader.Offset();
    option = {type, length, value};
    return true;
}

bool CheckPppOptions(UINT16 protocol, std::span<const UINT8> options)
{
    CPppOptionWalker walker(protocol, options);
    PPP_OPTION option{};
    while (walker.Next(option)) {
    }
    return !walker.Malformed();
}

bool CPppOptionList::Append(std::span<const UINT8> option)
{
    if (option.size() > mBuffer.size() - mLength) {
        return false;
    }
    if (!option.empty()) {
        std::memcpy(mBuffer.data() + mLength, option.data(), option.size());
    }
    mLength += option.size();
    return true;
}

bool ReadChapChallenge(const PPP_PACKET& packet, CHAP_CHALLENGE& challenge)
{
    CByteReader reader(packet.Data);
    UINT8 valueSize = 0;
    std::span<const UINT8> value;
    if (!reader.ReadU8(valueSize) || valueSize == 0 || !reader.ReadSpan(valueSize, value)) {
        return false;
    }
    challenge = {value, reader.Rest()};
    return true;
}
