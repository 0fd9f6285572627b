#include "update/net/dns_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using BYTES = std::vector<UINT8>;

BYTES Query(const char* name, UINT16 id = 0x1234)
{
    BYTES buffer(DNS_MAX_MESSAGE_BYTES);
    buffer.resize(BuildDnsQuery(id, name, buffer));
    return buffer;
}

void Put16(BYTES& out, UINT16 value)
{
    out.push_back(UINT8(value >> 8));
    out.push_back(UINT8(value));
}

// A reply echoing the query, with the given answers appended (each already encoded).
BYTES Reply(const BYTES& query, const std::vector<BYTES>& answers, UINT16 flags = 0x8180)
{
    BYTES reply(query.begin(), query.begin() + 2);
    Put16(reply, flags);
    Put16(reply, 1);
    Put16(reply, UINT16(answers.size()));
    Put16(reply, 0);
    Put16(reply, 0);
    reply.insert(reply.end(), query.begin() + 12, query.end());
    for (const BYTES& answer : answers) {
        reply.insert(reply.end(), answer.begin(), answer.end());
    }
    return reply;
}

BYTES Answer(UINT16 type, const BYTES& data, bool pointerName = true)
{
    BYTES answer;
    if (pointerName) {
        answer = {0xC0, 0x0C};
    } else {
        answer = {3, 'w', 'w', 'w', 0};
    }
    Put16(answer, type);
    Put16(answer, DNS_CLASS_IN);
    answer.insert(answer.end(), {0, 0, 0x0E, 0x10});
    Put16(answer, UINT16(data.size()));
    answer.insert(answer.end(), data.begin(), data.end());
    return answer;
}

TEST(DnsQuery, EncodesTheNameAsLabels)
{
    const BYTES query = Query("update.example.com");
    const BYTES expected = {0x12, 0x34, 0x01, 0x00, 0,   1,   0,   0,   0,   0, 0,   0,   6,   'u', 'p', 'd', 'a', 't',
                            'e',  7,    'e',  'x',  'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0,   0,   1,   0,   1};
    EXPECT_EQ(query, expected);
    const BYTES single = Query("localhost");
    EXPECT_EQ(single.size(), 12u + 1 + 9 + 1 + 4);
    EXPECT_EQ(single[12], 9);
}

TEST(DnsQuery, RefusesNamesThatCannotBeSent)
{
    const std::string longLabel(DNS_MAX_LABEL_CHARS + 1, 'a');
    for (const std::string& name : {std::string(""), std::string("a..b"), std::string(".a"), longLabel + ".test"}) {
        EXPECT_TRUE(Query(name.c_str()).empty()) << name;
    }
}

TEST(DnsReply, TheFirstARecordGivesTheAddress)
{
    const BYTES query = Query("update.example.com");
    UINT8 address[4] = {};
    const BYTES cname = Answer(5, {3, 'c', 'd', 'n', 0xC0, 0x0C});
    EXPECT_EQ(ParseDnsReply(query, Reply(query, {cname, Answer(DNS_TYPE_A, {10, 0, 2, 2}, false)}), address),
              DNS_REPLY_RESULT::Address);
    EXPECT_EQ(address[0], 10);
    EXPECT_EQ(address[3], 2);
}

TEST(DnsReply, RefusesRepliesThatAreNotTheAnswerToOurQuery)
{
    const BYTES query = Query("update.example.com");
    const BYTES good = Reply(query, {Answer(DNS_TYPE_A, {192, 0, 2, 1})});
    struct CASE {
        const char* What;
        BYTES Reply;
        DNS_REPLY_RESULT Result;
    };
    BYTES wrongId = good;
    wrongId[1] ^= 1;
    BYTES wrongName = good;
    wrongName[14] = 'X';
    BYTES wrongType = good;
    wrongType[12 + 20 + 1] = 28;
    BYTES twoQuestions = good;
    twoQuestions[5] = 2;
    std::vector<CASE> cases = {
        {"a wrong transaction id", wrongId, DNS_REPLY_RESULT::WrongId},
        {"the query itself", Reply(query, {}, 0x0100), DNS_REPLY_RESULT::NotResponse},
        {"a server failure", Reply(query, {}, 0x8182), DNS_REPLY_RESULT::NotResponse},
        {"a server that does not recurse", Reply(query, {Answer(DNS_TYPE_A, {192, 0, 2, 80})}, 0x8100),
         DNS_REPLY_RESULT::NotResponse},
        {"another name", wrongName, DNS_REPLY_RESULT::WrongQuestion},
        {"another type", wrongType, DNS_REPLY_RESULT::WrongType},
        {"two questions", twoQuestions, DNS_REPLY_RESULT::WrongQuestionCount},
        {"no answers", Reply(query, {}), DNS_REPLY_RESULT::NoAddress},
        {"an A record of 16 bytes", Reply(query, {Answer(DNS_TYPE_A, BYTES(16, 1))}), DNS_REPLY_RESULT::NoAddress},
        {"a header only", BYTES(good.begin(), good.begin() + 12), DNS_REPLY_RESULT::Malformed},
        {"an answer cut short", BYTES(good.begin(), good.end() - 1), DNS_REPLY_RESULT::Malformed},
        {"shorter than a header", BYTES(good.begin(), good.begin() + 5), DNS_REPLY_RESULT::Malformed},
    };
    BYTES claimsMore = good;
    claimsMore[7] = 3;
    cases.push_back({"more answers than sent", claimsMore, DNS_REPLY_RESULT::Malformed});
    for (const CASE& c : cases) {
        UINT8 address[4] = {7, 7, 7, 7};
        EXPECT_EQ(ParseDnsReply(query, c.Reply, address), c.Result) << c.What;
        EXPECT_EQ(address[0], 7) << c.What;
    }
    UINT8 address[4] = {};
    EXPECT_EQ(ParseDnsReply(query, good, address), DNS_REPLY_RESULT::Address);
}

} // namespace
