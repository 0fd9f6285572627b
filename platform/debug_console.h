// The debug console: a byte port that QEMU writes to a log file (-debugcon). Every step of
// loading and booting is logged here as one line, and the QEMU tests wait on these lines.
#pragma once

#include "uefi/base.h"

#include <string_view>

constexpr UINT16 DEBUG_CONSOLE_PORT = 0x402;

// Writes the text and a line feed.
void DebugConsoleLine(std::string_view text);
// Writes "<prefix><value in hex>" and a line feed, for statuses and addresses.
void DebugConsoleLineHex(std::string_view prefix, UINT64 value);
