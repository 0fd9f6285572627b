#include "gui/widgets/controls/list_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/framework/event_context.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/option_markup.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_services.h"

namespace {

constexpr int32_t AXIS_VERTICAL = 0;
constexpr int32_t SCROLL_TO_START = 1;
constexpr int32_t SCROLL_TO_END = 2;
constexpr uint32_t MARKER_OPTION_COUNT = 3;
constexpr size_t MARKER_OPTION = 2;

// The list's attribute behind each row colour slot, in the order of the row attributes.
constexpr uint32_t LIST_COLOUR_OF_ROW_SLOT[CListBox::ROW_COLOURS] = {
    ATTRIBUTE_TEXT_COLOUR, ATTRIBUTE_BACKGROUND,       ATTRIBUTE_TEXT_FOCUSED,       ATTRIBUTE_BACKGROUND_FOCUSED,
    ATTRIBUTE_TEXT_HOVER,  ATTRIBUTE_BACKGROUND_HOVER, ATTRIBUTE_TEXT_HOVER_FOCUSED, ATTRIBUTE_BACKGROUND_HOVER_FOCUSED,
};

struct LIST_EVENT {
    uint32_t Code;
    uint32_t Reserved;
    uint32_t Index;
};

bool IsMarkerList(const WIDGET_OPTION_LIST& options)
{
    return options.Options.size() == MARKER_OPTION_COUNT &&
           ParseStatusOption(options.Options[MARKER_OPTION].Text).has_value();
}

std::vector<uint8_t> TextValue(std::u16string_view text)
{
    std::vector<uint8_t> bytes((text.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), text.data(), text.size() * sizeof(char16_t));
    return bytes;
}

int32_t Bottom(const CElement* e)
{
    return e->GetScreenY() + e->GetHeight();
}

} // namespace

CListBox* CListBox::Create(CElement* parent)
{
    auto* list = new (std::nothrow) CListBox(parent);
    if (list != nullptr &&
        (list->GetElement() == nullptr || list->m_content == nullptr || list->m_listener == nullptr)) {
        list->Release();
        return nullptr;
    }
    return list;
}

CListBox::CListBox(CElement* parent) : CNodeWidget(parent)
{
    CElement* element = GetElement();
    if (element == nullptr || GetInnerElement() == nullptr) {
        return;
    }
    m_inset = BOX_INSET;
    element->SetFill(true);
    element->SetFrame(true);
    element->SetShadow(true);
    SetFillColours({BOX_FILL, 0, 0, 0, 0});
    SetFrameColours({BOX_FRAME, 0, 0, 0, 0});
    ApplyStateColours();
    m_scroller = CListScroller::Create(GetInnerElement(), TRACK_VERTICAL);
    if (m_scroller == nullptr) {
        return;
    }
    m_content = CElement::Create(m_scroller->GetElement());
    if (m_content == nullptr) {
        return;
    }
    // The content is as wide as the list and as high as its rows.
    m_content->SetAutoSizeHeightOnly(true);
    m_scroller->Attach(m_content);
    PlaceScroller();
    m_layout = CStackLayout::Create(STACK_VERTICAL);
    if (m_layout != nullptr) {
        m_content->SetLayoutObserver(m_layout);
        m_layout->Release();
    }
    m_listener = new (std::nothrow) CRowListener(this);
}

CListBox::~CListBox()
{
    if (m_listener != nullptr) {
        m_listener->m_owner = nullptr;
        m_listener->Release();
    }
}

void CListBox::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        if (p->Id == ATTRIBUTE_CONTENT_FITS && m_content != nullptr) {
            m_content->SetAutoSizeHeightOnly(p->ReadBool());
        } else if (p->Id == ATTRIBUTE_CANCEL_OUTSIDE) {
            m_cancelOnOutside = p->ReadBool();
        } else if (p->Id >= ATTRIBUTE_OWN_COLOURS && p->Id < ATTRIBUTE_OWN_COLOURS + OWN_COLOURS) {
            SetOwnColour(p->Id - ATTRIBUTE_OWN_COLOURS, value);
        } else if (p->Id >= ATTRIBUTE_ROW_COLOURS && p->Id < ATTRIBUTE_ROW_COLOURS + ROW_COLOURS) {
            SetRowColour(p->Id - ATTRIBUTE_ROW_COLOURS, value);
        } else if (p->Id == ATTRIBUTE_TEXT_INACTIVE) {
            m_inactiveText = value;
        } else if (p->Id == ATTRIBUTE_FONT_SIZE) {
            m_fontSize = static_cast<int32_t>(value);
        } else if (p->Id == CStateLooks::FONT_KEY && p->Size == PROPERTY_VALUE_MAX) {
            SetFontKey(p->Value);
        }
    }
}

