/*
 * Lays one setting's controls out in a flow above a highlight bar and keeps the heights of both in
 * step. ApplyAttributes sets up the layout and runs it; OnHeightChanged then sizes the inner
 * element, content, row and highlight from the result. When the row fits its content, a watcher on
 * the content calls OnHeightChanged again. OnNotify shows or hides the highlight, moves the focus
 * inside the row or passes the code on, as m_layoutMode and m_rowFocused decide.
 */
#include "gui/widgets/containers/setting_row_container.h"

#include <new>

#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/widgets/containers/stack_layout.h"

CSettingRowContainer* CSettingRowContainer::Create(CElement* parent)
{
    auto* row = new (std::nothrow) CSettingRowContainer(parent);
    if (row != nullptr && (row->GetElement() == nullptr || row->m_content == nullptr)) {
        row->Release();
        return nullptr;
    }
    return row;
}

CSettingRowContainer::CSettingRowContainer(CElement* parent) : CNodeWidget(parent)
{
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    m_highlight = CElement::Create(inner);
    m_content = CElement::Create(inner);
    // From here on m_content answers for both elements: it is null if either could not be made, so
    // most later code tests it alone before using the highlight.
    if (m_highlight == nullptr || m_content == nullptr) {
        m_content = nullptr;
        return;
    }
    m_layout = CFlowLayout::Create();
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        // Gives up the creation reference, so m_layout is a borrowed pointer that relies on the
        // content element to hold the layout.
        m_layout->Release();
    }
    inner->SetClip(false);
}

CSettingRowContainer::~CSettingRowContainer()
{
    if (m_fitWatch != nullptr) {
        // The watcher can outlast the row, which keeps no reference of its own to it. Without this
        // its next OnRepaint would call into a destroyed owner.
        m_fitWatch->m_owner = nullptr;
    }
}

bool CSettingRowContainer::ContentFitsHeight() const
{
    // Asks the content and not the row, because ApplyAttributes moves the auto-height flag from
    // the row's element to the content.
    return m_content != nullptr && (m_content->GetAutoSizeHeightOnly() || m_content->GetAutoSizeBoth());
}

void CSettingRowContainer::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
    if (m_layout == nullptr) {
        return;
    }
    if (const GUI_PROPERTY* mode = FindProperty(list, ATTRIBUTE_ROW_LAYOUT_MODE)) {
        m_layoutMode = mode->ReadUint32();
    }
    m_layout->SetLeftPadding(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LEFT_PADDING))));
    m_layout->SetTopPadding(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_TOP_PADDING))));
    m_layout->SetHorizontalGap(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_HORIZONTAL_GAP))));
    m_layout->SetLineGap(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LINE_GAP))));
    m_layout->SetMode(m_layoutMode);
    m_layout->Layout(m_content);
    CElement* element = GetElement();
    if (element->GetAutoSizeHeightOnly()) {
        // The row follows its content's height instead of sizing to its inner element.
        element->SetAutoSizeHeightOnly(false);
        m_content->SetAutoSizeHeightOnly(true);
        if (m_fitWatch == nullptr) {
            m_fitWatch = new (std::nothrow) CFitWatch(this);
            if (m_fitWatch != nullptr) {
                m_content->AddWatcher(m_fitWatch, WATCH_Y_CHANGED | WATCH_MARKED_FOR_LAYOUT);
                m_fitWatch->Release();
            }
        }
        OnHeightChanged();
    } else {
        GetInnerElement()->SetHeight(element->GetHeight());
        m_content->SetHeight(element->GetHeight());
    }
}

void CSettingRowContainer::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    GetElement()->SetVisible(state != STATE_HIDDEN);
}

void CSettingRowContainer::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_content == nullptr) {
        return;
    }
    const int32_t width = GetInnerElement()->GetWidth();
    m_content->SetWidth(width);
    m_highlight->SetWidth(width);
}

// Fits the row to its content, or the content to the row. With a content height of 30 and a
// vertical margin of 4, the inner element and the content become 30, the row 38 and the highlight
// 24.
void CSettingRowContainer::OnHeightChanged()
{
    if (m_content == nullptr) {
        CNodeWidget::OnHeightChanged();
        return;
    }
    CElement* inner = GetInnerElement();
    if (ContentFitsHeight()) {
        const int32_t height = m_layout != nullptr ? m_layout->GetContentHeight() : 0;
        if (height != m_lastContentHeight) {
            // Stored before any height is set: a call that comes back in while they change then
            // finds the same height and sets none of them again. The starting value of -1 lets a
            // first height of 0 through.
            m_lastContentHeight = height;
            const int32_t shown = height < 0 ? 0 : height;
            inner->SetHeight(shown);
            m_content->SetHeight(shown);
            if (GetElement()->GetHeight() != shown + 2 * m_verticalMargin) {
                GetElement()->SetHeight(shown + 2 * m_verticalMargin);
            }
        }
    } else {
        CNodeWidget::OnHeightChanged();
        m_content->SetHeight(inner->GetHeight());
    }
    const int32_t innerHeight = inner->GetHeight();
    // The inset is taken off at both edges, 6 in all. Below that the bar's height would be
    // negative, so it is set to 0.
    if (innerHeight >= SMALLEST_HIGHLIGHTED_HEIGHT) {
        m_highlight->SetHeight(innerHeight - 2 * HIGHLIGHT_INSET);
    } else if (m_highlight->GetHeight() != 0) {
        m_highlight->SetHeight(0);
    }
}

