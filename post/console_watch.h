// Console arrival: the notifications that find the graphics output, console control, text
// input and output and the vendor pointer, and build the POST screen once they are present.
#pragma once

#include "uefi.h"

// Frees and re-allocates the live and shadow text screen buffers; EFI_OUT_OF_RESOURCES when
// either allocation fails.
EFI_STATUS AllocScreenBuffers();

// Registers one notification (TPL_CALLBACK) per console protocol and one more for graphics
// output, and signals each once. Returns the status of the last registration.
EFI_STATUS WatchConsoles();

// Closes every event that WatchConsoles made; for a start-up that fails after it ran.
void UnwatchConsoles();
