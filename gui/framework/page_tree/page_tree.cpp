#include "gui/framework/page_tree/page_tree.h"

#include <cstring>
#include <new>

#include "gui/framework/animation.h"
#include "gui/framework/compositor.h"
#include "gui/framework/deferred_release.h"
#include "gui/framework/event_context.h"
#include "gui/framework/screen_scale.h"
#include "gui/framework/widget.h"

namespace {

enum class MEASURE : uint8_t {
    NONE,
    HORIZONTAL,
    VERTICAL,
};

struct ATTRIBUTE_CLASS {
    uint32_t First;
    uint32_t Last;
    uint16_t Size;
    MEASURE Measure;
    bool Signed;
};

constexpr uint16_t BYTES_1 = 1;
constexpr uint16_t BYTES_2 = 2;
constexpr uint16_t BYTES_4 = 4;
constexpr uint16_t BYTES_8 = 8;
constexpr uint16_t BYTES_16 = 16;

// The stored size of every kept attribute, and which of them are measures of the design screen.
constexpr ATTRIBUTE_CLASS ATTRIBUTE_CLASSES[] = {
    {301, 301, BYTES_4, MEASURE::HORIZONTAL, true},  {322, 322, BYTES_4, MEASURE::HORIZONTAL, true},
    {333, 334, BYTES_4, MEASURE::HORIZONTAL, true},  {302, 302, BYTES_4, MEASURE::VERTICAL, true},
    {323, 323, BYTES_4, MEASURE::VERTICAL, true},    {303, 303, BYTES_4, MEASURE::HORIZONTAL, false},
    {350, 351, BYTES_4, MEASURE::HORIZONTAL, false}, {362, 365, BYTES_4, MEASURE::HORIZONTAL, false},
    {402, 404, BYTES_4, MEASURE::HORIZONTAL, false}, {513, 513, BYTES_4, MEASURE::HORIZONTAL, false},
    {527, 527, BYTES_4, MEASURE::HORIZONTAL, false}, {537, 537, BYTES_4, MEASURE::HORIZONTAL, false},
    {304, 304, BYTES_4, MEASURE::VERTICAL, false},   {310, 310, BYTES_4, MEASURE::VERTICAL, false},
    {512, 512, BYTES_4, MEASURE::VERTICAL, false},   {528, 528, BYTES_4, MEASURE::VERTICAL, false},
    {538, 538, BYTES_4, MEASURE::VERTICAL, false},   {305, 306, BYTES_4, MEASURE::NONE, false},
    {314, 317, BYTES_4, MEASURE::NONE, false},       {336, 347, BYTES_4, MEASURE::NONE, false},
    {389, 389, BYTES_4, MEASURE::NONE, false},       {396, 397, BYTES_4, MEASURE::NONE, false},
    {407, 407, BYTES_4, MEASURE::NONE, false},       {517, 518, BYTES_4, MEASURE::NONE, false},
    {1000, 1024, BYTES_4, MEASURE::NONE, false},     {309, 309, BYTES_16, MEASURE::NONE, false},
    {313, 313, BYTES_16, MEASURE::NONE, false},      {324, 324, BYTES_16, MEASURE::NONE, false},
    {326, 327, BYTES_16, MEASURE::NONE, false},      {367, 368, BYTES_16, MEASURE::NONE, false},
    {370, 371, BYTES_16, MEASURE::NONE, false},      {377, 381, BYTES_16, MEASURE::NONE, false},
    {501, 510, BYTES_16, MEASURE::NONE, false},      {514, 516, BYTES_16, MEASURE::NONE, false},
    {519, 526, BYTES_16, MEASURE::NONE, false},      {529, 536, BYTES_16, MEASURE::NONE, false},
    {539, 548, BYTES_16, MEASURE::NONE, false},      {559, 561, BYTES_16, MEASURE::NONE, false},
    {565, 571, BYTES_16, MEASURE::NONE, false},      {573, 581, BYTES_16, MEASURE::NONE, false},
    {312, 312, BYTES_1, MEASURE::NONE, false},       {328, 332, BYTES_1, MEASURE::NONE, false},
    {335, 335, BYTES_1, MEASURE::NONE, false},       {348, 349, BYTES_1, MEASURE::NONE, false},
    {352, 355, BYTES_1, MEASURE::NONE, false},       {366, 366, BYTES_1, MEASURE::NONE, false},
    {388, 388, BYTES_1, MEASURE::NONE, false},       {390, 395, BYTES_1, MEASURE::NONE, false},
    {398, 401, BYTES_1, MEASURE::NONE, false},       {405, 406, BYTES_1, MEASURE::NONE, false},
    {408, 409, BYTES_1, MEASURE::NONE, false},       {356, 361, BYTES_8, MEASURE::NONE, false},
    {387, 387, BYTES_8, MEASURE::NONE, false},       {372, 373, BYTES_2, MEASURE::NONE, false},
    {375, 376, BYTES_2, MEASURE::NONE, false},       {382, 386, BYTES_2, MEASURE::NONE, false},
    {549, 558, BYTES_2, MEASURE::NONE, false},       {562, 564, BYTES_2, MEASURE::NONE, false},
    {582, 597, BYTES_2, MEASURE::NONE, false},       {599, 605, BYTES_2, MEASURE::NONE, false},
};

const ATTRIBUTE_CLASS* FindAttributeClass(uint32_t id)
{
    for (const ATTRIBUTE_CLASS& c : ATTRIBUTE_CLASSES) {
        if (id >= c.First && id <= c.Last) {
            return &c;
        }
    }
    return nullptr;
}

constexpr int32_t PAGE_TIMER_TICKS = 10;

struct PAGE_STATE {
    CElement* PageLayer = nullptr;
    GUI_NODE* LastShown = nullptr;
    const GUI_NODE_DATA* LastShownData = nullptr;
    bool PageChanged = false;
    uint32_t PageTimer = CTimerManager::NO_TIMER;
};

PAGE_STATE gPageState;
PAGE_TREE_SERVICES gServices;
constexpr size_t MAX_NODE_TYPE_SLOTS = 64;
struct FACTORY_ENTRY {
    uint32_t Type = 0;
    WIDGET_CONSTRUCTOR Constructor = nullptr;
};
FACTORY_ENTRY gFactory[MAX_NODE_TYPE_SLOTS];

CElement* ElementOf(const GUI_NODE* node)
{
    if (node->Type == NODE_ELEMENT) {
        return node->Element;
    }
    return node->Widget != nullptr ? node->Widget->GetElement() : nullptr;
}

CElement* ParentContentOf(const GUI_NODE* node)
{
    const GUI_NODE* parent = node->Parent;
    if (parent == nullptr) {
        return gPageState.PageLayer;
    }
    if (parent->Type == NODE_ELEMENT) {
        return parent->Element;
    }
    return parent->Widget != nullptr ? parent->Widget->GetChildContentElement() : nullptr;
}

// During a dispatch, the widgets of a tree that is taken down stay until the dispatch returns: the
// handler that did it, or the blur that follows, may still be running on one of them.
void KeepWidgetsThroughDispatch(GUI_NODE* node)
{
    if (!InEventDispatch()) {
        return;
    }
    if (CWidget* widget = node->Widget) {
        widget->AddRef();
        ReleaseAfterDispatch([](void* kept) { static_cast<CWidget*>(kept)->Release(); }, widget);
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        KeepWidgetsThroughDispatch(child);
    }
}

void ForgetWidgets(GUI_NODE* node)
{
    node->Widget = nullptr;
    node->Element = nullptr;
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        ForgetWidgets(child);
    }
}

