// The rows of the boot lists that the user drags into a new order (the dashboard's and the boot
// priority page's): one button per boot option, named by the option's description and carrying
// its number, so that the list reports option numbers whatever the rows' places.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// A row for the option, or NULL when there is no such option or no memory. Its name goes into
// `text`, which is set again when it names a string already: rebuilding a list adds no strings.
GUI_NODE* NewBootRow(UINT16 number, uint32_t nodeId, EFI_STRING_ID& text);
// Takes every row off the list and frees it with its widgets and records.
void FreeBootListRows(GUI_NODE* list);
// Once the list's widgets exist: each row carries its number, and the list reports those.
void BindBootListIds(GUI_NODE* list, const std::vector<UINT16>& shown);
