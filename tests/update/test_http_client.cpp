#include "update/net/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "efi_globals.h"
#include "tests/simulator/network_tcp4.h"
#include "tests/simulator/network_udp4.h"
#include "tests/simulator/simulated_firmware.h"
#include "tests/update/one_entry_zip.h"
#include "tests/update/trace_capture.h"
#include "update/net/dns_message.h"
#include "update/net/dns_resolver.h"
#include "update/net/download_file.h"
#include "update/net/http_message.h"
#include "update/net/net_client_settings.h"

namespace {

using BYTES = std::vector<UINT8>;

constexpr EFI_IPv4_ADDRESS STATION = {{192, 0, 2, 10}};
constexpr EFI_IPv4_ADDRESS MASK = {{255, 255, 255, 0}};
const char INDEX_PATH[] = "/fw/board.idx";

const std::string INDEX_TEXT = "<version>\t5603\r\n<release-date>  01/02/2019\r\n<path>/pub/fw/A5603.zip\r\n"
                               "<version>\t5801\r\n<release-date>  14/07/2020\r\n<path>/pub/fw/B5801.zip\r\n";

BYTES Text(const std::string& text)
{
    return BYTES(text.begin(), text.end());
}

std::string Reply(const std::string& body, const char* status = "200 OK")
{
    return std::string("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A resolver that answers every query with 198.51.100.7.
BYTES DnsAnswer(const BYTES& query)
{
    BYTES reply(query.begin(), query.begin() + 2);
    reply.insert(reply.end(), {0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0});
    reply.insert(reply.end(), query.begin() + 12, query.end());
    reply.insert(reply.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0x0E, 0x10, 0, 4, 198, 51, 100, 7});
    return reply;
}

// The archive as the body of a reply.
std::string Zip(const std::string& name, const BYTES& content)
{
    const BYTES zip = OneEntryZip(name, content);
    return std::string(zip.begin(), zip.end());
}

class HttpClient : public testing::Test {
protected:
    void SetUp() override
    {
        gNetClientAddresses = {gNetClientSettings.fallbackResolver, STATION, {}};
        dnsProtocol.ImageHandle = fw.TestImage();
        httpProtocol.ImageHandle = fw.TestImage();
        dns.onSend = [this](const SIM_DATAGRAM& sent) { dns.QueueReply(DnsAnswer(sent.payload)); };
    }
    void TearDown() override { HttpReleaseObject(http); }

    // Resolves the update host and connects, as the front end's bring-up does.
    EFI_STATUS BringUp()
    {
        void* dnsObject = nullptr;
        EFI_IPv4_ADDRESS mask = MASK;
        EXPECT_EQ(DnsInit(&dnsProtocol, &dnsObject, &mask), EFI_SUCCESS);
        EXPECT_EQ(DnsConnect(&dnsProtocol, dns.Device(), nullptr, dnsObject), EFI_SUCCESS);
        EFI_STATUS status = DnsGetIpByName(&dnsProtocol, dnsObject, gNetClientSettings.updateHost);
        (void)gBS->FreePool(dnsObject);
        if (EFI_ERROR(status)) {
            return status;
        }
        EFI_IPv4_ADDRESS station = STATION;
        HttpReleaseObject(http);
        http = nullptr;
        EXPECT_EQ(HttpInit(&httpProtocol, &http, &station, &mask), EFI_SUCCESS);
        return HttpConnect(&httpProtocol, tcp.Device(), nullptr, http);
    }

    void AnswerWith(const std::string& reply)
    {
        tcp.onSend = [this, reply](const BYTES&) { tcp.QueueSegment(Text(reply)); };
    }

    CSimulatedFirmware fw;
    CSimUdp4Network dns;
    CSimTcp4Network tcp;
    VEXA_DNS_PROTOCOL dnsProtocol{};
    VEXA_HTTP_PROTOCOL httpProtocol{};
    void* http = nullptr;
};

TEST_F(HttpClient, FetchesTheIndexFromTheResolvedServer)
{
    AnswerWith(Reply(INDEX_TEXT));
    ASSERT_EQ(BringUp(), EFI_SUCCESS);
    EXPECT_EQ(tcp.RemoteAddress(), (std::array<UINT8, 4>{198, 51, 100, 7}));
    EXPECT_EQ(tcp.RemotePort(), HTTP_PORT);

    ASSERT_EQ(HttpGetIndex(&httpProtocol, http, gNetClientSettings.updateHost, INDEX_PATH), EFI_SUCCESS);
    const std::string request(tcp.SentBytes().begin(), tcp.SentBytes().end());
    EXPECT_EQ(request.rfind("GET /fw/board.idx HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Host: update.example.com\r\n"), std::string::npos);
    EXPECT_NE(request.find("Accept-Encoding: identity\r\n"), std::string::npos);
    const UPDATE_INDEX* index = HttpIndexOf(http);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Count, 2);
    EXPECT_EQ(index->Entries[0].Version, 5801u);
    EXPECT_EQ(index->Entries[0].RomName, u"B5801.zip");

    ASSERT_EQ(HttpDisconnect(&httpProtocol, http), EFI_SUCCESS);
    EXPECT_EQ(tcp.LiveChildren(), 0u);
}

TEST_F(HttpClient, DownloadsTheNewestReleaseNamedByTheIndexAndUnpacksIt)
{
    BYTES capsule(20000);
    for (size_t i = 0; i < capsule.size(); ++i) {
        capsule[i] = UINT8(i * 7 % 253);
    }
    const std::string archive = Zip("B5801.CAP", capsule);
    std::vector<std::string> replies = {Reply(INDEX_TEXT), Reply(archive)};
    tcp.onSend = [this, &replies](const BYTES&) {
        const std::string reply = replies.front();
        replies.erase(replies.begin());
        for (size_t at = 0; at < reply.size(); at += 1460) {
            tcp.QueueSegment(Text(reply.substr(at, 1460)));
        }
    };
    ASSERT_EQ(BringUp(), EFI_SUCCESS);
    ASSERT_EQ(HttpGetIndex(&httpProtocol, http, gNetClientSettings.updateHost, INDEX_PATH), EFI_SUCCESS);
    const UPDATE_INDEX_ENTRY& newest = HttpIndexOf(http)->Entries[0];
    std::string path;
    for (char16_t c : newest.RomPath + u"/" + newest.RomName) {
        path.push_back(char(c));
    }
    EXPECT_EQ(path, "/pub/fw/B5801.zip");

    CHAR16 fileName[VEXA_DOWNLOAD_FILE_NAME_CHARS] = u"\\Download.zip";
    VEXA_DOWNLOAD_PROTOCOL download{http, DownloadFile, HttpGetDownloadProgress, fileName};
    void* data = nullptr;
    UINT64 size = 0;
    ASSERT_EQ(DownloadFile(&download, gNetClientSettings.updateHost, path.c_str(), 1, 0, &data, &size), EFI_SUCCESS);
    ASSERT_EQ(size, capsule.size());
    EXPECT_EQ(BYTES(static_cast<UINT8*>(data), static_cast<UINT8*>(data) + size), capsule);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(fileName)), u"B5801.CAP");
    const std::string requests(tcp.SentBytes().begin(), tcp.SentBytes().end());
    EXPECT_NE(requests.find("GET /pub/fw/B5801.zip HTTP/1.1\r\n"), std::string::npos);
}

