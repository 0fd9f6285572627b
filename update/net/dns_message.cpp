#include "update/net/dns_message.h"

#include "byte_reader.h"

namespace {

constexpr UINT8 NAME_POINTER_MASK = 0xC0;
constexpr size_t NAME_POINTER_BYTES = 2;
constexpr size_t QUESTION_TAIL_BYTES = 4; // type and class
constexpr size_t ANSWER_FIXED_BYTES = 10; // type, class, time to live, data length
constexpr size_t IPV4_BYTES = 4;

// Names compare without regard to case; the label length bytes stay below 'A'.
UINT8 Lower(UINT8 c)
{
    return (c >= 'A' && c <= 'Z') ? UINT8(c - 'A' + 'a') : c;
}

void PutBigEndian16(std::span<UINT8> out, size_t at, UINT16 value)
{
    out[at] = UINT8(value >> 8);
    out[at + 1] = UINT8(value);
}

// Moves past a name in the answer section: labels, ended by a zero byte or by a pointer.
[[nodiscard]] bool SkipName(CByteReader& reader)
{
    for (size_t total = 0; total <= DNS_MAX_NAME_CHARS + 1;) {
        UINT8 length = 0;
        if (!reader.ReadU8(length)) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if ((length & NAME_POINTER_MASK) == NAME_POINTER_MASK) {
            return reader.Skip(NAME_POINTER_BYTES - 1);
        }
        if ((length & NAME_POINTER_MASK) != 0 || !reader.Skip(length)) {
            return false;
        }
        total += size_t(length) + 1;
    }
    return false;
}

} // namespace

size_t BuildDnsQuery(UINT16 transactionId, std::string_view hostName, std::span<UINT8> buffer)
{
    if (hostName.empty() || hostName.size() > DNS_MAX_NAME_CHARS) {
        return 0;
    }
    const size_t length = sizeof(DNS_HEADER) + hostName.size() + 2 + QUESTION_TAIL_BYTES;
    if (length > buffer.size()) {
        return 0;
    }
    for (size_t i = 0; i < sizeof(DNS_HEADER); ++i) {
        buffer[i] = 0;
    }
    PutBigEndian16(buffer, 0, transactionId);
    PutBigEndian16(buffer, 2, DNS_FLAG_RECURSION_DESIRED);
    PutBigEndian16(buffer, 4, 1);
    size_t at = sizeof(DNS_HEADER);
    while (!hostName.empty()) {
        const size_t dot = hostName.find('.');
        const std::string_view label = hostName.substr(0, dot);
        if (label.empty() || label.size() > DNS_MAX_LABEL_CHARS) {
            return 0;
        }
        buffer[at++] = UINT8(label.size());
        for (const char c : label) {
            buffer[at++] = UINT8(c);
        }
        if (dot == std::string_view::npos) {
            break;
        }
        hostName.remove_prefix(dot + 1);
        if (hostName.empty()) {
            break; // a trailing dot: the name is already complete
        }
    }
    buffer[at++] = 0;
    PutBigEndian16(buffer, at, DNS_TYPE_A);
    PutBigEndian16(buffer, at + 2, DNS_CLASS_IN);
    return at + QUESTION_TAIL_BYTES;
}

DNS_REPLY_RESULT ParseDnsReply(std::span<const UINT8> query, std::span<const UINT8> reply, UINT8 (&address)[4])
{
    if (query.size() < sizeof(DNS_HEADER) + 1 + QUESTION_TAIL_BYTES || reply.size() < sizeof(DNS_HEADER)) {
        return DNS_REPLY_RESULT::Malformed;
    }
    CByteReader reader(reply);
    UINT16 id = 0;
    UINT16 flags = 0;
    UINT16 questions = 0;
    UINT16 answers = 0;
    if (!reader.ReadU16BigEndian(id) || !reader.ReadU16BigEndian(flags) || !reader.ReadU16BigEndian(questions) ||
        !reader.ReadU16BigEndian(answers) || !reader.Skip(4)) {
        return DNS_REPLY_RESULT::Malformed;
    }
    if (id != UINT16((query[0] << 8) | query[1])) {
        return DNS_REPLY_RESULT::WrongId;
    }
    // A standard answer of a server that resolves for us: response, recursion available, no error.
    if ((flags & DNS_FLAG_RESPONSE) == 0 || (flags & DNS_FLAG_RECURSION_AVAILABLE) == 0 ||
        (flags & DNS_RESPONSE_CODE_MASK) != 0) {
        return DNS_REPLY_RESULT::NotResponse;
    }
    // The question must be ours, byte for byte: the name as we sent it, type A, class IN.
    const std::span<const UINT8> ourQuestion = query.subspan(sizeof(DNS_HEADER));
    std::span<const UINT8> theirQuestion;
    if (questions != 1) {
        return DNS_REPLY_RESULT::WrongQuestionCount;
    }
    if (!reader.ReadSpan(ourQuestion.size(), theirQuestion)) {
        return DNS_REPLY_RESULT::Malformed;
    }
    const size_t nameBytes = ourQuestion.size() - QUESTION_TAIL_BYTES;
    for (size_t i = 0; i < nameBytes; ++i) {
        if (Lower(theirQuestion[i]) != Lower(ourQuestion[i])) {
            return DNS_REPLY_RESULT::WrongQuestion;
        }
    }
    for (size_t i = nameBytes; i < ourQuestion.size(); ++i) {
        if (theirQuestion[i] != ourQuestion[i]) {
            return DNS_REPLY_RESULT::WrongType;
        }
    }
    // Every answer the reply claims must be inside it before any is used.
    bool found = false;
    UINT8 first[IPV4_BYTES] = {};
    for (UINT16 i = 0; i < answers; ++i) {
        UINT16 type = 0;
        UINT16 cls = 0;
        UINT16 dataLength = 0;
        std::span<const UINT8> data;
        if (!SkipName(reader) || !reader.ReadU16BigEndian(type) || !reader.ReadU16BigEndian(cls) ||
            !reader.Skip(ANSWER_FIXED_BYTES - 6) || !reader.ReadU16BigEndian(dataLength) ||
            !reader.ReadSpan(dataLength, data)) {
            return DNS_REPLY_RESULT::Malformed;
        }
        if (!found && type == DNS_TYPE_A && cls == DNS_CLASS_IN && dataLength == IPV4_BYTES) {
            for (size_t b = 0; b < IPV4_BYTES; ++b) {
                first[b] = data[b];
            }
            found = true;
        }
    }
    if (!found) {
        return DNS_REPLY_RESULT::NoAddress;
    }
    for (size_t b = 0; b < IPV4_BYTES; ++b) {
        address[b] = first[b];
    }
    return DNS_REPLY_RESULT::Address;
}
