#include "gui/widgets/leaves/selectable_list_item.h"

#include <new>

CSelectableListItem* CSelectableListItem::Create(CElement* parent)
{
    const int32_t width = parent != nullptr ? parent->GetWidth() : 0;
    auto* item = new (std::nothrow) CSelectableListItem(parent, width);
    if (item == nullptr) {
        return nullptr;
    }
    item->m_reporter = new (std::nothrow) CReporter(item);
    if (item->GetElement() == nullptr || item->GetLabel() == nullptr || item->m_reporter == nullptr) {
        if (item->m_reporter != nullptr) {
            item->m_reporter->Release();
            item->m_reporter = nullptr;
        }
        item->Release();
        return nullptr;
    }
    item->SetListener(item->m_reporter, 0);
    // The item holds its reporter through the listener link.
    item->m_reporter->Release();
    return item;
}

CSelectableListItem::~CSelectableListItem()
{
    if (m_reporter != nullptr) {
        m_reporter->m_owner = nullptr;
    }
}

void CSelectableListItem::CReporter::Activate(uint32_t)
{
    if (m_owner != nullptr && m_owner->GetElement() != nullptr && m_owner->GetElement()->IsFocusable()) {
        m_owner->SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    }
}

bool CSelectableListItem::OnNavigate(uint32_t action)
{
    if (action == ACTION_TAB) {
        return false;
    }
    if (action == ACTION_ENTER) {
        Activate();
        return true;
    }
    return CListItem::OnNavigate(action);
}

void CSelectableListItem::OnFocus()
{
    m_highlighted = true;
    CTextItem::OnFocus();
}