void CSettingRowContainer::OnYChanged()
{
    if (m_highlight != nullptr) {
        m_highlight->SetY(GetInnerElement()->GetY() + HIGHLIGHT_INSET);
    }
}

// Starts at the sibling beyond the focused control, so that the same control is not the first one
// tried, and wraps to the other end of the content when the search finds nothing. Without a
// focused child there is no place to start from and the focus stays.
void CSettingRowContainer::MoveFocus(bool forward)
{
    CElement* row = GetElement();
    CElement* remembered = row->GetFocusedChild();
    if (remembered == nullptr) {
        return;
    }
    CElement* start = forward ? remembered->GetNextSibling() : remembered->GetPreviousSibling();
    CElement* found = forward ? row->FindNextFocusable(start) : row->FindPrevFocusable(start);
    if (found == nullptr) {
        // Wrap round within the row's controls.
        found = forward ? FindFirstFocusableIn(m_content) : FindLastFocusableIn(m_content);
    }
    if (found != nullptr) {
        SetFocus(GetEventContext(), found);
    }
}

void CSettingRowContainer::ShowHighlight(ARGB colour)
{
    if (const LOOK_IMAGE& image = m_looks.Background(LOOK_FOCUSED); image.IsSet()) {
        image.LoadInto(GetElement());
    } else if (colour != 0) {
        m_highlight->SetBackgroundColour(colour);
    }
}

void CSettingRowContainer::HideHighlight()
{
    if (m_looks.Background(LOOK_FOCUSED).IsSet()) {
        GetElement()->SetDrawImage(false);
    }
    m_highlight->SetBackgroundColour(0);
}

// Does nothing, not even post the notification, when the parent has no layout.
void CSettingRowContainer::RelayoutParent()
{
    CElement* parent = GetElement()->GetParent();
    if (parent == nullptr || parent->GetLayoutObserver() == nullptr) {
        return;
    }
    if (CStackLayout* stack = CStackLayout::FromObserver(parent->GetLayoutObserver())) {
        stack->Layout(parent);
    } else {
        parent->GetLayoutObserver()->ElementChanged(parent);
    }
    GetElement()->PostNotification(NOTIFY_CHILDREN_CHANGED);
}

void CSettingRowContainer::OnNotify(uint32_t code)
{
    CElement* row = GetElement();
    if (row == nullptr || m_content == nullptr) {
        return;
    }
    CElementRef hold(row);
    constexpr uint32_t NOTIFY_IGNORED = 0x9001;
    switch (code) {
    case NOTIFY_CHILDREN_CHANGED:
        RelayoutParent();
        return;
    case NOTIFY_IGNORED:
        return;
    case NOTIFY_NAV_LEFT:
    case NOTIFY_NAV_RIGHT:
        // Modes 1 and 3 both use Left and Right inside the row; Tab, below, stays inside in mode 1
        // only.
        if (m_layoutMode == ROW_PASSES_KEYS) {
            row->PostNotification(code);
        } else {
            MoveFocus(code == NOTIFY_NAV_RIGHT);
        }
        return;
    case NOTIFY_NAV_TAB:
        if (m_layoutMode == ROW_TABS_BETWEEN_CONTROLS) {
            MoveFocus(true);
        } else {
            row->PostNotification(code);
        }
        return;
    case NOTIFY_FOCUS: {
        TakeOverFocus(row, m_content);
        // The argument tells a gain from a loss: null here, a pointer to a value on blur.
        SendEvent(GUI_EVENT_ROW_FOCUS, nullptr);
        m_rowFocused = true;
        ShowHighlight(GetAttribute(ATTRIBUTE_BACKGROUND_FOCUSED));
        return;
    }
    case NOTIFY_BLUR: {
        row->PostNotification(NOTIFY_BLUR);
        uint32_t blur = GUI_EVENT_ROW_FOCUS;
        SendEvent(GUI_EVENT_ROW_FOCUS, &blur);
        m_rowFocused = false;
        HideHighlight();
        return;
    }
    case NOTIFY_POINTER_ENTER:
        m_rowHovered = true;
        // A focus image is shown for hover too, whether the row is focused or not. A hover colour
        // is set only on an unfocused row, so that it does not replace the focus colour.
        if (m_looks.Background(LOOK_FOCUSED).IsSet()) {
            ShowHighlight(0);
        } else if (!m_rowFocused) {
            const ARGB hover = GetAttribute(ATTRIBUTE_BACKGROUND_HOVER);
            ShowHighlight(hover != 0 ? hover : GetAttribute(ATTRIBUTE_BACKGROUND_FOCUSED));
        }
        return;
    case NOTIFY_POINTER_LEAVE:
        m_rowHovered = false;
        if (!m_rowFocused) {
            HideHighlight();
        }
        return;
    default:
        row->PostNotification(code);
        return;
    }
}
