// The template build shared by every fixed page: a static table of layout records becomes a tree of
// nodes, each with its data record and handler record, styled by the page's style table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gui/framework/engine_pages/engine_rows.h"
#include "gui/framework/page_tree/page_tree.h"
#include "uefi.h"

// Row kinds that the page handler dispatches on.
enum PAGE_ROW_KIND : uint32_t {
    ROW_KIND_NONE = 0,
    ROW_KIND_PAGE_LIST = 0x10010,
    ROW_KIND_TAB_STRIP = 0x1000F,
    ROW_KIND_STATIC_TEXT = 0x10013,
    ROW_KIND_ADVANCED_ROOT = 0x10014,
    ROW_KIND_ACTION = 0x10015,
    ROW_KIND_MONITOR = 0x10019,
    ROW_KIND_HOVER_BUTTON = 0x10028,
};

// A row kind given to the node of one tag.
struct SPECIAL_TAG {
    uint32_t Tag;
    uint32_t RowKind;
};

// Everything the builder needs for one page. The records end at the first of tag 0 or at their
// count; a removable tag is dropped from the table before the build when the board asks for it.
struct PAGE_TEMPLATE {
    LAYOUT_RECORD* Records = nullptr;
    uint32_t RecordCount = 0;
    std::span<const SPECIAL_TAG> SpecialTags;
    uint32_t RootKind = ROW_KIND_NONE;
    const STYLE_PROPERTY* Styles = nullptr;
    uint32_t RemovableTag = 0;
    bool RootHasHandler = false;
};

// The handler of a layout record, as the record stores it.
inline uint64_t HandlerWord(NODE_HANDLER handler)
{
    return reinterpret_cast<uint64_t>(handler);
}

// A loose template row: a node of the type and id with its data record, whose target is the
// record's handler record (TemplateDataOf reaches both). NULL, with nothing allocated, when memory
// runs out. The node goes with its tree; the record with ReleaseTemplateData.
GUI_NODE* NewTemplateRow(uint32_t type, uint32_t id, uint32_t rowKind);

// A row that a page adds to its built tree: a node of the type and id with a template data record
// whose third slot is the command, styled by its table.
struct COMMAND_ROW {
    uint32_t Type = 0;
    uint32_t Id = 0;
    uint32_t RowKind = ROW_KIND_NONE;
    const STYLE_PROPERTY* Style = nullptr;
    NODE_HANDLER Handler = nullptr;
    void* Extra = nullptr;
    uint32_t EditKind = 0;
    uint32_t ValueKind = 0;
};
// The new row as the parent's last child; NULL, with nothing allocated, when memory runs out.
GUI_NODE* AppendCommandRow(GUI_NODE* parent, const COMMAND_ROW& row);

// The built root, or NULL when memory runs out or a record names a parent that comes later or not
// at all (nothing is left allocated then). removeRecord drops the removable record first.
GUI_NODE* BuildPageFromLayout(PAGE_TEMPLATE& page, bool removeRecord);
// Frees a tree made by the builder: its nodes, their data records and properties.
void FreeTemplatePage(GUI_NODE* root);
TEMPLATE_NODE_DATA* TemplateDataOf(GUI_NODE* node);
// Frees a node's data record, after the event being dispatched when there is one: the handler that
// takes its page down may still be the record's own, and the blur that follows reads it.
void ReleaseTemplateData(TEMPLATE_NODE_DATA* data);
// Shows the text in the node's text item; a node of another type, or one without its widget, stays
// as it is.
void ApplyNodeText(GUI_NODE* node, std::u16string_view text);
// The first node of the tree, in tree order, whose tag is the layout record's tag; NULL for none.
GUI_NODE* FindNodeByTag(GUI_NODE* root, uint32_t tag);
