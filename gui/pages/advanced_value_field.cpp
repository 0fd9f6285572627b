#include "gui/pages/advanced_value_field.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/canvas/canvas.h"
#include "gui/framework/event_context.h"
#include "gui/pages/palette.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr char16_t CARET = u'_';
constexpr char16_t PASSWORD_MARK = u'*';
constexpr size_t TYPED_TEXT_MAX = 255;
// The chevron of a list: two strokes 10 wide, 5 high, 14 from the right edge.
constexpr float CHEVRON_WIDTH = 10.0F;
constexpr float CHEVRON_HEIGHT = 5.0F;
constexpr float CHEVRON_RIGHT = 14.0F;
constexpr float STROKE = 2.0F;
constexpr ARGB FOCUSED_FIELD = 0xFF0F2A31;

uint64_t ReadIndex(std::span<const uint8_t> value)
{
    uint64_t index = 0;
    std::memcpy(&index, value.data(), std::min(value.size(), sizeof(index)));
    return index;
}

} // namespace

CAdvancedValueField* CAdvancedValueField::Create(CElement* parent)
{
    auto* field = new (std::nothrow) CAdvancedValueField(parent);
    if (field != nullptr && (field->GetElement() == nullptr || field->m_label == nullptr)) {
        field->Release();
        return nullptr;
    }
    return field;
}

CAdvancedValueField::CAdvancedValueField(CElement* parent) : CTextItem(parent)
{
    m_horizontalMargin = TEXT_INSET;
    m_verticalMargin = 0;
    m_inset = 0;
    m_cornerRadius = CORNER_RADIUS;
    GetElement()->SetFocusable(true);
    GetElement()->SetFill(true);
    GetElement()->SetFrame(true);
    ApplyFieldLooks();
}

// Numbers, texts and passwords are typed; dates and times are shown only.
bool CAdvancedValueField::IsTyped() const
{
    return IsNumberKind(m_valueKind) || m_valueKind == VALUE_STRING || m_valueKind == VALUE_PASSWORD;
}

void CAdvancedValueField::ApplyAttributes(const GUI_PROPERTY* list)
{
    CTextItem::ApplyAttributes(list);
    m_label->SetVerticalAlignment(1);
    m_label->SetHorizontalAlignment(0);
    ApplyFieldLooks();
}

void CAdvancedValueField::ApplyFieldLooks()
{
    const bool inactive = GetState() == STATE_INACTIVE;
    const bool focused = IsFocused() || m_editing;
    SetFillColour(focused ? FOCUSED_FIELD : PALETTE_BACKDROP);
    SetFrameColour(focused ? PALETTE_ACCENT : IsHovered() ? PALETTE_SECONDARY_TEXT : PALETTE_RULE);
    if (m_label != nullptr) {
        m_label->GetElement()->SetTextColour(inactive ? PALETTE_UNAVAILABLE_TEXT : PALETTE_TEXT);
    }
    // The box is drawn into the element's cache: it is drawn again, not only composed again.
    GetElement()->SetNeedsLayout();
}

void CAdvancedValueField::ShowText(const std::u16string& text)
{
    m_text = text;
    m_label->SetText(m_text.c_str());
}

void CAdvancedValueField::SetItems(std::span<const uint8_t> value)
{
    m_value.assign(value.begin(), value.end());
    if (m_editing) {
        return;
    }
    if (m_valueKind == VALUE_OPTION_TEXT) {
        m_optionIndex = ReadIndex(value);
        ShowText(m_optionIndex < m_edit.Options.size() ? m_edit.Options[m_optionIndex] : std::u16string());
        return;
    }
    if (m_valueKind == VALUE_PASSWORD) {
        ShowText(std::u16string());
        return;
    }
    ShowText(FormatValueText(value, m_valueKind, m_edit.Display).value_or(std::u16string()));
}

void CAdvancedValueField::SetState(uint32_t state)
{
    CTextItem::SetState(state);
    ApplyFieldLooks();
}

void CAdvancedValueField::ChooseNextOption(int32_t step)
{
    const size_t count = m_edit.Options.size();
    if (count == 0 || GetState() != STATE_ACTIVE) {
        return;
    }
    const size_t current = m_optionIndex < count ? static_cast<size_t>(m_optionIndex) : 0;
    const auto index = static_cast<uint32_t>((current + count + static_cast<size_t>(step)) % count);
    uint32_t value = index;
    SendEvent(ACTION_ENTER, &value);
}

void CAdvancedValueField::BeginEditing(bool keepText)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    m_editing = true;
    m_typed = keepText && m_valueKind != VALUE_PASSWORD ? m_text : std::u16string();
    ShowText(m_typed + CARET);
    ApplyFieldLooks();
}

void CAdvancedValueField::CancelEditing()
{
    m_editing = false;
    ApplyFieldLooks();
    SetItems(std::basic_string<uint8_t>(m_value));
}