void BindNode(GUI_NODE* node)
{
    CContainer* widget = node->Widget;
    if (widget == nullptr) {
        return;
    }
    widget->SetData(node->Data);
    if (node->Properties != nullptr) {
        widget->ApplyAttributes(node->Properties);
    }
    const bool engineTextRow =
        node->Data != nullptr && node->Data->Class == NODE_CLASS_ENGINE_ROW && node->Type == NODE_TEXT_ITEM;
    if ((node->HasHandler || engineTextRow) && gServices.CommandHandler != nullptr) {
        widget->SetCommandHandler(gServices.CommandHandler, node->Data);
    }
}

// The page timer gives the shown page's element a tick every second.
void MovePageTimer(CElement* pageElement)
{
    CTimerManager& timers = GetTimerManager();
    if (gPageState.PageTimer != CTimerManager::NO_TIMER) {
        timers.RemoveTimer(gPageState.PageTimer);
    }
    gPageState.PageTimer = timers.AddElementTimer(pageElement, PAGE_TIMER_TICKS, 0);
}

} // namespace

uint32_t GUI_PROPERTY::ReadUint32() const
{
    uint32_t value = 0;
    std::memcpy(&value, Value, Size < sizeof(value) ? Size : sizeof(value));
    return value;
}

uint16_t GUI_PROPERTY::ReadUint16() const
{
    uint16_t value = 0;
    std::memcpy(&value, Value, Size < sizeof(value) ? Size : sizeof(value));
    return value;
}

