// HII configuration strings: the header that names a variable (GUID, NAME, PATH), block and
// name/value requests and writes, and the reading of a driver's answer. Answers come from other
// drivers: every key is searched behind the PATH field, a value is matched by "&name=" and
// never by a bare substring, and a value always comes back in exactly the width asked for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "uefi.h"

// "GUID=<32 hex>&NAME=<4 hex per character>&PATH=<2 hex per byte>", lower case.
std::u16string BuildConfigHeader(const EFI_GUID& guid, const CHAR16* name, std::span<const UINT8> devicePath);
// "&OFFSET=<hex>&WIDTH=<hex>", lower case without leading zeros.
void AppendOffsetWidth(std::u16string& text, UINTN offset, UINTN width);

// A response begins with GUID=, then holds &NAME= and &PATH= in that order, and for a block
// store &OFFSET=, &WIDTH= and &VALUE= after them; EFI_NOT_FOUND names a missing key.
[[nodiscard]] EFI_STATUS ValidateConfigString(std::u16string_view response, bool nameValue);

// The bytes of the first &VALUE= behind PATH: width bytes, zero-extended or cut.
[[nodiscard]] EFI_STATUS ReadBlockValue(std::u16string_view response, UINTN width, std::vector<UINT8>& bytes);
// The bytes of "&name=" behind PATH: up to 8 bytes a number, longer a UTF-16 text of 4 digits
// per character; width bytes, zero-extended or cut.
[[nodiscard]] EFI_STATUS ReadNameValue(std::u16string_view response, std::u16string_view name, UINTN width,
                                       std::vector<UINT8>& bytes);

// header + "&OFFSET=0&WIDTH=<w>&VALUE=<digits, last byte first, upper case>".
std::u16string BuildBlockWrite(const std::u16string& header, std::span<const UINT8> bytes);
// header + "&<name>=<digits>&".
std::u16string BuildNameValueWrite(const std::u16string& header, std::u16string_view name,
                                   std::span<const UINT8> bytes);
