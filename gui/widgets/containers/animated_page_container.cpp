#include "gui/widgets/containers/animated_page_container.h"

#include <new>

CAnimatedPageContainer* CAnimatedPageContainer::Create(CElement* parent)
{
    auto* page = new (std::nothrow) CAnimatedPageContainer(parent);
    if (page != nullptr && page->GetElement() == nullptr) {
        page->Release();
        return nullptr;
    }
    return page;
}

CAnimatedPageContainer::~CAnimatedPageContainer()
{
    RemovePageTimer(m_secondTimer);
}

void CAnimatedPageContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CPageContainer::ApplyAttributes(list);
    if (const GUI_PROPERTY* ticks = FindProperty(list, ATTRIBUTE_PAGE_TICKS)) {
        RemovePageTimer(m_secondTimer);
        m_secondTimer = AddPageTimer(static_cast<uint8_t>(ticks->ReadUint32()));
    }
}

void CAnimatedPageContainer::OnNotify(uint32_t code)
{
    switch (code) {
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_UP:
        MoveFocus(false, true);
        break;
    case NOTIFY_NAV_RIGHT:
    case NOTIFY_NAV_DOWN:
    case NOTIFY_NAV_TAB:
        MoveFocus(true, true);
        break;
    case NOTIFY_FOCUS:
        RememberFocus(true);
        break;
    default:
        break;
    }
}
