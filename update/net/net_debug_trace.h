// The network client's debug trace: one formatted ASCII line for each thing the client does,
// reported as a debug status code with a string record, so that whichever listener the
// platform has (serial port, log) receives it. Nothing is reported without the status-code
// protocol.
//
// Formats: %a (ASCII text), %c, %d, %u, %x, %X (32-bit; "l" makes them 64-bit), %r (a status),
// an optional "0" flag and a width. Outside text is never a format: pass it through %a after
// MakeTraceSafeText.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>

#include "uefi/base.h"

inline constexpr size_t NET_TRACE_BUFFER_SIZE = 2008;
// Where the overflow notice goes in a line that filled the buffer.
inline constexpr size_t NET_TRACE_OVERFLOW_AT = 1978;
inline constexpr char NET_TRACE_OVERFLOW_TEXT[] = "... DEBUG BUFFER OVERFLOW!!!\n";
static_assert(NET_TRACE_OVERFLOW_AT + sizeof(NET_TRACE_OVERFLOW_TEXT) <= NET_TRACE_BUFFER_SIZE);

inline constexpr EFI_GUID EFI_STATUS_CODE_DATA_TYPE_STRING_GUID = {
    0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};
inline constexpr UINT32 NET_TRACE_CODE_TYPE = 3;           // a debug code
inline constexpr UINT32 NET_TRACE_CODE_VALUE = 0x03000000; // software, unspecified
inline constexpr UINT32 EFI_STRING_ASCII = 0;

// The string record of a debug status code.
struct EFI_STATUS_CODE_STRING_DATA {
    UINT16 HeaderSize;
    UINT16 Size;
    EFI_GUID Type;
    UINT32 StringType;
    const char* Ascii;
};
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, StringType) == 20);
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, Ascii) == 24);

// Formats into the caller's buffer; returns the length written (the buffer is always
// terminated). A line that fills the buffer ends with the overflow notice.
size_t FormatNetTrace(std::span<char> buffer, const char* format, va_list arguments);

// The level is not used; the result is the status of the report, or of the protocol lookup.
EFI_STATUS NetDebugTrace(const char* format, ...);

// A bounded, printable copy of outside bytes for a trace argument: every byte outside the
// printable ASCII range becomes '.', and the copy is cut to the buffer (terminator included).
const char* MakeTraceSafeText(std::span<const UINT8> bytes, std::span<char> buffer);
