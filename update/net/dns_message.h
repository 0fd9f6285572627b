// The resolver's DNS messages: one query of type A, class IN, with recursion desired, and the
// check of its reply. The reply is read in the order length, sender (transaction id and the
// response bit), mode (the question echoed, type and class), and only then are its answers
// walked; a message too short for what it claims is refused.
#pragma once

#include <span>
#include <string_view>

#include "uefi/base.h"

inline constexpr UINT16 DNS_PORT = 53;
inline constexpr size_t DNS_MAX_MESSAGE_BYTES = 512; // a plain UDP message
inline constexpr size_t DNS_MAX_NAME_CHARS = 253;
inline constexpr size_t DNS_MAX_LABEL_CHARS = 63;

// The fixed header of every DNS message; fields are big-endian on the wire.
struct DNS_HEADER {
    UINT16 TransactionId;
    UINT16 Flags;
    UINT16 QuestionCount;
    UINT16 AnswerCount;
    UINT16 AuthorityCount;
    UINT16 AdditionalCount;
};
static_assert(sizeof(DNS_HEADER) == 12);

inline constexpr UINT16 DNS_FLAG_RESPONSE = 0x8000;
inline constexpr UINT16 DNS_FLAG_RECURSION_DESIRED = 0x0100;
inline constexpr UINT16 DNS_FLAG_RECURSION_AVAILABLE = 0x0080;
inline constexpr UINT16 DNS_RESPONSE_CODE_MASK = 0x000F;
inline constexpr UINT16 DNS_TYPE_A = 1;
inline constexpr UINT16 DNS_CLASS_IN = 1;

// Builds the query for hostName into buffer; returns its length, or 0 when the name is empty,
// has an empty or over-long label, or does not fit.
size_t BuildDnsQuery(UINT16 transactionId, std::string_view hostName, std::span<UINT8> buffer);

enum class DNS_REPLY_RESULT {
    Address,            // address holds the first A record's address
    WrongId,            // not the answer to our query
    NotResponse,        // the response bit is clear, or the server reported an error
    WrongQuestionCount, // not the one question we asked
    WrongQuestion,      // the question's name does not echo ours
    WrongType,          // the question is not for type A, class IN
    NoAddress,          // no A record of length 4 among the answers
    Malformed,          // shorter than it claims, or a name that cannot be walked
};

// Checks reply against the query that was sent and finds the address.
DNS_REPLY_RESULT ParseDnsReply(std::span<const UINT8> query, std::span<const UINT8> reply, UINT8 (&address)[4]);
