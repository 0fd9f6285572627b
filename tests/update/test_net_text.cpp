#include <gtest/gtest.h>

#include <string>

#include "tests/update/trace_capture.h"
#include "update/net/ipv4_text.h"

namespace {

TEST(StrToIPv4, ReadsDottedAddressesAndLeavesOthersAlone)
{
    struct CASE {
        const char16_t* Text;
        bool Valid;
        UINT8 Address[4];
    };
    const CASE cases[] = {
        {u"192.168.001.010", true, {192, 168, 1, 10}},
        {u"  \t10.0.2.15", true, {10, 0, 2, 15}},
        {u"1.2.3.4 ", true, {1, 2, 3, 4}},
        {u"1.2.3.4\r\n", true, {1, 2, 3, 4}},
        {u"0.0.0.0", true, {0, 0, 0, 0}},
        {u"1.2.3.256", false, {}},
        {u"1.2.3", false, {}},
        {u"1.2.3.", false, {}},
        {u"1..2.3", false, {}},
        {u"1.2.3.4x", false, {}},
        {u"1.2.3.4.5", false, {}},
        {u"", false, {}},
        {u"    ", false, {}},
        {u"99999999999999999999.1.1.1", false, {}},
    };
    for (const CASE& c : cases) {
        UINT8 address[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(StrToIPv4(reinterpret_cast<const CHAR16*>(c.Text), address), EFI_SUCCESS);
        const UINT8 expected[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        const UINT8* want = c.Valid ? c.Address : expected;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(address[i], want[i]) << std::string(c.Text, c.Text + std::char_traits<char16_t>::length(c.Text));
        }
    }
    EXPECT_EQ(StrToIPv4(reinterpret_cast<const CHAR16*>(u"1.2.3.4"), nullptr), EFI_SUCCESS);
}

TEST(StrToIPv4, ATextOf128CharactersGivesNoAddress)
{
    std::u16string text = u"1.2.3.4";
    text.append(IPV4_TEXT_MAX_CHARS + 1 - text.size(), u' ');
    UINT8 address[4] = {};
    EXPECT_EQ(StrToIPv4(reinterpret_cast<const CHAR16*>(text.c_str()), address), EFI_SUCCESS);
    EXPECT_EQ(address[0], 0);
    text.pop_back();
    EXPECT_EQ(StrToIPv4(reinterpret_cast<const CHAR16*>(text.c_str()), address), EFI_SUCCESS);
    EXPECT_EQ(address[0], 1);
}

std::string Format(const char* format, ...)
{
    char buffer[NET_TRACE_BUFFER_SIZE];
    va_list arguments;
    va_start(arguments, format);
    const size_t length = FormatNetTrace(buffer, format, arguments);
    va_end(arguments);
    EXPECT_EQ(length, std::char_traits<char>::length(buffer));
    return buffer;
}

TEST(NetDebugTrace, FormatsTheClientsConversions)
{
    EXPECT_EQ(Format("RemoteIP = %d.%d.%d.%d\n", 10, 0, 2, 2), "RemoteIP = 10.0.2.2\n");
    EXPECT_EQ(Format("TransactionID = %X/%04x/%lu", 0xBEEFu, 0x1Fu, UINT64(1) << 40),
              "TransactionID = BEEF/001f/1099511627776");
    EXPECT_EQ(Format("Status = %r, %r", EFI_TIMEOUT, EFI_CONNECTION_FIN), "Status = Time out, Connection FIN");
    EXPECT_EQ(Format("%a|%5d|%c|%%", "text", -42, 'z'), "text|  -42|z|%");
}

TEST(NetDebugTrace, AnOverlongLineEndsWithTheOverflowNotice)
{
    const std::string long_text(3000, 'x');
    const std::string line = Format("%a", long_text.c_str());
    ASSERT_EQ(line.size(), NET_TRACE_OVERFLOW_AT + sizeof(NET_TRACE_OVERFLOW_TEXT) - 1);
    EXPECT_EQ(line.substr(0, NET_TRACE_OVERFLOW_AT), long_text.substr(0, NET_TRACE_OVERFLOW_AT));
    EXPECT_EQ(line.substr(NET_TRACE_OVERFLOW_AT), NET_TRACE_OVERFLOW_TEXT);
}

TEST(NetDebugTrace, ReportsADebugStringCodeOnlyWhenAListenerExists)
{
    const CSimulatedFirmware firmware;
    EXPECT_EQ(NetDebugTrace("nobody hears %d\n", 1), EFI_NOT_FOUND);
    const CTraceCapture trace;
    EXPECT_EQ(NetDebugTrace("DNS Init Start\n"), EFI_SUCCESS);
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "DNS Init Start\n");
}

TEST(NetDebugTrace, OutsideBytesAreTracedAsABoundedPrintableCopy)
{
    const UINT8 tag[] = {'B', 'I', 'O', 'S', 0, '%', 'n', 0xFF, '\n'};
    char buffer[8];
    EXPECT_STREQ(MakeTraceSafeText(tag, buffer), "BIOS.%n");
    char roomy[32];
    EXPECT_STREQ(MakeTraceSafeText(tag, roomy), "BIOS.%n..");
}

} // namespace