void CListBox::SetFontKey(const uint8_t* key)
{
    m_fontGiven = key != nullptr;
    if (key != nullptr) {
        std::memcpy(m_fontKey.data(), key, m_fontKey.size());
    }
}

void CListBox::SetOwnColour(uint32_t slot, ARGB colour)
{
    if (slot < OWN_COLOURS) {
        m_ownColours[slot] = colour;
    }
}

void CListBox::SetRowColour(uint32_t slot, ARGB colour)
{
    if (slot < ROW_COLOURS) {
        m_rowColours[slot] = colour;
    }
}

ARGB CListBox::OwnOrListColour(uint32_t rowSlot) const
{
    if (m_rowColours[rowSlot] != 0) {
        return m_rowColours[rowSlot];
    }
    if (rowSlot < OWN_COLOURS && m_ownColours[rowSlot] != 0) {
        return m_ownColours[rowSlot];
    }
    return GetAttribute(LIST_COLOUR_OF_ROW_SLOT[rowSlot]);
}

bool CListBox::HasFocusedTextColour() const
{
    constexpr uint32_t FOCUSED_TEXT_SLOT = 2;
    return m_ownColours[FOCUSED_TEXT_SLOT] != 0 || GetAttribute(ATTRIBUTE_TEXT_FOCUSED) != 0;
}

void CListBox::StyleRow(CListItem* row)
{
    CPropertyList style;
    for (uint32_t slot = 0; slot < ROW_COLOURS; ++slot) {
        style.Set(LIST_COLOUR_OF_ROW_SLOT[slot], OwnOrListColour(slot));
    }
    if (m_inactiveText != 0) {
        style.Set(ATTRIBUTE_TEXT_INACTIVE, m_inactiveText);
    }
    if (m_fontSize != 0) {
        style.Set(ATTRIBUTE_FONT_SIZE, static_cast<uint32_t>(m_fontSize));
    }
    if (m_fontGiven) {
        style.SetBytes(CStateLooks::FONT_KEY, m_fontKey.data(), PROPERTY_VALUE_MAX);
    }
    row->ApplyAttributes(style.List());
}

CListItem* CListBox::MakeRow(uint32_t index)
{
    CListItem* row = CListItem::Create(m_content, m_content->GetWidth());
    if (row == nullptr) {
        return nullptr;
    }
    row->SetListener(m_listener, index);
    m_content->NotifyChildAdded(row->GetElement());
    return row;
}

void CListBox::ShowRowText(CListItem* row, const OPTION_ENTRY& option)
{
    row->SetValueKind(option.ValueKind != 0 ? option.ValueKind : VALUE_STRING);
    if (const auto coloured = ParseColouredOption(option.Text)) {
        CPropertyList colours;
        colours.Set(ATTRIBUTE_TEXT_COLOUR, coloured->TextColour).Set(ATTRIBUTE_BACKGROUND, coloured->BackgroundColour);
        row->ApplyAttributes(colours.List());
        row->SetItems(TextValue(coloured->Shown));
    } else {
        row->SetItems(TextValue(option.Text));
    }
}

void CListBox::RemoveSurplusRows(size_t count)
{
    while (m_rows.size() > count) {
        CListItem* row = m_rows.back();
        m_rows.pop_back();
        row->SetListener(nullptr, 0);
        row->GetElement()->RemoveFromParent();
    }
}

void CListBox::SetOptionList(const WIDGET_OPTION_LIST& options)
{
    if (m_content == nullptr) {
        return;
    }
    m_options = options;
    m_markerCase = IsMarkerList(m_options);
    const size_t count = m_options.Options.size() - (m_markerCase ? 1 : 0);
    RemoveSurplusRows(count);
    const int32_t labelWidth = m_content->GetWidth() - LABEL_X;
    for (size_t i = 0; i < count; ++i) {
        CListItem* row = i < m_rows.size() ? m_rows[i] : MakeRow(static_cast<uint32_t>(i));
        if (row == nullptr) {
            break;
        }
        if (i == m_rows.size()) {
            m_rows.push_back(row);
        }
        // Every row starts from the list's colours, so that a plain option never keeps the colours
        // of a coloured one that stood there before.
        StyleRow(row);
        ShowRowText(row, m_options.Options[i]);
        CElement* label = row->GetLabel()->GetElement();
        // The row's own background shows its state; the label over it stays clear.
        label->SetBackgroundColour(0);
        label->SetAutoSizeHeightOnly(true);
        label->SetWidth(labelWidth);
        label->SetX(LABEL_X);
        row->SetHighlighted(false);
    }
    m_pageRows = static_cast<int32_t>(std::min<size_t>(PAGE_ROWS, m_rows.size()));
    const int32_t last = std::max(LastRow(), 0);
    m_committed = std::clamp(m_committed, 0, last);
    m_highlighted = std::clamp(m_highlighted, 0, last);
    // A list that has the focus goes on showing where it stands.
    if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted)); row != nullptr && IsFocused()) {
        row->SetHighlighted(true);
    }
    if (m_layout != nullptr) {
        m_layout->Layout(m_content);
    }
    FitHeight();
}

