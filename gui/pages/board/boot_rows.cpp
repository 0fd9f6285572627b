/*
 * Builds, binds and frees the button rows of a draggable boot list. A caller empties the list with
 * FreeBootListRows, appends one NewBootRow per option, lets the page create the widgets and then
 * calls BindBootListIds, which does nothing before the list has its widget. The option number
 * travels in the node's Tag from the build to the binding.
 */
#include "gui/pages/board/boot_rows.h"

#include <algorithm>
#include <string>

#include "gui/pages/advanced_pages.h"
#include "gui/pages/dialogs/dialog_strings.h"
#include "gui/pages/page_builder.h"
#include "gui/widgets/containers/scroll_container.h"
#include "post/boot/boot_options.h"

void FreeBootListRows(GUI_NODE* list)
{
    // Takes the first child each time, so no sibling link is read from a row already freed.
    while (list != nullptr && list->FirstChild != nullptr) {
        GUI_NODE* row = list->FirstChild;
        if (row->Widget != nullptr) {
            DestroyNodeWidgets(row);
        }
        RemoveChildNode(list, row);
        ReleaseTemplateData(TemplateDataOf(row));
        // Data points into the record just released, so it is cleared before the tree is freed.
        row->Data = nullptr;
        FreeNodeTreeAndProperties(row);
    }
}

GUI_NODE* NewBootRow(UINT16 number, uint32_t nodeId, EFI_STRING_ID& text)
{
    const BOOT_OPTION* option = FindBootOption(number);
    auto* data = new (std::nothrow) TEMPLATE_NODE_DATA;
    auto* node = new (std::nothrow) GUI_NODE;
    if (data == nullptr || node == nullptr || option == nullptr) {
        delete data;
        delete node;
        return nullptr;
    }
    std::u16string name = option->Description;
    text = NewStringInAllLanguages(text, reinterpret_cast<const CHAR16*>(name.c_str()));
    data->Handler.TextId = text;
    data->Handler.Extra = reinterpret_cast<void*>(static_cast<uintptr_t>(number));
    data->Node.Class = NODE_CLASS_TEMPLATE_ROW;
    data->Node.RowKind = ROW_KIND_STATIC_TEXT;
    data->Node.Target = &data->Handler;
    node->Data = &data->Node;
    node->Type = NODE_BUTTON;
    node->Id = nodeId;
    node->Tag = number;
    node->UpdateLevel = UPDATE_RELOAD;
    return node;
}

void BindBootListIds(GUI_NODE* list, const std::vector<UINT16>& shown)
{
    if (list == nullptr || list->Widget == nullptr) {
        return;
    }
    auto* scroll = static_cast<CScrollContainer*>(list->Widget);
    // The value is a count byte, then each number low byte first: options 0x0003 and 0x0102 give
    // 02 03 00 02 01. The count stops at 255, what one byte holds.
    std::vector<uint8_t> value{static_cast<uint8_t>(std::min<size_t>(shown.size(), UINT8_MAX))};
    for (size_t i = 0; i < value[0]; ++i) {
        value.push_back(static_cast<uint8_t>(shown[i]));
        value.push_back(static_cast<uint8_t>(shown[i] >> 8));
    }
    scroll->SetItems(value);
    for (GUI_NODE* row = list->FirstChild; row != nullptr; row = row->NextSibling) {
        if (row->Widget != nullptr) {
            scroll->SetItemId(row->Widget->GetElement(), static_cast<uint16_t>(row->Tag));
        }
    }
    FillTemplateTexts(list);
}
