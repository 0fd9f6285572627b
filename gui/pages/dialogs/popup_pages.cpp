#include "gui/pages/dialogs/popup_pages.h"

#include <cstring>
#include <new>

#include "gui/pages/dialogs/confirm_dialog.h"

GUI_NODE* BuildPopupPage(std::span<LAYOUT_RECORD> records, std::span<const LAYOUT_RECORD> source,
                         std::span<const SPECIAL_TAG> kinds, uint32_t rootKind, const STYLE_PROPERTY* styles)
{
    if (records.size() != source.size()) {
        return nullptr;
    }
    std::memcpy(records.data(), source.data(), records.size_bytes());
    PAGE_TEMPLATE page;
    page.Records = records.data();
    page.RecordCount = static_cast<uint32_t>(records.size());
    page.SpecialTags = kinds;
    page.RootKind = rootKind;
    page.Styles = styles;
    page.RootHasHandler = true;
    return BuildPageFromLayout(page, false);
}

void ReleasePopupPage(GUI_NODE*& page)
{
    if (page != nullptr) {
        DestroyNodeWidgets(page);
        FreeNodeTree(page);
        page = nullptr;
    }
}

bool AppendEntryButtons(GUI_NODE* list, size_t count, NODE_HANDLER choose, uint32_t rowKind, uint32_t id,
                        const STYLE_PROPERTY* style)
{
    for (size_t entry = 0; entry < count; ++entry) {
        auto* data = new (std::nothrow) TEMPLATE_NODE_DATA;
        auto* node = new (std::nothrow) GUI_NODE;
        if (data == nullptr || node == nullptr) {
            delete data;
            delete node;
            return false;
        }
        data->Node.Class = NODE_CLASS_TEMPLATE_ROW;
        data->Node.RowKind = rowKind;
        data->Handler.Slot3 = choose;
        data->Handler.Extra = reinterpret_cast<void*>(entry);
        node->Data = &data->Node;
        node->Type = NODE_BUTTON;
        node->Id = id;
        node->HasHandler = true;
        node->UpdateLevel = UPDATE_RELOAD;
        BuildPropertyList(&node->Properties, style);
        AppendChildNode(list, node);
    }
    return true;
}