void AppendChildNode(GUI_NODE* parent, GUI_NODE* child)
{
    child->Parent = parent;
    child->NextSibling = nullptr;
    if (parent->FirstChild == nullptr) {
        parent->FirstChild = child;
        child->PreviousSibling = nullptr;
        return;
    }
    GUI_NODE* last = parent->FirstChild;
    while (last->NextSibling != nullptr) {
        last = last->NextSibling;
    }
    child->PreviousSibling = last;
    last->NextSibling = child;
}

void InsertChildNodeBefore(GUI_NODE* parent, GUI_NODE* child, GUI_NODE* sibling)
{
    if (sibling == nullptr || sibling->Parent != parent) {
        AppendChildNode(parent, child);
        return;
    }
    child->Parent = parent;
    child->NextSibling = sibling;
    child->PreviousSibling = sibling->PreviousSibling;
    if (sibling->PreviousSibling != nullptr) {
        sibling->PreviousSibling->NextSibling = child;
    } else {
        parent->FirstChild = child;
    }
    sibling->PreviousSibling = child;
}

void RemoveChildNode(GUI_NODE* parent, GUI_NODE* child)
{
    GUI_NODE* node = parent->FirstChild;
    while (node != nullptr && node != child) {
        node = node->NextSibling;
    }
    if (node == nullptr) {
        return;
    }
    if (child->PreviousSibling != nullptr) {
        child->PreviousSibling->NextSibling = child->NextSibling;
    }
    if (child->NextSibling != nullptr) {
        child->NextSibling->PreviousSibling = child->PreviousSibling;
    }
    if (parent->FirstChild == child) {
        parent->FirstChild = child->NextSibling;
    }
    child->Parent = nullptr;
    child->NextSibling = nullptr;
    child->PreviousSibling = nullptr;
}

GUI_NODE* FindNodeById(GUI_NODE* root, uint32_t id)
{
    for (GUI_NODE* child = root->FirstChild; child != nullptr; child = child->NextSibling) {
        if (child->Id == id) {
            return child;
        }
        if (GUI_NODE* found = FindNodeById(child, id)) {
            return found;
        }
    }
    return nullptr;
}

GUI_NODE* FindNodeByData(const GUI_NODE_DATA* data, GUI_NODE* root)
{
    if (root == nullptr) {
        return nullptr;
    }
    if (root->Data == data) {
        return root;
    }
    for (GUI_NODE* child = root->FirstChild; child != nullptr; child = child->NextSibling) {
        if (GUI_NODE* found = FindNodeByData(data, child)) {
            return found;
        }
    }
    return nullptr;
}

EFI_STATUS DeleteLayoutRecords(LAYOUT_RECORD* records, uint32_t* count, const uint32_t* tags, uint32_t tagCount)
{
    if (records == nullptr || count == nullptr || *count == 0) {
        return EFI_UNSUPPORTED;
    }
    for (uint32_t t = 0; t < tagCount; ++t) {
        for (uint32_t i = 0; i + 1 < *count && records[i].Tag != 0; ++i) {
            if (records[i].Tag != tags[t]) {
                continue;
            }
            uint32_t j = i;
            while (j + 1 < *count && records[j].Tag != 0) {
                records[j] = records[j + 1];
                ++j;
            }
            records[j] = {};
        }
    }
    uint32_t used = 0;
    while (used < *count && records[used].Tag != 0) {
        ++used;
    }
    *count = used + 1;
    return EFI_SUCCESS;
}

namespace {

void FreeNodeTreeNow(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr;) {
        GUI_NODE* next = child->NextSibling;
        FreeNodeTreeNow(child);
        child = next;
    }
    if (node->Data != nullptr && node->Data->RowKind == ROW_KIND_OWNED_BY_NODE) {
        delete node->Data;
    }
    FreePropertyList(&node->Properties);
    delete node;
}

} // namespace

void FreeNodeTreeAndProperties(GUI_NODE* node)
{
    ReleaseAfterDispatch([](void* tree) { FreeNodeTreeNow(static_cast<GUI_NODE*>(tree)); }, node);
}

