/*
 * Routes keyboard navigation through a page's children and runs the page's timer and its slide or
 * fade. A notification is first filtered by the navigation mode, which may post it on or drop it,
 * and what is left goes to one of two handlers that move or remember the focus. Navigation actions
 * take a separate path: they look for a focus target first and fall back to the page's command
 * handler. The animation reports back through a listener member, and a global idle flag is down
 * from its start to its end.
 */
#include "gui/widgets/containers/page_container.h"

#include <new>

#include "gui/framework/clock.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"

bool IsRootPageElement(const CElement* element)
{
    // The parent is tested for null first, so that an element without a parent does not match
    // while there is no screen element either.
    return element != nullptr && element->GetParent() != nullptr &&
           element->GetParent() == GetCompositor().GetScreenElement();
}

CPageContainer* CPageContainer::Create(CElement* parent)
{
    auto* page = new (std::nothrow) CPageContainer(parent);
    if (page != nullptr && page->GetElement() == nullptr) {
        page->Release();
        return nullptr;
    }
    return page;
}

CPageContainer::CPageContainer(CElement* parent) : CNodeWidget(parent)
{
    SetClassInfo(&PAGE_CONTAINER_CLASS);
    m_pageAnimator.SetDuration(PAGE_ANIMATION_MS);
    m_pageAnimator.SetEasing(EaseCubic);
    m_pageAnimator.SetListener(&m_slide, 0);
}

// The timer and the animator hold pointers to members of this object, so both are cut off before
// the members go.
CPageContainer::~CPageContainer()
{
    m_pageAnimator.Stop();
    m_pageAnimator.Detach();
    RemovePageTimer(m_timer);
}

void CPageContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        switch (p->Id) {
        case ATTRIBUTE_NAVIGATION_MODE:
            // Just the low byte of the attribute counts: 258 selects mode 2, PAGE_ROW. The tick
            // count below is narrowed alike, so 256 ticks become 0, which means no timer.
            m_mode = static_cast<uint8_t>(p->ReadUint32());
            break;
        case ATTRIBUTE_PAGE_TICKS:
            // A style applied again replaces the timer instead of adding one.
            RemovePageTimer(m_timer);
            m_timer = AddPageTimer(static_cast<uint8_t>(p->ReadUint32()));
            break;
        case ATTRIBUTE_CLIP:
            GetElement()->SetClip(true);
            if (GetInnerElement() != nullptr) {
                GetInnerElement()->SetClip(true);
            }
            break;
        default:
            break;
        }
    }
}

uint32_t CPageContainer::AddPageTimer(uint8_t ticks)
{
    if (ticks == 0) {
        return 0;
    }
    return GetTimerManager().AddCallbackTimer(&m_tick, ticks);
}

void CPageContainer::RemovePageTimer(uint32_t& handle)
{
    // Both values that stand for no timer are skipped, and the handle is zeroed through the
    // reference, so a second call does nothing.
    if (handle != 0 && handle != CTimerManager::NO_TIMER) {
        GetTimerManager().RemoveTimer(handle);
    }
    handle = 0;
}

void CPageContainer::SendTick()
{
    SendEvent(GUI_EVENT_TICK, nullptr);
}

void CPageContainer::OnTimer(uint64_t)
{
    SendTick();
}

bool CPageContainer::OnNavigate(uint32_t action)
{
    GUI_EVENT_CONTEXT& context = GetEventContext();
    CElement* target = nullptr;
    switch (action) {
    case ACTION_LEFT:
    case ACTION_UP:
        target = FindFocusTarget(FOCUS_BACKWARD);
        // Nothing further back means the search wraps round to the other end; the forward case
        // below mirrors this.
        if (target == nullptr) {
            target = FindFocusTarget(FOCUS_NEWEST);
        }
        break;
    case ACTION_RIGHT:
    case ACTION_DOWN:
    case ACTION_TAB:
        target = FindFocusTarget(FOCUS_FORWARD);
        if (target == nullptr) {
            target = FindFocusTarget(FOCUS_OLDEST);
        }
        break;
    case ACTION_HOME:
        FocusFirst(context);
        return true;
    case ACTION_END:
        target = FindFocusTarget(FOCUS_NEWEST_ENABLED);
        if (target != nullptr) {
            // Holds the page element across SetFocus, since the loop below still compares against
            // it.
            CElementRef page(GetElement());
            SetFocus(context, target);
            // A list between the target and this page scrolls to its end; the page itself is the one
            // handling the key, so the offer stops below it.
            for (CElement* a = target->GetParent(); a != nullptr && a != page.Get(); a = a->GetParent()) {
                if (a->GetDelegate() != nullptr && a->Navigate(ACTION_END)) {
                    break;
                }
            }
            return true;
        }
        break;
    default:
        break;
    }
    if (target != nullptr) {
        SetFocus(context, target);
        return true;
    }
    if (GetCommandHandler() == nullptr) {
        return false;
    }
    // Handlers read up to eight bytes of the result for some codes.
    uint64_t result = 0;
    SendEvent(action, &result);
    // The handler's answer is the low byte: 0x101 counts as handled, 0x100 as not handled.
    return static_cast<uint8_t>(result) != 0;
}

