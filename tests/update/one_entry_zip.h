// Archives of the update download, compressed at test time.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "update/net/zip_archive.h"

// The data deflated without a header, as an archive entry stores it.
inline std::vector<UINT8> RawDeflate(const std::vector<UINT8>& data, int level = 6)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<UINT8> out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The entry's content deflated under its name; crcFlip spoils the stored checksum.
inline std::vector<UINT8> OneEntryZip(const std::string& name, const std::vector<UINT8>& content, UINT32 crcFlip = 0)
{
    const std::vector<UINT8> compressed = RawDeflate(content);
    std::vector<UINT8> zip;
    const auto put = [&zip](UINT32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            zip.push_back(UINT8(value >> (8 * i)));
        }
    };
    put(ZIP_LOCAL_HEADER_SIGNATURE, 4);
    put(20, 2);
    put(0, 2);
    put(ZIP_METHOD_DEFLATE, 2);
    put(0, 4);
    put(UINT32(crc32(0, content.data(), uInt(content.size()))) ^ crcFlip, 4);
    put(UINT32(compressed.size()), 4);
    put(UINT32(content.size()), 4);
    put(UINT16(name.size()), 2);
    put(0, 2);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), compressed.begin(), compressed.end());
    return zip;
}