uint16_t AttributeSize(uint32_t id)
{
    const ATTRIBUTE_CLASS* c = FindAttributeClass(id);
    return c != nullptr ? c->Size : 0;
}

bool AddProperty(GUI_PROPERTY** list, uint32_t id, uint16_t size, const void* value)
{
    if (size > PROPERTY_VALUE_MAX) {
        return false;
    }
    auto* property = new (std::nothrow) GUI_PROPERTY;
    if (property == nullptr) {
        return false;
    }
    property->Id = id;
    property->Size = size;
    std::memcpy(property->Value, value, size);
    GUI_PROPERTY** end = list;
    while (*end != nullptr) {
        end = &(*end)->Next;
    }
    *end = property;
    return true;
}

void FreePropertyList(GUI_PROPERTY** list)
{
    GUI_PROPERTY* property = *list;
    *list = nullptr;
    while (property != nullptr) {
        GUI_PROPERTY* next = property->Next;
        delete property;
        property = next;
    }
}

void BuildPropertyList(GUI_PROPERTY** list, const STYLE_PROPERTY* first)
{
    FreePropertyList(list);
    for (const STYLE_PROPERTY* entry = first; entry->AttributeId != 0; ++entry) {
        const ATTRIBUTE_CLASS* c = FindAttributeClass(entry->AttributeId);
        if (c == nullptr) {
            continue;
        }
        uint8_t value[PROPERTY_VALUE_MAX] = {};
        std::memcpy(value, entry->Value, c->Size);
        if (c->Measure != MEASURE::NONE) {
            const float scale = c->Measure == MEASURE::HORIZONTAL ? gScaleX : gScaleY;
            uint32_t raw = 0;
            std::memcpy(&raw, entry->Value, sizeof(raw));
            const uint32_t scaled =
                c->Signed
                    ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(raw)) * scale))
                    : static_cast<uint32_t>(static_cast<float>(raw) * scale);
            std::memcpy(value, &scaled, sizeof(scaled));
        }
        (void)AddProperty(list, entry->AttributeId, c->Size, value);
    }
}

