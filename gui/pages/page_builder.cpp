#include "gui/pages/page_builder.h"

#include <memory>
#include <new>

#include "gui/framework/deferred_release.h"
#include "gui/widgets/leaves/text_item.h"

namespace {

constexpr uint32_t NO_PARENT = 0;

uint32_t RowKindOfTag(const PAGE_TEMPLATE& page, uint32_t tag, bool isRoot)
{
    if (isRoot) {
        return page.RootKind;
    }
    for (const SPECIAL_TAG& special : page.SpecialTags) {
        if (special.Tag == tag) {
            return special.RowKind;
        }
    }
    return ROW_KIND_NONE;
}

GUI_NODE* NewTemplateNode(const PAGE_TEMPLATE& page, const LAYOUT_RECORD& record, bool isRoot)
{
    uint32_t kind = RowKindOfTag(page, record.Tag, isRoot);
    // A text without a handler is static text; the hover buttons keep their kind.
    if (record.Data != 0 && record.Handler == 0 && kind != ROW_KIND_HOVER_BUTTON) {
        kind = ROW_KIND_STATIC_TEXT;
    }
    GUI_NODE* node = NewTemplateRow(record.NodeType, record.NodeId, kind);
    if (node == nullptr) {
        return nullptr;
    }
    TEMPLATE_NODE_DATA* data = TemplateDataOf(node);
    data->Handler.TextId = record.Data;
    data->Handler.Slot3 = reinterpret_cast<NODE_HANDLER>(record.Handler);
    // A list box reports its requests and choices through the second slot.
    if (kind == ROW_KIND_LIST_BOX) {
        data->Handler.Slot2 = data->Handler.Slot3;
    }
    node->HasHandler = record.Handler != 0;
    node->ValueKind = record.ValueKind;
    node->Tag = record.Tag;
    return node;
}

void FreeNodes(GUI_NODE** nodes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (nodes[i] != nullptr) {
            ReleaseTemplateData(TemplateDataOf(nodes[i]));
            nodes[i]->Data = nullptr;
            FreeNodeTreeAndProperties(nodes[i]);
        }
    }
}

GUI_NODE* FindBuiltTag(GUI_NODE** nodes, uint32_t count, uint32_t tag)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (nodes[i]->Tag == tag) {
            return nodes[i];
        }
    }
    return nullptr;
}

} // namespace

TEMPLATE_NODE_DATA* TemplateDataOf(GUI_NODE* node)
{
    if (node == nullptr || node->Data == nullptr || node->Data->Class != NODE_CLASS_TEMPLATE_ROW) {
        return nullptr;
    }
    return reinterpret_cast<TEMPLATE_NODE_DATA*>(node->Data);
}

GUI_NODE* BuildPageFromLayout(PAGE_TEMPLATE& page, bool removeRecord)
{
    if (page.Records == nullptr || page.RecordCount == 0) {
        return nullptr;
    }
    if (removeRecord && page.RemovableTag != 0) {
        (void)DeleteLayoutRecords(page.Records, &page.RecordCount, &page.RemovableTag, 1);
    }
    uint32_t count = 0;
    while (count < page.RecordCount && page.Records[count].Tag != 0) {
        ++count;
    }
    if (count == 0) {
        return nullptr;
    }
    std::unique_ptr<GUI_NODE*[]> nodes(new (std::nothrow) GUI_NODE*[count]());
    if (!nodes) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i] = NewTemplateNode(page, page.Records[i], i == 0);
        if (nodes[i] == nullptr) {
            FreeNodes(nodes.get(), count);
            return nullptr;
        }
    }
    GUI_NODE* root = nodes[0];
    if (page.Records[0].ParentTag != NO_PARENT) {
        FreeNodes(nodes.get(), count);
        return nullptr;
    }
    // Parents are found first and linked afterwards, so a failure leaves every node loose to free.
    std::unique_ptr<GUI_NODE*[]> parents(new (std::nothrow) GUI_NODE*[count]());
    if (!parents) {
        FreeNodes(nodes.get(), count);
        return nullptr;
    }
    for (uint32_t i = 1; i < count; ++i) {
        parents[i] = FindBuiltTag(nodes.get(), count, page.Records[i].ParentTag);
        if (parents[i] == nullptr || parents[i] == nodes[i]) {
            FreeNodes(nodes.get(), count);
            return nullptr;
        }
    }
    // Every node must lead up to the root, or a loop of parent tags would hang off nothing.
    for (uint32_t i = 1; i < count; ++i) {
        GUI_NODE* up = parents[i];
        uint32_t steps = 0;
        while (up != root && steps < count) {
            uint32_t index = 0;
            while (nodes[index] != up) {
                ++index;
            }
            up = parents[index];
            ++steps;
        }
        if (up != root) {
            FreeNodes(nodes.get(), count);
            return nullptr;
        }
    }
    for (uint32_t i = 1; i < count; ++i) {
        AppendChildNode(parents[i], nodes[i]);
    }
    if (page.RootHasHandler) {
        root->HasHandler = true;
    }
    if (page.Styles != nullptr) {
        ApplyStyleTable(root, page.Styles);
    }
    return root;
}

