/*
 * Passes Left and Right to the tab strip and tells the handler which setting holds the focus. Both
 * start in OnNotify, which ignores the root page and a page without a parent. On focus it calls
 * RememberFocus, then follows the chain of focused children down to the deepest one and sends that
 * widget's data.
 */
#include "gui/widgets/containers/setup_page_container.h"

#include <new>

CVexaSetupPageContainer* CVexaSetupPageContainer::Create(CElement* parent)
{
    auto* page = new (std::nothrow) CVexaSetupPageContainer(parent);
    if (page != nullptr && page->GetElement() == nullptr) {
        page->Release();
        return nullptr;
    }
    return page;
}

// Looks at direct children only and takes the first horizontal list; null leaves Left and Right
// without effect.
CElement* CVexaSetupPageContainer::FindTabStrip() const
{
    for (CElement* c = GetElement()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->GetDelegate() != nullptr && c->GetDelegate()->IsKindOf(&HORIZONTAL_LIST_CONTAINER_CLASS)) {
            return c;
        }
    }
    return nullptr;
}

void CVexaSetupPageContainer::OnNotify(uint32_t code)
{
    CElement* page = GetElement();
    if (page == nullptr || IsRootPageElement(page) || page->GetParent() == nullptr) {
        return;
    }
    CElementRef hold(page);
    switch (code) {
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_RIGHT:
        if (CElement* strip = FindTabStrip()) {
            strip->Navigate(code == NOTIFY_NAV_LEFT ? ACTION_LEFT : ACTION_RIGHT);
        }
        break;
    case NOTIFY_NAV_TAB:
        page->PostNotification(code);
        break;
    case NOTIFY_FOCUS:
        RememberFocus(true);
        ReportFocusedSetting();
        break;
    default:
        break;
    }
}

void CVexaSetupPageContainer::ReportFocusedSetting()
{
    CElement* content = GetElement()->GetFocusedChild();
    // Only focus inside a page container is reported, so a focused child of another kind ends it
    // here.
    if (content == nullptr || content->GetDelegate() == nullptr ||
        !content->GetDelegate()->IsKindOf(&PAGE_CONTAINER_CLASS)) {
        return;
    }
    CElement* deepest = content;
    // With content, row and edit field in the chain, this ends at the edit field.
    while (deepest->GetFocusedChild() != nullptr) {
        deepest = deepest->GetFocusedChild();
    }
    // The focus only ever rests on container widgets, which carry the node data.
    if (deepest == content || !deepest->IsFocusable()) {
        return;
    }
    auto* setting = static_cast<CContainer*>(deepest->GetDelegate());
    if (setting == nullptr) {
        return;
    }
    SendEvent(GUI_EVENT_CONTENT_FOCUS, setting->GetData());
}
