#include "update/net/http_message.h"

#include <cstring>
#include <new>

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view VERSION_PREFIX = "HTTP/1.";
constexpr std::string_view CONTENT_LENGTH = "content-length";
constexpr std::string_view CONTENT_ENCODING = "content-encoding";
constexpr std::string_view TRANSFER_ENCODING = "transfer-encoding";
constexpr std::string_view IDENTITY = "identity";
// "HTTP/1.x " and three digits.
constexpr size_t STATUS_CODE_AT = 9;
constexpr size_t STATUS_CODE_DIGITS = 3;
constexpr UINT64 MAX_DECIMAL_DIGITS = 19;

bool IsRequestTextChar(char c)
{
    return c > ' ' && c < 0x7F;
}

bool IsRequestText(std::string_view text, size_t limit)
{
    if (text.empty() || text.size() > limit) {
        return false;
    }
    for (const char c : text) {
        if (!IsRequestTextChar(c)) {
            return false;
        }
    }
    return true;
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A whole decimal number and nothing else.
bool ParseDecimal(std::string_view text, UINT64& value)
{
    if (text.empty() || text.size() > MAX_DECIMAL_DIGITS) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + UINT64(c - '0');
    }
    return true;
}

class CRequestWriter {
public:
    explicit CRequestWriter(std::span<char> buffer) : mBuffer(buffer) {}
    void Put(std::string_view text)
    {
        if (mLength + text.size() >= mBuffer.size()) {
            mFits = false;
            return;
        }
        std::memcpy(mBuffer.data() + mLength, text.data(), text.size());
        mLength += text.size();
    }
    size_t Finish()
    {
        if (!mFits || mBuffer.empty()) {
            return 0;
        }
        mBuffer[mLength] = 0;
        return mLength;
    }

private:
    std::span<char> mBuffer;
    size_t mLength = 0;
    bool mFits = true;
};

} // namespace

size_t BuildHttpGetRequest(std::string_view hostName, std::string_view path, std::span<char> buffer)
{
    if (!IsRequestText(path, HTTP_MAX_PATH_CHARS) || !IsRequestText(hostName, HTTP_MAX_HOST_CHARS)) {
        return 0;
    }
    CRequestWriter request(buffer);
    request.Put("GET ");
    request.Put(path);
    request.Put(" HTTP/1.1\r\n");
    request.Put("Accept: */*\r\n");
    // The body is stored as it arrives, so nothing but the plain bytes may be offered.
    request.Put("Accept-Encoding: identity\r\n");
    request.Put("Host: ");
    request.Put(hostName);
    request.Put("\r\n");
    request.Put("Connection: Keep-Alive\r\n");
    request.Put("\r\n");
    return request.Finish();
}

HTTP_READ_RESULT CHttpResponseReader::Fail(HTTP_READ_FAILURE failure)
{
    mState = READ_STATE::Failed;
    mFailure = failure;
    return HTTP_READ_RESULT::Failed;
}

HTTP_READ_RESULT CHttpResponseReader::Feed(std::span<const UINT8> segment)
{
    switch (mState) {
    case READ_STATE::Complete:
        return HTTP_READ_RESULT::Complete;
    case READ_STATE::Failed:
        return HTTP_READ_RESULT::Failed;
    case READ_STATE::Body:
        return TakeBody(segment);
    case READ_STATE::Header:
        break;
    }
    // The terminator may straddle two segments: search from just before the new bytes.
    const size_t searchFrom = mHeaderLength >= HEADER_END.size() ? mHeaderLength - (HEADER_END.size() - 1) : 0;
    const size_t room = sizeof(mHeader) - mHeaderLength;
    const size_t taken = segment.size() < room ? segment.size() : room;
    if (taken != 0) {
        std::memcpy(mHeader + mHeaderLength, segment.data(), taken);
    }
    mHeaderLength += taken;
    const std::string_view collected(mHeader, mHeaderLength);
    const size_t end = collected.find(HEADER_END, searchFrom);
    if (end == std::string_view::npos) {
        return taken < segment.size() ? Fail(HTTP_READ_FAILURE::HeaderTooLong) : HTTP_READ_RESULT::NeedMore;
    }
    const size_t headerBytes = end + HEADER_END.size();
    // What followed the blank line in this segment is the start of the body.
    const size_t bodyInSegment = segment.size() - (headerBytes - (mHeaderLength - taken));
    mHeaderLength = end;
    const HTTP_READ_RESULT header = TakeHeader();
    if (header != HTTP_READ_RESULT::NeedMore || bodyInSegment == 0) {
        return header;
    }
    return TakeBody(segment.subspan(segment.size() - bodyInSegment));
}

