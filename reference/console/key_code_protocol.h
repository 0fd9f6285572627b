// The vendor key-code protocol, installed on the console-input handle. It owns no queue: each
// read takes the next key from the console's own extended input, so a key reaches exactly one
// reader, whether that reader asks the console or this protocol.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_text_input_ex.h"

// Installs the protocol on the system table's console-input handle. Returns success at once
// when it is already there; EFI_NOT_READY while the console input does not exist yet.
[[nodiscard]] EFI_STATUS InstallKeyCodeProtocol();

// Queues a key typed on the on-screen keyboard for the next read; false when the queue is full.
bool QueueTypedKey(const EFI_KEY_DATA& key);
