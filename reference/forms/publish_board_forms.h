// The reference board's setup forms: the main formset, compiled from board.forms.yaml, with
// its English strings, published as one package list on the board driver's handle.
#pragma once

#include "uefi.h"

// Publishes the board's forms on driverHandle (which should carry a device path and the
// board's config access, so that config routing can reach its "Setup" store).
[[nodiscard]] EFI_STATUS PublishBoardForms(EFI_HANDLE driverHandle, EFI_HII_HANDLE* hiiHandle);
