// What the variable caches need from the layers that own boot options and routed varstores.
#pragma once

#include "uefi.h"

// The varstore of another driver, through HII config routing, from offset 0.
void* ReadRoutedVariable(UINT32 index, UINTN offset, UINTN* size);
EFI_STATUS WriteRoutedVariable(UINT32 index, UINTN offset, UINTN size, const void* data);

// The stored forms of the edited boot orders and legacy order; EFI_UNSUPPORTED leaves the
// value as the control gave it. An order edit of one slot (at offset) becomes the whole new
// order: offset 0 and the order's size on return.
EFI_STATUS ReorderBootOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated);
EFI_STATUS ReorderDriverOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated);
// A slot's edit in the current legacy group (offset into LegacyDevOrder) becomes the whole
// new value in the same way.
EFI_STATUS TranslateLegacyDevOrderValue(UINTN* offset, UINTN* size, const void* value, void** translated);

// In a BootOrder (or DriverOrder) value, replaces every number of an existing option that is
// neither active nor hidden by the disabled marker; nothing while no option list exists.
void MarkDisabledBootOrderEntries(UINT16* order, UINTN count);
void MarkDisabledDriverOrderEntries(UINT16* order, UINTN count);
// The marker that stands for a disabled legacy entry.
UINT16 DisabledBootMarker();
