#include "gui/framework/engine_pages/engine_rows.h"

#include <new>

#include "engine/forms/formset_loading.h"
#include "engine/library/pool.h"
#include "gui/framework/deferred_release.h"

ENGINE_NODE_DATA* EngineDataOf(GUI_NODE_DATA* data)
{
    if (data == nullptr || data->Class != NODE_CLASS_ENGINE_ROW) {
        return nullptr;
    }
    return reinterpret_cast<ENGINE_NODE_DATA*>(data);
}

TEMPLATE_NODE_DATA* TemplateRowOf(GUI_NODE_DATA* data)
{
    if (data == nullptr || data->Class != NODE_CLASS_TEMPLATE_ROW) {
        return nullptr;
    }
    return reinterpret_cast<TEMPLATE_NODE_DATA*>(data);
}

CONTROL_RECORD* ControlOf(GUI_NODE_DATA* data)
{
    ENGINE_NODE_DATA* engine = EngineDataOf(data);
    CFormTables* tables = GetFormTables();
    if (engine == nullptr || tables == nullptr || engine->ControlOffset == UINT32_MAX) {
        return nullptr;
    }
    CONTROL_RECORD* control = tables->Control(engine->ControlOffset);
    engine->Node.Target = control;
    return control;
}

ENGINE_NODE_DATA* NewEngineData(uint32_t rowKind, UINT32 controlOffset, UINT16 pageNumber, UINT16 formId)
{
    auto* data = new (std::nothrow) ENGINE_NODE_DATA;
    if (data == nullptr) {
        return nullptr;
    }
    data->Node.Class = NODE_CLASS_ENGINE_ROW;
    data->Node.RowKind = rowKind;
    data->ControlOffset = controlOffset;
    data->PageNumber = pageNumber;
    data->FormId = formId;
    return data;
}

void FreeNodeDataContents(GUI_NODE_DATA* data)
{
    if (data == nullptr) {
        return;
    }
    (void)FreePoolAndClear(&data->ValueBuffer);
    data->ValueLength = 0;
    delete static_cast<OPTION_VECTOR*>(data->OptionVector);
    data->OptionVector = nullptr;
}

namespace {

void FreeEngineTreeNow(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr;) {
        GUI_NODE* next = child->NextSibling;
        FreeEngineTreeNow(child);
        child = next;
    }
    FreeNodeDataContents(node->Data);
    if (ENGINE_NODE_DATA* engine = EngineDataOf(node->Data)) {
        delete engine;
    } else if (TEMPLATE_NODE_DATA* row = TemplateRowOf(node->Data)) {
        delete row;
    }
    node->Data = nullptr;
    node->FirstChild = nullptr;
    FreePropertyList(&node->Properties);
    delete node;
}

} // namespace

void FreeEngineTree(GUI_NODE* node)
{
    ReleaseAfterDispatch([](void* tree) { FreeEngineTreeNow(static_cast<GUI_NODE*>(tree)); }, node);
}