// A number must parse and lie within the limits, and a text within its length; anything else puts
// the old value back.
void CAdvancedValueField::CommitEditing()
{
    m_editing = false;
    ApplyFieldLooks();
    if (m_editKind == EDIT_TEXT_LIMITS) {
        if (m_typed.size() < m_edit.Minimum || (m_edit.Maximum != 0 && m_typed.size() > m_edit.Maximum)) {
            CancelEditing();
            return;
        }
        std::u16string text = m_typed;
        text.push_back(u'\0');
        SendEvent(ACTION_ENTER, text.data());
        return;
    }
    const PARSED_VALUE parsed = ParseValueText(m_typed, m_valueKind, m_edit.Display);
    if (m_typed.empty() || parsed.Kind != PARSED_VALUE::NUMBER) {
        CancelEditing();
        return;
    }
    const bool isSigned = m_edit.Display == DISPLAY_SIGNED;
    const bool inRange = isSigned ? static_cast<int64_t>(parsed.Number) >= static_cast<int64_t>(m_edit.Minimum) &&
                                        static_cast<int64_t>(parsed.Number) <= static_cast<int64_t>(m_edit.Maximum)
                                  : parsed.Number >= m_edit.Minimum && parsed.Number <= m_edit.Maximum;
    if (!inRange) {
        CancelEditing();
        return;
    }
    uint64_t number = parsed.Number;
    SendEvent(ACTION_ENTER, &number);
}

// A number takes only the characters of its display base; a text any printable one.
bool CAdvancedValueField::Accepts(char16_t c) const
{
    if (c < u' ') {
        return false;
    }
    if (!IsNumberKind(m_valueKind)) {
        return true;
    }
    const bool digit = c >= u'0' && c <= u'9';
    if (m_edit.Display == DISPLAY_HEX) {
        return digit || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    return digit || (m_edit.Display == DISPLAY_SIGNED && c == u'-' && m_typed.empty());
}

bool CAdvancedValueField::OnNavigate(uint32_t action)
{
    if (m_editing) {
        const CHAR16 typed = GetEventContext().CurrentKey.Key.Key.UnicodeChar;
        switch (action) {
        case ACTION_ENTER:
            CommitEditing();
            return true;
        case ACTION_ESC:
            CancelEditing();
            return true;
        case ACTION_BACKSPACE:
            if (!m_typed.empty()) {
                m_typed.pop_back();
            }
            ShowText((m_valueKind == VALUE_PASSWORD ? std::u16string(m_typed.size(), PASSWORD_MARK) : m_typed) + CARET);
            return true;
        case ACTION_LETTER:
        case ACTION_DIGIT:
        case ACTION_SPACE:
        case ACTION_PLUS:
        case ACTION_MINUS:
            if (Accepts(static_cast<char16_t>(typed)) && m_typed.size() < TYPED_TEXT_MAX) {
                m_typed.push_back(static_cast<char16_t>(typed));
            }
            ShowText((m_valueKind == VALUE_PASSWORD ? std::u16string(m_typed.size(), PASSWORD_MARK) : m_typed) + CARET);
            return true;
        default:
            // Leaving the field keeps what was typed, as Enter does.
            CommitEditing();
            return CTextItem::OnNavigate(action);
        }
    }
    switch (action) {
    case ACTION_ENTER:
        if (IsList()) {
            ChooseNextOption(1);
        } else if (IsTyped()) {
            BeginEditing(true);
        }
        return true;
    case ACTION_PLUS:
    case ACTION_MINUS:
        if (IsList()) {
            ChooseNextOption(action == ACTION_PLUS ? 1 : -1);
            return true;
        }
        [[fallthrough]];
    case ACTION_LETTER:
    case ACTION_DIGIT:
        if (IsTyped()) {
            BeginEditing(false);
            return OnNavigate(action);
        }
        return false;
    default:
        return CTextItem::OnNavigate(action);
    }
}

void CAdvancedValueField::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    SetFocus(GetEventContext(), GetElement());
    if (IsList()) {
        ChooseNextOption(1);
    } else if (IsTyped() && !m_editing) {
        BeginEditing(true);
    }
}

void CAdvancedValueField::OnFocus()
{
    CTextItem::OnFocus();
    ApplyFieldLooks();
}

void CAdvancedValueField::OnBlur()
{
    if (m_editing) {
        CommitEditing();
    }
    CTextItem::OnBlur();
    ApplyFieldLooks();
}

void CAdvancedValueField::Draw(CCanvas& canvas)
{
    CTextItem::Draw(canvas);
    if (!IsList()) {
        return;
    }
    const auto right = static_cast<float>(GetElement()->GetWidth()) - CHEVRON_RIGHT;
    const float middle = static_cast<float>(GetElement()->GetHeight()) / 2.0F;
    PAINT paint;
    paint.Colour = GetState() == STATE_INACTIVE ? PALETTE_UNAVAILABLE_TEXT : PALETTE_TEXT;
    paint.Style = PAINT_STYLE::STROKE;
    paint.StrokeWidth = STROKE;
    const float top = middle - CHEVRON_HEIGHT / 2.0F;
    canvas.DrawLine(right - CHEVRON_WIDTH, top, right - CHEVRON_WIDTH / 2.0F, top + CHEVRON_HEIGHT, paint);
    canvas.DrawLine(right - CHEVRON_WIDTH / 2.0F, top + CHEVRON_HEIGHT, right, top, paint);
}
