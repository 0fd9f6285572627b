#include "update/net/zip_archive.h"

#include <new>
#include <zlib.h>

#include "byte_reader.h"
#include "library_call_guard.h"

namespace {

// Sizes left to a data descriptor after the data: this client cannot know them in advance.
constexpr UINT16 ZIP_FLAG_DATA_DESCRIPTOR = 0x0008;
constexpr int RAW_DEFLATE_WINDOW_BITS = -15;
// The guard masks interrupts, so the stream is inflated a block at a time.
constexpr size_t INFLATE_BLOCK_BYTES = 64 * 1024;
constexpr std::string_view CAPSULE_SUFFIX = ".cap";

[[nodiscard]] bool ReadLocalHeader(CByteReader& reader, ZIP_LOCAL_HEADER& header)
{
    return reader.ReadU32(header.Signature) && reader.ReadU16(header.Version) && reader.ReadU16(header.Flags) &&
           reader.ReadU16(header.Method) && reader.ReadU16(header.Time) && reader.ReadU16(header.Date) &&
           reader.ReadU32(header.Crc32) && reader.ReadU32(header.CompressedSize) &&
           reader.ReadU32(header.UncompressedSize) && reader.ReadU16(header.NameLength) &&
           reader.ReadU16(header.ExtraLength);
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// One guarded step of the inflater; returns zlib's code.
int InflateStep(z_stream& stream, size_t inputBytes, size_t outputBytes)
{
    stream.avail_in = uInt(inputBytes);
    stream.avail_out = uInt(outputBytes);
    const CLibraryCallGuard guard;
    return inflate(&stream, Z_NO_FLUSH);
}

} // namespace

ZIP_RESULT FindFirstZipEntry(std::span<const UINT8> archive, ZIP_ENTRY& entry)
{
    CByteReader reader(archive);
    ZIP_LOCAL_HEADER header{};
    if (!ReadLocalHeader(reader, header)) {
        return ZIP_RESULT::Truncated;
    }
    static_assert(ZIP_LOCAL_HEADER_SIZE == 30);
    if (header.Signature != ZIP_LOCAL_HEADER_SIGNATURE || (header.Flags & ZIP_FLAG_DATA_DESCRIPTOR) != 0) {
        return ZIP_RESULT::BadHeader;
    }
    std::span<const UINT8> name;
    std::span<const UINT8> data;
    if (!reader.ReadSpan(header.NameLength, name) || !reader.Skip(header.ExtraLength) ||
        !reader.ReadSpan(header.CompressedSize, data)) {
        return ZIP_RESULT::Truncated;
    }
    entry.Header = header;
    entry.Name = std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
    entry.Data = data;
    return ZIP_RESULT::Ok;
}

ZIP_RESULT InflateZipEntry(const ZIP_ENTRY& entry, std::unique_ptr<UINT8[]>& output, UINT64& outputSize)
{
    output.reset();
    outputSize = 0;
    const UINT64 size = entry.Header.UncompressedSize;
    if (size == 0 || size > ZIP_MAX_UNPACKED_BYTES) {
        return ZIP_RESULT::BadSize;
    }
    if (entry.Header.Method != ZIP_METHOD_DEFLATE) {
        return ZIP_RESULT::BadStream;
    }
    std::unique_ptr<UINT8[]> buffer(new (std::nothrow) UINT8[size_t(size)]);
    if (!buffer) {
        return ZIP_RESULT::OutOfResources;
    }
    z_stream stream{};
    {
        const CLibraryCallGuard guard;
        if (inflateInit2(&stream, RAW_DEFLATE_WINDOW_BITS) != Z_OK) {
            return ZIP_RESULT::OutOfResources;
        }
    }
    stream.next_in = const_cast<Bytef*>(entry.Data.data());
    stream.next_out = buffer.get();
    size_t inputLeft = entry.Data.size();
    size_t outputLeft = size_t(size);
    int code = Z_OK;
    while (code == Z_OK) {
        const size_t inputBlock = inputLeft < INFLATE_BLOCK_BYTES ? inputLeft : INFLATE_BLOCK_BYTES;
        const size_t outputBlock = outputLeft < INFLATE_BLOCK_BYTES ? outputLeft : INFLATE_BLOCK_BYTES;
        code = InflateStep(stream, inputBlock, outputBlock);
        inputLeft -= inputBlock - stream.avail_in;
        outputLeft -= outputBlock - stream.avail_out;
        if (code == Z_BUF_ERROR && (inputLeft == 0 || outputLeft == 0)) {
            break; // no progress possible: the stream is longer or shorter than declared
        }
        if (code == Z_BUF_ERROR) {
            code = Z_OK;
        }
    }
    {
        const CLibraryCallGuard guard;
        (void)inflateEnd(&stream); // frees the window; nothing to report
    }
    if (code != Z_STREAM_END || outputLeft != 0) {
        return ZIP_RESULT::BadStream;
    }
    output = std::move(buffer);
    outputSize = size;
    return ZIP_RESULT::Ok;
}

std::string_view CapsuleFileName(std::string_view entryName)
{
    if (entryName.size() <= CAPSULE_SUFFIX.size() || entryName.size() > ZIP_MAX_NAME_CHARS) {
        return {};
    }
    for (const char c : entryName) {
        const bool control = UINT8(c) < 0x20 || UINT8(c) >= 0x7F;
        if (control || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|') {
            return {};
        }
    }
    const std::string_view suffix = entryName.substr(entryName.size() - CAPSULE_SUFFIX.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (Lower(suffix[i]) != CAPSULE_SUFFIX[i]) {
            return {};
        }
    }
    return entryName;
}
