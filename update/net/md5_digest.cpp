#include "update/net/md5_digest.h"

namespace {

constexpr UINT32 INITIAL_STATE[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
constexpr size_t BLOCK_SIZE = 64;
constexpr size_t LENGTH_AT = 56;

constexpr UINT32 SINE_TABLE[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
constexpr UINT8 SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

UINT32 RotateLeft(UINT32 value, unsigned count)
{
    return (value << count) | (value >> (32 - count));
}

} // namespace

CMd5::CMd5()
    : mState{INITIAL_STATE[0], INITIAL_STATE[1], INITIAL_STATE[2], INITIAL_STATE[3]}, mBitCount(0), mBlock{},
      mBlockUsed(0)
{
}

CMd5::~CMd5()
{
    Wipe();
}

void CMd5::Wipe()
{
    volatile UINT8* block = mBlock;
    for (size_t i = 0; i < sizeof(mBlock); ++i) {
        block[i] = 0;
    }
    volatile UINT32* state = mState;
    for (size_t i = 0; i < 4; ++i) {
        state[i] = 0;
    }
    mBlockUsed = 0;
    mBitCount = 0;
}

void CMd5::Transform(const UINT8* block)
{
    UINT32 words[16];
    for (size_t i = 0; i < 16; ++i) {
        words[i] = UINT32(block[i * 4]) | (UINT32(block[i * 4 + 1]) << 8) | (UINT32(block[i * 4 + 2]) << 16) |
                   (UINT32(block[i * 4 + 3]) << 24);
    }
    UINT32 a = mState[0];
    UINT32 b = mState[1];
    UINT32 c = mState[2];
    UINT32 d = mState[3];
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned round = i / 16;
        UINT32 f = 0;
        unsigned g = 0;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const UINT32 next = b + RotateLeft(a + f + SINE_TABLE[i] + words[g], SHIFTS[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
    volatile UINT32* wipe = words;
    for (size_t i = 0; i < 16; ++i) {
        wipe[i] = 0;
    }
}

void CMd5::Update(std::span<const UINT8> bytes)
{
    mBitCount += UINT64(bytes.size()) * 8;
    for (const UINT8 byte : bytes) {
        mBlock[mBlockUsed++] = byte;
        if (mBlockUsed == BLOCK_SIZE) {
            Transform(mBlock);
            mBlockUsed = 0;
        }
    }
}

void CMd5::Final(UINT8 (&digest)[MD5_DIGEST_SIZE])
{
    const UINT64 bits = mBitCount;
    const UINT8 padStart = 0x80;
    Update({&padStart, 1});
    const UINT8 zero = 0;
    while (mBlockUsed != LENGTH_AT) {
        Update({&zero, 1});
    }
    UINT8 length[8];
    for (size_t i = 0; i < 8; ++i) {
        length[i] = UINT8(bits >> (8 * i));
    }
    Update(length);
    for (size_t i = 0; i < 4; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            digest[i * 4 + b] = UINT8(mState[i] >> (8 * b));
        }
    }
    Wipe();
    for (size_t i = 0; i < 4; ++i) {
        mState[i] = INITIAL_STATE[i];
    }
}
