#include "gui/widgets/leaves/list_item.h"

#include <new>

CListItem* CListItem::Create(CElement* parent, int32_t width)
{
    auto* item = new (std::nothrow) CListItem(parent, width);
    if (item != nullptr && (item->GetElement() == nullptr || item->GetLabel() == nullptr)) {
        item->Release();
        return nullptr;
    }
    return item;
}

CListItem::CListItem(CElement* parent, int32_t width) : CTextItem(parent)
{
    CElement* element = GetElement();
    if (element == nullptr || m_label == nullptr) {
        return;
    }
    element->SetX(0);
    element->SetY(0);
    element->SetWidth(width);
    element->SetHeight(0);
    GetInnerElement()->SetHorizontalMargin(0);
    GetInnerElement()->SetVerticalMargin(0);
    m_label->SetWordWrap(false);
    m_label->SetInsets(RIGHT_RESERVE, 0);
    m_label->GetElement()->SetTextColour(ROW_TEXT_COLOUR);
    element->SetAcceptsPointer(true);
    element->SetFocusable(true);
}

CListItem::~CListItem()
{
    if (m_listener != nullptr) {
        m_listener->Release();
    }
}

void CListItem::ApplyAttributes(const GUI_PROPERTY* list)
{
    CTextItem::ApplyAttributes(list);
    CElement* label = m_label->GetElement();
    label->SetAutoSizeHeightOnly(true);
    if (CElement* parent = GetElement()->GetParent()) {
        label->SetWidth(parent->GetWidth());
    }
}

void CListItem::SetListener(IListItemListener* listener, uint32_t index)
{
    if (listener != nullptr) {
        listener->AddRef();
    }
    if (m_listener != nullptr) {
        m_listener->Release();
    }
    m_listener = listener;
    m_index = index;
}

void CListItem::Activate()
{
    if (m_listener != nullptr) {
        CRef<CWidget> hold(this);
        IListItemListener* listener = m_listener;
        listener->AddRef();
        listener->Activate(m_index);
        listener->Release();
    }
}

void CListItem::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    Activate();
}

void CListItem::OnFocus()
{
    m_highlighted = true;
    ApplyItemColours();
}

void CListItem::OnBlur()
{
    m_highlighted = false;
    CTextItem::OnBlur();
}