void CListBox::FitHeight()
{
    int32_t sum = 0;
    for (int32_t i = 0; i < m_pageRows; ++i) {
        sum += m_rows[static_cast<size_t>(i)]->GetLabel()->GetElement()->GetHeight();
    }
    if (m_content->GetAutoSizeHeightOnly()) {
        if (sum > 0) {
            GetElement()->SetHeight(sum + HEIGHT_EXTRA);
        }
    } else {
        GetElement()->SetHeight(GetInnerElement()->GetHeight() + HEIGHT_EXTRA);
    }
}

void CListBox::SetItems(std::span<const uint8_t> value)
{
    uint16_t index = 0;
    if (value.size() < sizeof(index) || m_valueKind != VALUE_OPTION_TEXT) {
        return;
    }
    std::memcpy(&index, value.data(), sizeof(index));
    m_committed = index;
    if (m_committed < static_cast<int32_t>(m_rows.size())) {
        if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted))) {
            row->SetHighlighted(false);
        }
        m_highlighted = m_committed;
    } else {
        m_committed = std::max(LastRow(), 0);
    }
}

void CListBox::HighlightCommitted()
{
    MoveHighlight(m_committed);
}

void CListBox::MoveHighlight(int32_t to)
{
    if (CListItem* from = GetRow(static_cast<size_t>(m_highlighted))) {
        from->SetHighlighted(false);
    }
    m_highlighted = to;
    if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted))) {
        row->SetHighlighted(true);
    }
}

void CListBox::BringIntoView(int32_t index, bool atEnd)
{
    CListItem* row = GetRow(static_cast<size_t>(index));
    if (row == nullptr) {
        return;
    }
    CElement* label = row->GetLabel()->GetElement();
    CElement* viewport = GetInnerElement();
    const bool above = label->GetScreenY() < viewport->GetScreenY();
    const bool below = Bottom(label) > Bottom(viewport);
    if ((!atEnd && above) || (atEnd && below)) {
        AnimateScrollTo(m_content, label, viewport, ScaleVertical(m_inset), AXIS_VERTICAL,
                        atEnd ? SCROLL_TO_END : SCROLL_TO_START);
    }
}

void CListBox::PageUp()
{
    const CElement* viewport = GetInnerElement();
    for (int32_t i = m_highlighted; i >= 0; --i) {
        if (m_rows[static_cast<size_t>(i)]->GetLabel()->GetElement()->GetScreenY() < viewport->GetScreenY()) {
            MoveHighlight(std::max(i - m_pageRows + 1, 0));
            BringIntoView(m_highlighted, false);
            return;
        }
    }
}

void CListBox::PageDown()
{
    const CElement* viewport = GetInnerElement();
    for (int32_t i = m_highlighted; i <= LastRow(); ++i) {
        if (Bottom(m_rows[static_cast<size_t>(i)]->GetLabel()->GetElement()) > Bottom(viewport)) {
            MoveHighlight(std::min(i + m_pageRows - 1, LastRow()));
            BringIntoView(m_highlighted, true);
            return;
        }
    }
}

void CListBox::StepCommitted(bool forward)
{
    const int32_t count = static_cast<int32_t>(m_rows.size());
    const int32_t next = forward ? (m_committed + 1) % count : (m_committed + count - 1) % count;
    MoveHighlight(next);
    m_committed = next;
    CElement* element = GetElement();
    // A closed drop-down is not focusable, and a row reports only from a focusable list.
    const bool wasFocusable = element->IsFocusable();
    CRef<CWidget> hold(this);
    element->SetFocusable(true);
    m_rows[static_cast<size_t>(next)]->Activate();
    element->SetFocusable(wasFocusable);
}

