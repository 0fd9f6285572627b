// MD5 (RFC 1321), for the CHAP response that the PPP peer asks for. The working state is
// wiped when the digest is taken, since the secret passes through it.
#pragma once

#include <span>

#include "uefi/base.h"

inline constexpr size_t MD5_DIGEST_SIZE = 16;

class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    void Update(std::span<const UINT8> bytes);
    void Final(UINT8 (&digest)[MD5_DIGEST_SIZE]);

private:
    void Transform(const UINT8* block);
    void Wipe();

    UINT32 mState[4];  // the running digest
    UINT64 mBitCount;  // message length so far, in bits
    UINT8 mBlock[64];  // the partial block
    size_t mBlockUsed; // bytes in it
};