TEST_F(HttpClient, ADamagedArchiveGivesNoCapsule)
{
    BYTES capsule(3000, 0x5A);
    std::string archive = Zip("B5801.CAP", capsule);
    archive[14] ^= 0x01; // the stored checksum
    AnswerWith(Reply(archive));
    ASSERT_EQ(BringUp(), EFI_SUCCESS);
    VEXA_DOWNLOAD_PROTOCOL download{http, DownloadFile, HttpGetDownloadProgress, nullptr};
    void* data = &download;
    UINT64 size = 1;
    EXPECT_TRUE(EFI_ERROR(DownloadFile(&download, "update.example.com", "/pub/fw/B5801.zip", 1, 1, &data, &size)));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(HttpClient, ABodyInManySegmentsIsStoredWhole)
{
    std::string body(3 * HTTP_SEGMENT_BYTES + 17, 'z');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = char('a' + i % 26);
    }
    const std::string reply = Reply(body);
    tcp.onSend = [this, reply](const BYTES&) {
        for (size_t at = 0; at < reply.size(); at += 1000) {
            tcp.QueueSegment(Text(reply.substr(at, 1000)), TICKS_PER_SECOND);
        }
    };
    ASSERT_EQ(BringUp(), EFI_SUCCESS);
    std::unique_ptr<UINT8[]> data;
    UINT64 size = 0;
    ASSERT_EQ(HttpFetch(http, "update.example.com", "/pub/fw/B5801.zip", HTTP_ARCHIVE_MAX_BYTES, data, size),
              EFI_SUCCESS);
    ASSERT_EQ(size, body.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.get()), size), body);
    UINT64 total = 1;
    UINT64 received = 1;
    EXPECT_EQ(HttpGetDownloadProgress(nullptr, &total, &received), EFI_SUCCESS);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(HttpDisconnect(&httpProtocol, http), EFI_SUCCESS);
}

