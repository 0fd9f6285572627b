// The HTTP/1.1 messages of the update client: the GET request for one file, and the reader
// that takes the reply segment by segment. The reader collects a bounded header up to its
// blank line, accepts only status 200 with an identity body of a declared length under the
// caller's cap, and stores exactly that many body bytes in one buffer allocated once.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "uefi/base.h"

inline constexpr size_t HTTP_REQUEST_BUFFER_SIZE = 1024;
// The path goes into the request line, so it is checked and bounded first.
inline constexpr size_t HTTP_MAX_PATH_CHARS = 255;
inline constexpr size_t HTTP_MAX_HOST_CHARS = 255;
inline constexpr size_t HTTP_MAX_HEADER_BYTES = 8192;
inline constexpr UINT16 HTTP_STATUS_OK = 200;
inline constexpr UINT16 HTTP_PORT = 80;

// Builds "GET <path> HTTP/1.1" with the client's fixed header lines into the buffer; returns
// the request's length, or 0 when the path or host name holds a space or a control character,
// is empty, or does not fit.
size_t BuildHttpGetRequest(std::string_view hostName, std::string_view path, std::span<char> buffer);

enum class HTTP_READ_RESULT {
    NeedMore, // feed the next segment
    Complete, // the whole body is stored
    Failed,   // see Failure()
};

enum class HTTP_READ_FAILURE {
    None,
    HeaderTooLong,
    BadStatusLine,
    NotOk,
    NoContentLength,
    BadContentLength,
    TooLarge,
    Encoded, // a content or transfer encoding other than identity
    OutOfResources,
    Closed, // the connection ended before the body was complete
};

class CHttpResponseReader {
public:
    explicit CHttpResponseReader(UINT64 maxBodyBytes) : mMaxBody(maxBodyBytes) {}

    // Takes the next received segment. After Complete or Failed, further bytes are ignored.
    [[nodiscard]] HTTP_READ_RESULT Feed(std::span<const UINT8> segment);
    // The peer closed the connection: a failure unless the body was already complete.
    [[nodiscard]] HTTP_READ_RESULT Close();

    HTTP_READ_FAILURE Failure() const { return mFailure; }
    UINT16 StatusCode() const { return mStatus; }
    bool HeaderDone() const { return mState != READ_STATE::Header; }
    // The declared body length (all ones before the header is read) and the bytes stored.
    UINT64 Total() const { return mState == READ_STATE::Header ? ~UINT64(0) : mContentLength; }
    UINT64 Received() const { return mReceived; }

    // The body: valid once Complete; Release hands the buffer over.
    std::span<const UINT8> Body() const { return {mBody.get(), size_t(mReceived)}; }
    std::unique_ptr<UINT8[]> Release();

private:
    enum class READ_STATE {
        Header,
        Body,
        Complete,
        Failed
    };

    HTTP_READ_RESULT Fail(HTTP_READ_FAILURE failure);
    HTTP_READ_RESULT TakeHeader();
    HTTP_READ_RESULT TakeHeaderLine(std::string_view line);
    HTTP_READ_RESULT TakeBody(std::span<const UINT8> bytes);

    UINT64 mMaxBody;                        // the caller's cap on the body
    READ_STATE mState = READ_STATE::Header; // where the next byte goes
    HTTP_READ_FAILURE mFailure = HTTP_READ_FAILURE::None;
    char mHeader[HTTP_MAX_HEADER_BYTES]; // the header as collected so far
    size_t mHeaderLength = 0;
    UINT16 mStatus = 0;             // the status line's code
    bool mHaveLength = false;       // a Content-Length line was read
    UINT64 mContentLength = 0;      // its value
    std::unique_ptr<UINT8[]> mBody; // allocated once, at the declared length
    UINT64 mReceived = 0;           // body bytes stored
};