bool CPageContainer::IsTopLevel() const
{
    const CElement* above = FindDelegateAncestor(GetElement());
    return IsRootPageElement(above);
}

bool CPageContainer::MoveFocus(bool forward, bool wrap)
{
    CElementRef page(GetElement());
    CElement* remembered = page->GetFocusedChild();
    auto step = [forward](CElement* e) { return forward ? e->GetNextSibling() : e->GetPreviousSibling(); };
    CElement* first = forward ? page->GetFirstChild() : page->GetLastChild();
    auto tryChild = [forward](CElement* s) {
        CElement* found = nullptr;
        if (s->IsVisible()) {
            found = forward ? FindFirstFocusableIn(s) : FindLastFocusableIn(s);
        }
        if (found != nullptr) {
            SetFocus(GetEventContext(), found);
        }
        return found != nullptr;
    };
    // The siblings are walked on after a failed try alone; a successful one moves the focus and
    // returns at once, so a focus change cannot upset the walk.
    for (CElement* s = remembered != nullptr ? step(remembered) : first; s != nullptr; s = step(s)) {
        if (tryChild(s)) {
            return true;
        }
    }
    if (!wrap) {
        return false;
    }
    // One full pass at most: back at the remembered child, the focus stays where it is.
    if (remembered != nullptr) {
        // With children A, B, C and B remembered, a forward search has tried C above and now tries
        // A, then B, and ends there.
        for (CElement* s = first; s != nullptr; s = step(s)) {
            if (tryChild(s) || s == remembered) {
                return true;
            }
        }
    }
    // With wrap the key counts as used even if no child took the focus, so callers do not post it
    // on.
    return true;
}

void CPageContainer::RememberFocus(bool refreshMarks)
{
    CElement* page = GetElement();
    TakeOverFocus(page, page);
    if (refreshMarks) {
        page->UpdateFocusPath();
    }
}

void CPageContainer::OnNotify(uint32_t code)
{
    CElement* page = GetElement();
    if (page == nullptr || IsRootPageElement(page) || page->GetParent() == nullptr) {
        return;
    }
    CElementRef hold(page);
    const bool up = code == NOTIFY_NAV_UP;
    const bool down = code == NOTIFY_NAV_DOWN;
    if (up || down) {
        // Up and Down are settled here for the pass and drop modes: PAGE_PASS_DOWN posts Down on
        // and swallows Up, PAGE_PASS_UP does the reverse. Of the modes that reach NotifyModal,
        // just PAGE_WRAP and PAGE_DEFAULT bring these two codes along.
        const bool passUp = (m_mode == PAGE_PASS_DOWN && down) || (m_mode == PAGE_PASS_UP && up) ||
                            m_mode == PAGE_PASS_VERTICAL || m_mode == PAGE_PASS_ALL;
        const bool drop =
            (m_mode == PAGE_PASS_DOWN && up) || (m_mode == PAGE_PASS_UP && down) || m_mode == PAGE_DROP_VERTICAL;
        if (passUp) {
            page->PostNotification(code);
            return;
        }
        if (drop) {
            return;
        }
    }
    if (m_mode == PAGE_PASS_ALL) {
        page->PostNotification(code);
        return;
    }
    // PAGE_ROW, and any number outside the enum, is left to NotifyRow.
    const bool modal = m_mode == PAGE_WRAP || m_mode == PAGE_DEFAULT || m_mode == PAGE_PASS_DOWN ||
                       m_mode == PAGE_PASS_UP || m_mode == PAGE_PASS_VERTICAL || m_mode == PAGE_DROP_VERTICAL;
    if (modal) {
        NotifyModal(code);
    } else {
        NotifyRow(code);
    }
}