void FreeTemplatePage(GUI_NODE* root)
{
    if (root == nullptr) {
        return;
    }
    for (GUI_NODE* child = root->FirstChild; child != nullptr;) {
        GUI_NODE* next = child->NextSibling;
        RemoveChildNode(root, child);
        FreeTemplatePage(child);
        child = next;
    }
    // The value a refresh stored goes with its record.
    FreeNodeDataContents(root->Data);
    ReleaseTemplateData(TemplateDataOf(root));
    root->Data = nullptr;
    FreeNodeTreeAndProperties(root);
}

GUI_NODE* NewTemplateRow(uint32_t type, uint32_t id, uint32_t rowKind)
{
    auto* data = new (std::nothrow) TEMPLATE_NODE_DATA;
    auto* node = new (std::nothrow) GUI_NODE;
    if (data == nullptr || node == nullptr) {
        delete data;
        delete node;
        return nullptr;
    }
    data->Node.Class = NODE_CLASS_TEMPLATE_ROW;
    data->Node.RowKind = rowKind;
    data->Node.Target = &data->Handler;
    node->Data = &data->Node;
    node->Type = type;
    node->Id = id;
    node->UpdateLevel = UPDATE_RELOAD;
    return node;
}

GUI_NODE* AppendCommandRow(GUI_NODE* parent, const COMMAND_ROW& row)
{
    GUI_NODE* node = parent != nullptr ? NewTemplateRow(row.Type, row.Id, row.RowKind) : nullptr;
    if (node == nullptr) {
        return nullptr;
    }
    TEMPLATE_NODE_DATA* data = TemplateDataOf(node);
    data->Handler.Slot3 = row.Handler;
    data->Handler.Extra = row.Extra;
    node->EditKind = row.EditKind;
    node->ValueKind = row.ValueKind;
    node->HasHandler = row.Handler != nullptr;
    if (row.Style != nullptr) {
        BuildPropertyList(&node->Properties, row.Style);
    }
    AppendChildNode(parent, node);
    return node;
}

void ReleaseTemplateData(TEMPLATE_NODE_DATA* data)
{
    if (data != nullptr) {
        ReleaseAfterDispatch([](void* record) { delete static_cast<TEMPLATE_NODE_DATA*>(record); }, data);
    }
}

void ApplyNodeText(GUI_NODE* node, std::u16string_view text)
{
    if (node != nullptr && node->Widget != nullptr && node->Type == NODE_TEXT_ITEM) {
        static_cast<CTextItem*>(node->Widget)->SetText(text);
    }
}

GUI_NODE* FindNodeByTag(GUI_NODE* root, uint32_t tag)
{
    for (GUI_NODE* node = root; node != nullptr; node = node->NextSibling) {
        if (node->Tag == tag) {
            return node;
        }
        if (GUI_NODE* found = FindNodeByTag(node->FirstChild, tag)) {
            return found;
        }
    }
    return nullptr;
}
