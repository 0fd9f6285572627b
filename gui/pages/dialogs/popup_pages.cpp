#include "gui/pages/dialogs/popup_pages.h"

#include <cstring>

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
        const COMMAND_ROW button = {.Type = NODE_BUTTON,
                                    .Id = id,
                                    .RowKind = rowKind,
                                    .Style = style,
                                    .Handler = choose,
                                    .Extra = reinterpret_cast<void*>(entry)};
        if (AppendCommandRow(list, button) == nullptr) {
            return false;
        }
    }
    return true;
}