void ApplyStyleTable(GUI_NODE* node, const STYLE_PROPERTY* table)
{
    if (node == nullptr || table == nullptr) {
        return;
    }
    node->UpdateLevel = UPDATE_RELOAD;
    for (const STYLE_PROPERTY* entry = table; entry->NodeId != 0; ++entry) {
        if (entry->NodeId == node->Id) {
            BuildPropertyList(&node->Properties, entry);
            break;
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        ApplyStyleTable(child, table);
    }
}

void RegisterNodeWidget(uint32_t nodeType, WIDGET_CONSTRUCTOR constructor)
{
    for (FACTORY_ENTRY& entry : gFactory) {
        if (entry.Type == nodeType || entry.Type == 0) {
            entry = {nodeType, constructor};
            return;
        }
    }
}

void SetPageTreeServices(const PAGE_TREE_SERVICES& services)
{
    gServices = services;
}

void SetPageLayer(CElement* pageLayer)
{
    gPageState.PageLayer = pageLayer;
}

CContainer* CreateWidgetForNode(GUI_NODE* node, CElement* parentContent)
{
    for (const FACTORY_ENTRY& entry : gFactory) {
        if (entry.Type == node->Type && entry.Constructor != nullptr) {
            return entry.Constructor(parentContent);
        }
    }
    return nullptr;
}

void CreateNodeWidgets(GUI_NODE* node)
{
    CElement* parentContent = ParentContentOf(node);
    if (node->Type == NODE_ELEMENT) {
        if (node->Element == nullptr && parentContent != nullptr) {
            node->Element = CElement::Create(parentContent);
            if (node->Element != nullptr) {
                node->Element->SetWidth(GetCompositor().GetScreenRectangle().Right > 0
                                            ? static_cast<int32_t>(GetCompositor().GetScreenRectangle().Width())
                                            : 0);
                node->Element->SetHeight(static_cast<int32_t>(GetCompositor().GetScreenRectangle().Height()));
            }
        }
    } else if (node->Widget == nullptr && parentContent != nullptr) {
        node->Widget = CreateWidgetForNode(node, parentContent);
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        CreateNodeWidgets(child);
    }
}

void BindNodeTree(GUI_NODE* node, int pass)
{
    if (node->Type != NODE_ELEMENT) {
        if (pass == 1) {
            BindNode(node);
        } else if (gServices.ReloadNode != nullptr) {
            gServices.ReloadNode(node);
        }
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        BindNodeTree(child, pass);
    }
}

void UpdateNodeTree(GUI_NODE* node)
{
    const uint8_t level = node->UpdateLevel;
    node->UpdateLevel = UPDATE_NONE;
    switch (level) {
    case UPDATE_NONE:
        if (gPageState.PageChanged && node->Widget != nullptr) {
            node->Widget->RegisterFocus();
        }
        break;
    case UPDATE_STATE:
        if (gServices.RefreshNodeState != nullptr) {
            gServices.RefreshNodeState(node);
        }
        break;
    case UPDATE_ITEMS:
        if (gServices.ReloadNodeValue != nullptr) {
            gServices.ReloadNodeValue(node);
        }
        if (gServices.RefreshNodeState != nullptr) {
            gServices.RefreshNodeState(node);
        }
        break;
    case UPDATE_RELOAD:
        if (gServices.ReloadNode != nullptr) {
            gServices.ReloadNode(node);
        }
        break;
    case UPDATE_REBUILD:
        if (!gPageState.PageChanged) {
            ResetFocus(GetEventContext());
        }
        ClearPointerTarget(GetEventContext());
        DestroyNodeWidgets(node);
        CreateNodeWidgets(node);
        BindNodeTree(node, 1);
        BindNodeTree(node, 2);
        return;
    default:
        break;
    }
    for (GUI_NODE* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
        UpdateNodeTree(child);
    }
}

void DestroyNodeWidgets(GUI_NODE* node)
{
    if (node == nullptr) {
        return;
    }
    // The element leaves its parent and every list that knew it; a handler running on it keeps it
    // until the handler returns, and the widgets stay until the dispatch returns.
    KeepWidgetsThroughDispatch(node);
    if (CElement* element = ElementOf(node)) {
        element->RemoveFromParent();
    }
    if (gPageState.LastShown != nullptr) {
        for (const GUI_NODE* n = gPageState.LastShown; n != nullptr; n = n->Parent) {
            if (n == node) {
                gPageState.LastShown = nullptr;
                gPageState.LastShownData = nullptr;
                break;
            }
        }
    }
    ForgetWidgets(node);
}

void ShowPage(GUI_NODE* page, const GUI_NODE_DATA* focus)
{
    if (page == nullptr) {
        return;
    }
    CCompositor& compositor = GetCompositor();
    if (CElement* tooltip = compositor.GetTooltipElement()) {
        tooltip->SendToBack();
        tooltip->SetNeedsLayout();
    }
    gPageState.PageChanged = false;
    // A page is found by its own widget, which is only on the page layer while the page exists.
    CElement* pageElement = ElementOf(page);
    const bool exists = pageElement != nullptr && pageElement->GetParent() == gPageState.PageLayer;
    if (!exists) {
        CreateNodeWidgets(page);
        BindNodeTree(page, 1);
        pageElement = ElementOf(page);
        gPageState.PageChanged = true;
    } else {
        pageElement->BringToFront();
        gPageState.PageChanged = page != gPageState.LastShown || page->Data != gPageState.LastShownData;
    }
    GUI_EVENT_CONTEXT& context = GetEventContext();
    if (gPageState.PageChanged) {
        ResetPointerReceivers(context);
        ResetFocus(context);
    }
    UpdateNodeTree(page);
    if (pageElement != nullptr && page != gPageState.LastShown) {
        MovePageTimer(pageElement);
    }
    if (focus != nullptr) {
        if (GUI_NODE* target = FindNodeByData(focus, page)) {
            if (CElement* element = ElementOf(target)) {
                SetFocus(context, element);
            }
        }
    }
    // The focus manager focuses the first focusable element when nothing valid has the focus.
    EnsureFocus(context);
    if (exists && gPageState.PageChanged && pageElement != nullptr) {
        pageElement->Invalidate();
    }
    gPageState.LastShown = page;
    gPageState.LastShownData = page->Data;
    gPageState.PageChanged = false;
    if (pageElement != nullptr) {
        compositor.SetCurrentPageElement(pageElement);
    }
}

GUI_NODE* GetLastShownPage()
{
    return gPageState.LastShown;
}

void ResetShownPage()
{
    if (gPageState.PageTimer != CTimerManager::NO_TIMER) {
        GetTimerManager().RemoveTimer(gPageState.PageTimer);
    }
    gPageState = {};
}