TEST_F(HttpClient, BadOrMissingRepliesEndWithAnError)
{
    struct CASE {
        const char* name;
        std::function<void(CSimTcp4Network&)> script;
        EFI_STATUS expected;
        VIRTUAL_TIME atLeast;
        const char* trace; // the line that says why
    };
    const CASE cases[] = {
        {"not found",
         [](CSimTcp4Network& peer) {
             peer.onSend = [&peer](const BYTES&) { peer.QueueSegment(Text(Reply("gone", "404 Not Found"))); };
         },
         EFI_PROTOCOL_ERROR, 0, "HTTP reply refused, status 404"},
        {"stalled body",
         [](CSimTcp4Network& peer) {
             peer.onSend = [&peer](const BYTES&) { peer.QueueSegment(Text(Reply(INDEX_TEXT).substr(0, 90))); };
         },
         EFI_TIMEOUT, 15 * TICKS_PER_SECOND, "Fail6\n"},
        {"closed mid-body",
         [](CSimTcp4Network& peer) {
             peer.onSend = [&peer](const BYTES&) {
                 peer.QueueSegment(Text(Reply(INDEX_TEXT).substr(0, 90)));
                 peer.QueueClose();
             };
         },
         EFI_CONNECTION_FIN, 0, "ReceiveFile fin, Status = "},
        {"compressed",
         [](CSimTcp4Network& peer) {
             peer.onSend = [&peer](const BYTES&) {
                 peer.QueueSegment(Text("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd"));
             };
         },
         EFI_PROTOCOL_ERROR, 0, "HTTP reply refused"},
        // Last: the bytes it has not sent yet stay queued on the simulated network.
        {"a byte every 14 s",
         [](CSimTcp4Network& peer) {
             peer.onSend = [&peer](const BYTES&) {
                 peer.QueueSegment(Text("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"));
                 for (int i = 1; i < 100; ++i) {
                     peer.QueueSegment(Text("x"), i * 14 * TICKS_PER_SECOND);
                 }
             };
         },
         EFI_TIMEOUT, HTTP_TRANSFER_LIMIT, "Fail6\n"},
    };
    const CTraceCapture trace;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        c.script(tcp);
        ASSERT_EQ(BringUp(), EFI_SUCCESS);
        const VIRTUAL_TIME start = fw.Now();
        const size_t mark = trace.All().size();
        EXPECT_EQ(HttpGetIndex(&httpProtocol, http, gNetClientSettings.updateHost, INDEX_PATH), c.expected);
        EXPECT_NE(trace.All().find(c.trace, mark), std::string::npos);
        EXPECT_GE(fw.Now() - start, c.atLeast);
        EXPECT_LT(fw.Now() - start, c.atLeast + 2 * TICKS_PER_SECOND);
        EXPECT_EQ(HttpIndexOf(http), nullptr);
        (void)HttpDisconnect(&httpProtocol, http);
        EXPECT_EQ(tcp.LiveChildren(), 0u);
    }
}

TEST_F(HttpClient, ASilentServerEndsTheConnectAtItsLimit)
{
    tcp.peer = SIM_TCP_PEER::Silent;
    const VIRTUAL_TIME start = fw.Now();
    EXPECT_EQ(BringUp(), EFI_TIMEOUT);
    EXPECT_GE(fw.Now() - start, 15 * TICKS_PER_SECOND);
    EXPECT_EQ(tcp.LiveChildren(), 0u);
}

TEST_F(HttpClient, APathThatCannotGoIntoTheRequestIsRefused)
{
    ASSERT_EQ(BringUp(), EFI_SUCCESS);
    EXPECT_EQ(HttpGetIndex(&httpProtocol, http, "update.example.com", "/fw/a b.idx"), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(tcp.SentBytes().empty());
    EXPECT_EQ(HttpDisconnect(&httpProtocol, http), EFI_SUCCESS);
}

} // namespace
