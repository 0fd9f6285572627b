#include "update/net/ppp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/net/md5_digest.h"

namespace {

using BYTES = std::vector<UINT8>;

TEST(PppPacket, TheLengthFieldMustFitTheFrame)
{
    struct CASE {
        BYTES Payload;
        bool Valid;
    };
    const CASE cases[] = {
        {{0xC0, 0x21, 1, 7, 0, 4}, true},
        {{0xC0, 0x21, 1, 7, 0, 8, 1, 2, 3, 4, 0xEE}, true}, // padding after the packet
        {{0xC0, 0x21, 1, 7, 0, 3}, false},                  // shorter than its header
        {{0xC0, 0x21, 1, 7, 0, 9, 1, 2, 3, 4}, false},      // longer than what arrived
        {{0xC0, 0x21, 1, 7, 0xFF, 0xFF}, false},
        {{0xC0, 0x21, 1}, false},
    };
    for (const CASE& c : cases) {
        PPP_PACKET packet{};
        EXPECT_EQ(ReadPppPacket(c.Payload, packet), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(packet.Whole.size(), packet.Length);
            EXPECT_EQ(packet.Data.size(), packet.Length - 4u);
        }
    }
}

TEST(PppOptions, EveryOptionMustBeWholeAndLongEnoughForItsType)
{
    struct CASE {
        UINT16 Protocol;
        BYTES Options;
        bool Valid;
    };
    const CASE cases[] = {
        {PPP_PROTOCOL_LCP, {1, 4, 0x05, 0xD4, 5, 6, 1, 2, 3, 4}, true},
        {PPP_PROTOCOL_LCP, {3, 4, 0xC0, 0x23}, true},
        {PPP_PROTOCOL_LCP, {3, 5, 0xC2, 0x23, 5}, true},
        {PPP_PROTOCOL_LCP, {1, 0}, false}, // a length of 0 would never move the walk
        {PPP_PROTOCOL_LCP, {1, 1}, false},
        {PPP_PROTOCOL_LCP, {5, 4, 1, 2}, false}, // a magic number of two bytes
        {PPP_PROTOCOL_LCP, {1, 4, 5}, false},    // past the packet
        {PPP_PROTOCOL_LCP, {1}, false},
        {PPP_PROTOCOL_LCP, {99, 2}, true}, // unknown, but whole
        {PPP_PROTOCOL_IPCP, {3, 6, 10, 0, 0, 1, 129, 6, 10, 0, 0, 2}, true},
        {PPP_PROTOCOL_IPCP, {3, 4, 10, 0}, false},
        {PPP_PROTOCOL_IPCP, {129, 2}, false},
        {PPP_PROTOCOL_IPCP, {}, true},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CheckPppOptions(c.Protocol, c.Options), c.Valid);
    }
}

TEST(PppOptions, AReplyListIsBoundedByItsBuffer)
{
    UINT8 buffer[8];
    CPppOptionList list(buffer);
    const BYTES option = {5, 6, 1, 2, 3, 4};
    EXPECT_TRUE(list.Append(option));
    EXPECT_FALSE(list.Append(option));
    EXPECT_TRUE(list.Append(BYTES{7, 2}));
    EXPECT_EQ(list.Bytes().size(), 8u);
}

TEST(ChapChallenge, TheValueMustLieInsideThePacket)
{
    const BYTES good = {0xC2, 0x23, 1, 9, 0, 10, 3, 0xA, 0xB, 0xC, 'a', 'c'};
    PPP_PACKET packet{};
    CHAP_CHALLENGE challenge{};
    ASSERT_TRUE(ReadPppPacket(good, packet));
    ASSERT_TRUE(ReadChapChallenge(packet, challenge));
    EXPECT_EQ(challenge.Value.size(), 3u);
    EXPECT_EQ(challenge.Name.size(), 2u);

    const BYTES lying = {0xC2, 0x23, 1, 9, 0, 8, 200, 0xA, 0xB, 0xC};
    ASSERT_TRUE(ReadPppPacket(lying, packet));
    EXPECT_FALSE(ReadChapChallenge(packet, challenge));
    const BYTES empty = {0xC2, 0x23, 1, 9, 0, 5, 0};
    ASSERT_TRUE(ReadPppPacket(empty, packet));
    EXPECT_FALSE(ReadChapChallenge(packet, challenge));
}

std::string Hex(const UINT8 (&digest)[MD5_DIGEST_SIZE])
{
    std::string text;
    for (const UINT8 b : digest) {
        text += "0123456789abcdef"[b >> 4];
        text += "0123456789abcdef"[b & 15];
    }
    return text;
}

TEST(Md5, MatchesTheReferenceDigests)
{
    struct CASE {
        std::string Input;
        const char* Digest;
    };
    const CASE cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const CASE& c : cases) {
        CMd5 md5;
        md5.Update({reinterpret_cast<const UINT8*>(c.Input.data()), c.Input.size()});
        UINT8 digest[MD5_DIGEST_SIZE];
        md5.Final(digest);
        EXPECT_EQ(Hex(digest), c.Digest) << c.Input;
    }
}

} // namespace