void CListBox::SendCancel()
{
    if (HasCommandHandler() && GetElement()->IsFocusable()) {
        SendEvent(GUI_EVENT_CANCEL, nullptr);
    }
}

bool CListBox::OnNavigate(uint32_t action)
{
    if (action == ACTION_TAB) {
        return CNodeWidget::OnNavigate(action);
    }
    if (action == ACTION_ESC) {
        CRef<CWidget> hold(this);
        SendCancel();
        HighlightCommitted();
        return true;
    }
    const bool known = action == ACTION_UP || action == ACTION_DOWN || action == ACTION_PAGE_UP ||
                       action == ACTION_PAGE_DOWN || action == ACTION_ENTER || action == ACTION_PLUS ||
                       action == ACTION_MINUS || action == ACTION_HOME || action == ACTION_END;
    if (!known) {
        return false;
    }
    // An empty list takes the keys and does nothing with them.
    if (m_rows.empty()) {
        return true;
    }
    switch (action) {
    case ACTION_UP:
        if (m_highlighted > 0) {
            MoveHighlight(m_highlighted - 1);
        }
        BringIntoView(m_highlighted, false);
        break;
    case ACTION_DOWN:
        if (m_highlighted < LastRow()) {
            MoveHighlight(m_highlighted + 1);
        }
        BringIntoView(m_highlighted, true);
        break;
    case ACTION_PAGE_UP:
        if (!m_markerCase) {
            PageUp();
        }
        break;
    case ACTION_PAGE_DOWN:
        if (!m_markerCase) {
            PageDown();
        }
        break;
    case ACTION_ENTER:
        if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted))) {
            row->Activate();
        }
        break;
    case ACTION_PLUS:
    case ACTION_MINUS:
        StepCommitted(action == ACTION_PLUS);
        break;
    case ACTION_HOME:
        MoveHighlight(0);
        BringIntoView(0, false);
        break;
    default:
        MoveHighlight(LastRow());
        BringIntoView(m_highlighted, true);
        break;
    }
    return true;
}

void CListBox::OnRowActivated(uint32_t index)
{
    if (!HasCommandHandler() || !GetElement()->IsFocusable()) {
        return;
    }
    gPopupListIndex = static_cast<int32_t>(index);
    if (gPopupActive) {
        gPopupListChosen = true;
        GetEventContext().ModalQuit = true;
        return;
    }
    LIST_EVENT event{GUI_EVENT_ACTIVATE, 0, index};
    CRef<CWidget> hold(this);
    CElementRef keepElement(GetElement());
    GetCommandHandler()(GetData(), &event.Code, &event.Index);
}

void CListBox::OnPointerUpOutside(int32_t, int32_t, uint32_t, CElement*)
{
    if (m_cancelOnOutside) {
        SendCancel();
    }
}

void CListBox::OnFocus()
{
    CNodeWidget::OnFocus();
    if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted))) {
        row->SetHighlighted(true);
    }
}

void CListBox::OnBlur()
{
    CNodeWidget::OnBlur();
    if (CListItem* row = GetRow(static_cast<size_t>(m_highlighted))) {
        row->SetHighlighted(false);
    }
}

void CListBox::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_scroller == nullptr || m_content == nullptr) {
        return;
    }
    constexpr int32_t SIDE_GAP = 4;
    const int32_t width = GetInnerElement()->GetWidth() - SIDE_GAP;
    m_content->SetWidth(width);
    m_scroller->GetElement()->SetWidth(width);
    for (CListItem* row : m_rows) {
        row->GetElement()->SetWidth(width);
        row->GetLabel()->GetElement()->SetWidth(width - LABEL_X);
    }
}

void CListBox::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_scroller == nullptr || m_content == nullptr) {
        return;
    }
    const int32_t inner = GetInnerElement()->GetHeight();
    if (!m_content->GetAutoSizeHeightOnly()) {
        m_content->SetHeight(inner);
    }
    m_scroller->GetElement()->SetHeight(inner - 2 * m_inset);
}

// The scroller stands inside the box's frame; the content scrolls within it, so its own position
// stays the scroller's business.
void CListBox::PlaceScroller()
{
    if (m_scroller != nullptr) {
        m_scroller->GetElement()->SetX(1);
        m_scroller->GetElement()->SetY(m_inset);
    }
}

void CListBox::OnXChanged()
{
    PlaceScroller();
}

void CListBox::OnYChanged()
{
    PlaceScroller();
}
