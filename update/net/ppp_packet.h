// PPP packets inside PPPoE session frames, as LCP, PAP, CHAP and IPCP read them: the packet
// header checked against the frame, one walker for the options of Configure packets (every
// option at least its header, inside the packet, and long enough for its type), bounded
// option lists for Nak and Reject replies, and the CHAP challenge.
#pragma once

#include <span>

#include "uefi/base.h"

inline constexpr UINT16 PPP_PROTOCOL_LCP = 0xC021;
inline constexpr UINT16 PPP_PROTOCOL_PAP = 0xC023;
inline constexpr UINT16 PPP_PROTOCOL_CHAP = 0xC223;
inline constexpr UINT16 PPP_PROTOCOL_IPCP = 0x8021;
inline constexpr UINT16 PPP_PROTOCOL_IP = 0x0021;
inline constexpr size_t PPP_PROTOCOL_FIELD_SIZE = 2;
inline constexpr size_t PPP_HEADER_SIZE = 4; // code, identifier, length
inline constexpr size_t PPP_OPTION_HEADER_SIZE = 2;
inline constexpr UINT16 PPP_DEFAULT_MRU = 1492;
inline constexpr size_t LCP_ECHO_MIN_LENGTH = 8; // header and magic number

enum PPP_CODE : UINT8 {
    PPP_CONFIGURE_REQUEST = 1,
    PPP_CONFIGURE_ACK = 2,
    PPP_CONFIGURE_NAK = 3,
    PPP_CONFIGURE_REJECT = 4,
    PPP_TERMINATE_REQUEST = 5,
    PPP_TERMINATE_ACK = 6,
    PPP_CODE_REJECT = 7,
    PPP_PROTOCOL_REJECT = 8,
    PPP_ECHO_REQUEST = 9,
    PPP_ECHO_REPLY = 10,
    PPP_DISCARD_REQUEST = 11,
};

enum LCP_OPTION : UINT8 {
    LCP_OPTION_MRU = 1,
    LCP_OPTION_ACCM = 2,
    LCP_OPTION_AUTHENTICATION = 3,
    LCP_OPTION_QUALITY = 4,
    LCP_OPTION_MAGIC_NUMBER = 5,
    LCP_OPTION_PROTOCOL_COMPRESSION = 7,
    LCP_OPTION_ADDRESS_COMPRESSION = 8,
};

enum IPCP_OPTION : UINT8 {
    IPCP_OPTION_COMPRESSION = 2,
    IPCP_OPTION_ADDRESS = 3,
    IPCP_OPTION_PRIMARY_DNS = 129,
    IPCP_OPTION_SECONDARY_DNS = 131,
};

// A received packet: the header fields and the data after them, all inside the frame.
struct PPP_PACKET {
    UINT16 Protocol;
    UINT8 Code;
    UINT8 Identifier;
    UINT16 Length; // header included; 4 <= Length <= the frame's payload less the protocol field
    std::span<const UINT8> Data;
    std::span<const UINT8> Whole; // header and data, Length bytes
};

// Reads the packet at the start of a PPPoE session payload. False when the header does not
// fit or the length field is below the header or past the payload.
[[nodiscard]] bool ReadPppPacket(std::span<const UINT8> sessionPayload, PPP_PACKET& packet);

struct PPP_OPTION {
    UINT8 Type;
    UINT8 Length; // header included
    std::span<const UINT8> Value;
};

// The smallest length that an option of the type must have to be read; 2 for unknown types.
size_t PppOptionMinimumLength(UINT16 protocol, UINT8 type);

// Walks the options of a Configure packet. Next fails on the first malformed option and stays
// failed; Malformed() tells a bad list from its end.
class CPppOptionWalker {
public:
    CPppOptionWalker(UINT16 protocol, std::span<const UINT8> options) : mProtocol(protocol), mOptions(options) {}
    [[nodiscard]] bool Next(PPP_OPTION& option);
    bool Malformed() const { return mMalformed; }

private:
    UINT16 mProtocol;                // whose option types these are
    std::span<const UINT8> mOptions; // the packet's data
    size_t mOffset = 0;              // of the next option
    bool mMalformed = false;         // an option did not fit or was too short for its type
};

// True when every option of the list is well formed.
[[nodiscard]] bool CheckPppOptions(UINT16 protocol, std::span<const UINT8> options);

// An option list under construction for a Nak or Reject, bounded by its buffer (at most the
// peer's MRU less the headers). An option that does not fit is left out.
class CPppOptionList {
public:
    explicit CPppOptionList(std::span<UINT8> buffer) : mBuffer(buffer) {}
    [[nodiscard]] bool Append(std::span<const UINT8> option);
    std::span<const UINT8> Bytes() const { return mBuffer.first(mLength); }
    bool Empty() const { return mLength == 0; }

private:
    std::span<UINT8> mBuffer;
    size_t mLength = 0;
};

// The CHAP challenge: value-size, value and the name that fills the rest of the packet.
struct CHAP_CHALLENGE {
    std::span<const UINT8> Value;
    std::span<const UINT8> Name;
};
[[nodiscard]] bool ReadChapChallenge(const PPP_PACKET& packet, CHAP_CHALLENGE& challenge);