bool CPageContainer::NotifyModal(uint32_t code)
{
    CElement* page = GetElement();
    // PAGE_DEFAULT and PAGE_DROP_VERTICAL are missing here, so they wrap on a top-level page
    // alone.
    const bool wrap = IsTopLevel() || m_mode == PAGE_WRAP || m_mode == PAGE_PASS_DOWN || m_mode == PAGE_PASS_UP ||
                      m_mode == PAGE_PASS_VERTICAL;
    switch (code) {
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_UP:
    case NOTIFY_NAV_RIGHT:
    case NOTIFY_NAV_DOWN: {
        const bool forward = code == NOTIFY_NAV_RIGHT || code == NOTIFY_NAV_DOWN;
        // On a nested PAGE_DEFAULT page, Right on the last child finds nothing and goes on to the
        // page above. A nested PAGE_DROP_VERTICAL page swallows the key instead.
        if (!MoveFocus(forward, wrap) && m_mode == PAGE_DEFAULT) {
            page->PostNotification(code);
        }
        return true;
    }
    case NOTIFY_NAV_TAB:
        // Above a top-level page no page moves the focus: Tab goes on to the page's next child that
        // takes the focus, from the first one after the last, as a Tab that no child takes does.
        if (IsTopLevel()) {
            MoveFocus(true, true);
        } else {
            page->PostNotification(code);
        }
        return true;
    case NOTIFY_FOCUS:
        RememberFocus(true);
        return true;
    case NOTIFY_RELAYOUT:
        GetCompositor().RequestLayout(page);
        page->PostNotification(code);
        return true;
    default:
        return false;
    }
}

// A row does not wrap for Left and Right but posts them on at its ends, while Tab stays inside and
// wraps. Up and Down have no case, so they end here.
bool CPageContainer::NotifyRow(uint32_t code)
{
    CElement* page = GetElement();
    switch (code) {
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_RIGHT:
        if (!MoveFocus(code == NOTIFY_NAV_RIGHT, false)) {
            page->PostNotification(code);
        }
        return true;
    case NOTIFY_NAV_TAB:
        MoveFocus(true, true);
        return true;
    case NOTIFY_FOCUS:
        RememberFocus(false);
        return true;
    case NOTIFY_RELAYOUT:
        GetCompositor().RequestLayout(page);
        page->PostNotification(code);
        return true;
    default:
        return false;
    }
}

void CPageContainer::ResetPosition()
{
    CElement* page = GetElement();
    m_pageAnimator.Stop();
    m_currentX = page->GetX();
    m_currentY = page->GetY();
    // The first run records the page's place as home. Later runs reuse it, because a slide stopped
    // halfway leaves the page displaced: with home at 40 and a width of 800, each run goes from
    // 840 to 40, even if the page now stands at 300.
    if (m_homeX == NO_POSITION) {
        m_homeX = m_currentX;
    } else {
        m_currentX = m_homeX;
    }
    if (m_homeY == NO_POSITION) {
        m_homeY = m_currentY;
    } else {
        m_currentY = m_homeY;
    }
    m_endX = m_homeX;
    m_endY = m_homeY;
    m_startX = m_homeX + page->GetWidth();
    m_startY = m_homeY;
    if (m_fade) {
        page->SetVisible(true);
    }
    m_pageAnimator.Start(GetMilliseconds());
    gPageAnimationIdle = false;
}

void CPageContainer::FinishAnimation()
{
    // The running test matters: EndSlide on an idle page whose fade flag is already set would hide
    // it before its fade began.
    if (m_pageAnimator.Record().Running) {
        m_pageAnimator.Stop();
        EndSlide();
    }
}

void CPageContainer::StepSlide(double eased)
{
    CElement* page = GetElement();
    if (m_fade) {
        page->SetAlpha(static_cast<uint8_t>((1.0 - eased) * CHANNEL_MAX));
        return;
    }
    // From 840 to 40 at eased 0.25 the offset is -800 * 0.25 = -200, which puts the page at 640.
    page->SetX(m_startX + static_cast<int32_t>((m_endX - m_startX) * eased));
    page->SetY(m_startY + static_cast<int32_t>((m_endY - m_startY) * eased));
}

void CPageContainer::EndSlide()
{
    CElement* page = GetElement();
    if (m_fade) {
        // Full alpha is restored before hiding, so that the page is opaque when it is next shown.
        // The fade flag lasts for one run; the next animation slides unless it is set again.
        page->SetAlpha(CHANNEL_MAX);
        page->SetVisible(false);
        m_fade = false;
    } else {
        page->SetX(m_currentX);
        page->SetY(m_currentY);
    }
    gPageAnimationIdle = true;
}
