#include "update/net/http_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::span<const UINT8> Bytes(const std::string& text)
{
    return {reinterpret_cast<const UINT8*>(text.data()), text.size()};
}

std::string BodyText(const CHttpResponseReader& reader)
{
    return std::string(reinterpret_cast<const char*>(reader.Body().data()), reader.Body().size());
}

constexpr UINT64 CAP = 1 << 20;

TEST(HttpRequest, CarriesThePathHostAndNoCompressionOffer)
{
    char buffer[HTTP_REQUEST_BUFFER_SIZE];
    const size_t length = BuildHttpGetRequest("update.example.com", "/fw/M900/IDX.idx", buffer);
    EXPECT_EQ(std::string(buffer, length), "GET /fw/M900/IDX.idx HTTP/1.1\r\n"
                                           "Accept: */*\r\n"
                                           "Accept-Encoding: identity\r\n"
                                           "Host: update.example.com\r\n"
                                           "Connection: Keep-Alive\r\n\r\n");
}

TEST(HttpRequest, RefusesPathsThatWouldChangeTheRequest)
{
    char buffer[HTTP_REQUEST_BUFFER_SIZE];
    const std::string tooLong(HTTP_MAX_PATH_CHARS + 1, 'a');
    for (const std::string& path : {std::string("/a b.zip"), std::string("/a\r\nX: y"), std::string("/a\tb"),
                                    std::string(""), std::string("/\x7f"), tooLong}) {
        EXPECT_EQ(BuildHttpGetRequest("update.example.com", path, buffer), 0u) << path;
    }
    EXPECT_EQ(BuildHttpGetRequest("bad host", "/a", buffer), 0u);
    char small[64];
    EXPECT_EQ(BuildHttpGetRequest("update.example.com", "/a", small), 0u) << "a request that does not fit";
}

TEST(HttpResponse, KeepsExactlyTheBytesAfterTheBlankLine)
{
    CHttpResponseReader reader(CAP);
    EXPECT_EQ(reader.Total(), ~UINT64(0));
    EXPECT_EQ(reader.Feed(Bytes("HTTP/1.1 200 OK\r\nconTENT-length:  10\r\n\r\nabcd")), HTTP_READ_RESULT::NeedMore);
    EXPECT_EQ(reader.Total(), 10u);
    EXPECT_EQ(reader.Received(), 4u);
    EXPECT_EQ(reader.Feed(Bytes("efghij-and-more")), HTTP_READ_RESULT::Complete);
    EXPECT_EQ(BodyText(reader), "abcdefghij");
}

TEST(HttpResponse, AHeaderSplitAnywhereReadsTheSame)
{
    const std::string reply = "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 5\r\n\r\nhello";
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        CHttpResponseReader reader(CAP);
        const HTTP_READ_RESULT first = reader.Feed(Bytes(reply.substr(0, cut)));
        ASSERT_EQ(first, HTTP_READ_RESULT::NeedMore) << cut;
        ASSERT_EQ(reader.Feed(Bytes(reply.substr(cut))), HTTP_READ_RESULT::Complete) << cut;
        EXPECT_EQ(BodyText(reader), "hello") << cut;
    }
}

TEST(HttpResponse, RefusesWhatItCannotStoreFaithfully)
{
    struct CASE {
        const char* Reply;
        HTTP_READ_FAILURE Failure;
    };
    const CASE cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", HTTP_READ_FAILURE::NotOk},
        {"HTTP/1.1 2000 OK\r\nContent-Length: 3\r\n\r\nabc", HTTP_READ_FAILURE::BadStatusLine},
        {"SMTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", HTTP_READ_FAILURE::BadStatusLine},
        {"HTTP/1.1 200 OK\r\n\r\nabc", HTTP_READ_FAILURE::NoContentLength},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 3\r\n\r\nabc", HTTP_READ_FAILURE::NoContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3x\r\n\r\nabc", HTTP_READ_FAILURE::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", HTTP_READ_FAILURE::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc", HTTP_READ_FAILURE::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\n", HTTP_READ_FAILURE::TooLarge},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", HTTP_READ_FAILURE::BadContentLength},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Encoding: gzip\r\n\r\nabc", HTTP_READ_FAILURE::Encoded},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", HTTP_READ_FAILURE::Encoded},
    };
    for (const CASE& c : cases) {
        CHttpResponseReader reader(CAP);
        EXPECT_EQ(reader.Feed(Bytes(c.Reply)), HTTP_READ_RESULT::Failed) << c.Reply;
        EXPECT_EQ(reader.Failure(), c.Failure) << c.Reply;
        EXPECT_TRUE(reader.Body().empty()) << c.Reply;
        EXPECT_EQ(reader.Feed(Bytes("more")), HTTP_READ_RESULT::Failed);
    }
}

TEST(HttpResponse, AHeaderWithoutEndIsBounded)
{
    CHttpResponseReader reader(CAP);
    std::string header = "HTTP/1.1 200 OK\r\n";
    header += std::string(HTTP_MAX_HEADER_BYTES, 'h');
    EXPECT_EQ(reader.Feed(Bytes(header)), HTTP_READ_RESULT::Failed);
    EXPECT_EQ(reader.Failure(), HTTP_READ_FAILURE::HeaderTooLong);
}

TEST(HttpResponse, ZeroLengthCompletesAtOnceAndAClosedBodyFails)
{
    CHttpResponseReader empty(CAP);
    EXPECT_EQ(empty.Feed(Bytes("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")), HTTP_READ_RESULT::Complete);
    EXPECT_TRUE(empty.Body().empty());

    CHttpResponseReader cut(CAP);
    EXPECT_EQ(cut.Feed(Bytes("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\nab")), HTTP_READ_RESULT::NeedMore);
    EXPECT_EQ(cut.Close(), HTTP_READ_RESULT::Failed);
    EXPECT_EQ(cut.Failure(), HTTP_READ_FAILURE::Closed);
}

TEST(HttpResponse, ABodyOfExactlyOneSegmentIsStoredWhole)
{
    const std::string body(4096, 'z');
    CHttpResponseReader reader(CAP);
    EXPECT_EQ(reader.Feed(Bytes("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n")), HTTP_READ_RESULT::NeedMore);
    EXPECT_EQ(reader.Feed(Bytes(body)), HTTP_READ_RESULT::Complete);
    EXPECT_EQ(BodyText(reader), body);
    const std::unique_ptr<UINT8[]> owned = reader.Release();
    EXPECT_EQ(owned[4095], 'z');
}

} // namespace