HTTP_READ_RESULT CHttpResponseReader::TakeHeader()
{
    std::string_view rest(mHeader, mHeaderLength);
    const size_t statusEnd = rest.find('\n');
    const std::string_view statusLine = Trim(rest.substr(0, statusEnd));
    UINT64 code = 0;
    if (statusLine.substr(0, VERSION_PREFIX.size()) != VERSION_PREFIX || statusLine.size() < STATUS_CODE_AT + 1 ||
        statusLine[STATUS_CODE_AT - 1] != ' ' ||
        !ParseDecimal(statusLine.substr(STATUS_CODE_AT, STATUS_CODE_DIGITS), code) ||
        (statusLine.size() > STATUS_CODE_AT + STATUS_CODE_DIGITS &&
         statusLine[STATUS_CODE_AT + STATUS_CODE_DIGITS] != ' ')) {
        return Fail(HTTP_READ_FAILURE::BadStatusLine);
    }
    mStatus = UINT16(code);
    if (mStatus != HTTP_STATUS_OK) {
        return Fail(HTTP_READ_FAILURE::NotOk);
    }
    rest.remove_prefix(statusEnd == std::string_view::npos ? rest.size() : statusEnd + 1);
    while (!rest.empty()) {
        const size_t lineEnd = rest.find('\n');
        const HTTP_READ_RESULT line = TakeHeaderLine(rest.substr(0, lineEnd));
        if (line == HTTP_READ_RESULT::Failed) {
            return line;
        }
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
    }
    if (!mHaveLength) {
        return Fail(HTTP_READ_FAILURE::NoContentLength);
    }
    if (mContentLength > mMaxBody) {
        return Fail(HTTP_READ_FAILURE::TooLarge);
    }
    if (mContentLength == 0) {
        mState = READ_STATE::Complete;
        return HTTP_READ_RESULT::Complete;
    }
    mBody.reset(new (std::nothrow) UINT8[size_t(mContentLength)]);
    if (!mBody) {
        return Fail(HTTP_READ_FAILURE::OutOfResources);
    }
    mState = READ_STATE::Body;
    return HTTP_READ_RESULT::NeedMore;
}

HTTP_READ_RESULT CHttpResponseReader::TakeHeaderLine(std::string_view line)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return HTTP_READ_RESULT::NeedMore;
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringCase(name, CONTENT_LENGTH)) {
        UINT64 length = 0;
        if (!ParseDecimal(value, length) || (mHaveLength && length != mContentLength)) {
            return Fail(HTTP_READ_FAILURE::BadContentLength);
        }
        mHaveLength = true;
        mContentLength = length;
    } else if (EqualsIgnoringCase(name, CONTENT_ENCODING) || EqualsIgnoringCase(name, TRANSFER_ENCODING)) {
        if (!EqualsIgnoringCase(value, IDENTITY)) {
            return Fail(HTTP_READ_FAILURE::Encoded);
        }
    }
    return HTTP_READ_RESULT::NeedMore;
}

HTTP_READ_RESULT CHttpResponseReader::TakeBody(std::span<const UINT8> bytes)
{
    const UINT64 wanted = mContentLength - mReceived;
    const size_t taken = bytes.size() < wanted ? bytes.size() : size_t(wanted);
    if (taken != 0) {
        std::memcpy(mBody.get() + mReceived, bytes.data(), taken);
    }
    mReceived += taken;
    if (mReceived < mContentLength) {
        return HTTP_READ_RESULT::NeedMore;
    }
    mState = READ_STATE::Complete;
    return HTTP_READ_RESULT::Complete;
}

HTTP_READ_RESULT CHttpResponseReader::Close()
{
    if (mState == READ_STATE::Complete) {
        return HTTP_READ_RESULT::Complete;
    }
    if (mState == READ_STATE::Failed) {
        return HTTP_READ_RESULT::Failed;
    }
    return Fail(HTTP_READ_FAILURE::Closed);
}

std::unique_ptr<UINT8[]> CHttpResponseReader::Release()
{
    mReceived = 0;
    return std::move(mBody);
}
