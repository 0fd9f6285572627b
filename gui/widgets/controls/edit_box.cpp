#include "gui/widgets/controls/edit_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/framework/event_context.h"
#include "gui/widgets/values/value_text.h"
#include "gui/widgets/widget_services.h"

namespace {

constexpr char16_t FIRST_PRINTABLE = 0x20;

bool IsDecimalDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t UpperHexDigit(char16_t c)
{
    if (c >= u'a' && c <= u'f') {
        return static_cast<char16_t>(c - u'a' + u'A');
    }
    return (IsDecimalDigit(c) || (c >= u'A' && c <= u'F')) ? c : 0;
}

char16_t LastKeyCharacter()
{
    return GetEventContext().CurrentKey.Key.Key.UnicodeChar;
}

// Wipes a text before it is let go; a password must not linger in freed memory.
void Wipe(std::u16string& text)
{
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

} // namespace

CEditBox* CEditBox::Create(CElement* parent)
{
    auto* box = new (std::nothrow) CEditBox(parent);
    if (box != nullptr && (box->GetElement() == nullptr || box->m_label == nullptr)) {
        box->Release();
        return nullptr;
    }
    return box;
}

CEditBox::CEditBox(CElement* parent) : CNodeWidget(parent)
{
    CElement* element = GetElement();
    if (element == nullptr || GetInnerElement() == nullptr) {
        return;
    }
    m_label = CTextLabel::Create(GetInnerElement());
    if (m_label == nullptr) {
        return;
    }
    m_label->SetMultiLine(false);
    m_label->SetWordWrap(false);
    m_label->SetHorizontalAlignment(0);
    m_label->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_label->SetText(m_shown.c_str());
    element->SetFill(true);
    element->SetFrame(true);
    element->SetShadow(true);
}

// The label may already be gone with the element tree: only the texts are wiped here.
CEditBox::~CEditBox()
{
    Wipe(m_edit);
    Wipe(m_shown);
    Wipe(m_committed);
}

void CEditBox::WipeBuffers()
{
    Wipe(m_edit);
    Wipe(m_shown);
    if (m_label != nullptr) {
        m_label->SetText(m_shown.c_str());
    }
}

void CEditBox::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        if (p->Id == ATTRIBUTE_MULTI_LINE) {
            m_label->SetMultiLine(p->ReadBool());
            m_label->SetText(m_shown.c_str());
        } else if (p->Id == ATTRIBUTE_LABEL_X) {
            m_label->GetElement()->SetX(static_cast<int32_t>(p->ReadUint32()));
        } else if (p->Id == ATTRIBUTE_COMMIT_ON_CHANGE) {
            m_commitOnChange = p->ReadBool();
        }
    }
    m_looks.Take(list);
    if (const uint8_t* font = m_looks.FontKey(); font != nullptr) {
        m_label->SetFontKey(font);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_label->SetFontSize(static_cast<int32_t>(size));
    }
    if (const uint32_t text = GetAttribute(ATTRIBUTE_TEXT_COLOUR); text != 0) {
        m_label->GetElement()->SetTextColour(text);
    }
    OnWidthChanged();
    OnHeightChanged();
    ApplyEditColours();
}

bool CEditBox::IsNumber() const
{
    return IsNumberKind(m_valueKind);
}

bool CEditBox::IsPassword() const
{
    return m_valueKind == VALUE_PASSWORD;
}

bool CEditBox::IsSigned() const
{
    return m_valueKind >= VALUE_INT8 && m_valueKind <= VALUE_INT64;
}

void CEditBox::SetValueKind(uint32_t kind)
{
    m_valueKind = kind;
    DeriveLengths();
}

void CEditBox::SetEditLimits(const EDIT_LIMITS& limits)
{
    m_limits = limits;
    m_hasLimits = true;
    DeriveLengths();
}

// A number's longest text is that of the wider limit (a -100..50 box takes four characters); no
// number is refused for being short, the range decides.
void CEditBox::DeriveLengths()
{
    if (!m_hasLimits) {
        return;
    }
    if (IsNumber()) {
        const uint8_t flag = m_limits.DisplayFlag;
        if (flag != DISPLAY_SIGNED && flag != DISPLAY_UNSIGNED && flag != DISPLAY_HEX) {
            return;
        }
        const uint16_t longest = std::max(CountValueDigits(m_limits.Minimum, flag, m_valueKind),
                                          CountValueDigits(m_limits.Maximum, flag, m_valueKind));
        m_minimumLength = 0;
        m_maximumLength = std::max<uint16_t>(longest, 1);
    } else if (IsStringKind(m_valueKind) || IsPassword()) {
        m_minimumLength = m_limits.MinimumLength;
        m_maximumLength = m_limits.MaximumLength;
    } else {
        m_minimumLength = 0;
        m_maximumLength = 0;
    }
}

void CEditBox::SetItems(std::span<const uint8_t> value)
{
    m_value.assign(value.begin(), value.end());
    m_hasValue = true;
    WipeBuffers();
    m_modified = false;
    Wipe(m_committed);
    m_committed = FormatValueText(m_value, m_valueKind, m_limits.DisplayFlag).value_or(std::u16string());
    std::fill(m_value.begin(), m_value.end(), 0);
    SetEditText(m_committed);
    Show();
    CElement* label = m_label->GetElement();
    if (label->GetAutoSizeHeightOnly() || label->GetAutoSizeBoth()) {
        GetElement()->SetHeight(label->GetHeight() + 2 * m_verticalMargin);
    }
    if (label->GetAutoSizeWidthOnly() || label->GetAutoSizeBoth()) {
        GetElement()->SetWidth(label->GetWidth() + 2 * m_horizontalMargin);
    }
}

// Every copy into the edit buffer is cut to the box's room, whatever its source.
void CEditBox::SetEditText(std::u16string_view text)
{
    Wipe(m_edit);
    if (HasBuffer()) {
        m_edit.assign(text.substr(0, m_maximumLength));
    }
}

void CEditBox::Show()
{
    Wipe(m_shown);
    if (IsPassword()) {
        m_shown.assign(m_edit.size(), MASK_CHARACTER);
    } else {
        m_shown = HasBuffer() ? m_edit : m_committed;
    }
    m_label->SetText(m_shown.c_str());
    GetElement()->Invalidate();
}

void CEditBox::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyEditColours();
    }
}

void CEditBox::ApplyEditColours()
{
    struct LOOK {
        uint32_t Text;
        uint32_t Background;
    };
    LOOK look{ATTRIBUTE_TEXT_COLOUR, ATTRIBUTE_BACKGROUND};
    if (GetState() == STATE_INACTIVE) {
        look = {ATTRIBUTE_TEXT_INACTIVE, ATTRIBUTE_BACKGROUND_INACTIVE};
    } else if (IsHovered() && IsFocused()) {
        look = {ATTRIBUTE_TEXT_HOVER_FOCUSED, ATTRIBUTE_BACKGROUND_HOVER_FOCUSED};
    } else if (IsHovered()) {
        look = {ATTRIBUTE_TEXT_HOVER, ATTRIBUTE_BACKGROUND_HOVER};
    } else if (IsFocused()) {
        look = {ATTRIBUTE_TEXT_FOCUSED, ATTRIBUTE_BACKGROUND_FOCUSED};
    }
    const ARGB background = GetAttribute(look.Background);
    if (background != GetElement()->GetBackgroundColour() &&
        (background != 0 || look.Background == ATTRIBUTE_BACKGROUND)) {
        GetElement()->SetBackgroundColour(background);
    }
    const ARGB text = GetAttribute(look.Text);
    if (text != 0 && text != m_label->GetElement()->GetTextColour()) {
        m_label->GetElement()->SetTextColour(text);
    }
    ApplyStateColours();
}

void CEditBox::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    CElement* label = m_label != nullptr ? m_label->GetElement() : nullptr;
    if (label != nullptr && !label->GetAutoSizeWidthOnly() && !label->GetAutoSizeBoth()) {
        label->SetWidth(GetInnerElement()->GetWidth() - label->GetX());
    }
}

void CEditBox::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    CElement* label = m_label != nullptr ? m_label->GetElement() : nullptr;
    if (label != nullptr && !label->GetAutoSizeHeightOnly() && !label->GetAutoSizeBoth()) {
        label->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CEditBox::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyEditColours();
}

void CEditBox::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyEditColours();
}

void CEditBox::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyEditColours();
}

void CEditBox::HideKeyboard()
{
    if (const auto hide = GetWidgetServices().HideKeyboard) {
        hide();
    }
}

// A keyboard pinned by its hot key is only brought to the front: it is not the box's to hide.
// Otherwise the box shows it when hidden and marks it as its own.
void CEditBox::OpenKeyboard(uint32_t layout)
{
    const WIDGET_SERVICES& keyboard = GetWidgetServices();
    if (keyboard.InitKeyboard == nullptr || !keyboard.InitKeyboard()) {
        return;
    }
    if (layout != 0 && keyboard.SetKeyboardLayout != nullptr) {
        keyboard.SetKeyboardLayout(layout);
    }
    if (gOskShownByToggle) {
        if (keyboard.RaiseKeyboard != nullptr) {
            keyboard.RaiseKeyboard();
        }
        return;
    }
    if (keyboard.IsKeyboardVisible != nullptr && keyboard.IsKeyboardVisible()) {
        return;
    }
    if (keyboard.ShowKeyboard != nullptr) {
        keyboard.ShowKeyboard();
    }
    if (keyboard.RaiseKeyboard != nullptr) {
        keyboard.RaiseKeyboard();
    }
    gOskShownByEdit = true;
}

void CEditBox::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    uint32_t layout = 0;
    if (!IsNumber() || m_limits.DisplayFlag == DISPLAY_HEX) {
        layout = KEYBOARD_FULL;
    } else if (m_limits.DisplayFlag == DISPLAY_SIGNED || m_limits.DisplayFlag == DISPLAY_UNSIGNED) {
        layout = KEYBOARD_NUMERIC;
    }
    OpenKeyboard(layout);
    ApplyEditColours();
}

void CEditBox::OnPointerUpOutside(int32_t x, int32_t y, uint32_t, CElement*)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    const auto over = GetWidgetServices().IsOverKeyboard;
    const int32_t screenX = GetElement()->GetScreenX() + x;
    const int32_t screenY = GetElement()->GetScreenY() + y;
    if (over == nullptr || !over(screenX, screenY)) {
        HideKeyboard();
    }
    CRef<CWidget> hold(this);
    if (m_commitOnChange && m_modified) {
        OnNavigate(ACTION_ENTER);
        m_modified = false;
    }
    ApplyEditColours();
}

void CEditBox::OnBlur()
{
    CRef<CWidget> hold(this);
    CNodeWidget::OnBlur();
    if (m_edit.empty() && !m_committed.empty()) {
        SetEditText(m_committed);
        Show();
    }
    if (m_commitOnChange && m_modified) {
        OnNavigate(ACTION_ENTER);
        m_modified = false;
    }
    ApplyEditColours();
    HideKeyboard();
}

bool CEditBox::InRange(uint64_t value) const
{
    if (IsSigned()) {
        const auto v = static_cast<int64_t>(value);
        return v >= static_cast<int64_t>(m_limits.Minimum) && v <= static_cast<int64_t>(m_limits.Maximum);
    }
    return value >= m_limits.Minimum && value <= m_limits.Maximum;
}

// Down to the nearest point of the grid that starts at the minimum. The value lies within the
// limits, so its distance from the minimum is exact in 64 bits for either signedness.
uint64_t CEditBox::SnapToStep(uint64_t value) const
{
    if (m_limits.Step == 0) {
        return value;
    }
    return value - (value - m_limits.Minimum) % m_limits.Step;
}

std::vector<uint8_t> CEditBox::NumberBytes(uint64_t value) const
{
    std::vector<uint8_t> bytes(NumberWidth(m_valueKind));
    std::memcpy(bytes.data(), &value, bytes.size());
    return bytes;
}

void CEditBox::SendText(uint32_t code)
{
    std::u16string text = m_edit;
    SendEvent(code, text.data());
    Wipe(text);
}

bool CEditBox::CommitNumber()
{
    const PARSED_VALUE parsed = ParseValueText(m_edit, m_valueKind, m_limits.DisplayFlag);
    if (parsed.Kind != PARSED_VALUE::NUMBER || !InRange(parsed.Number)) {
        return false;
    }
    std::vector<uint8_t> value = NumberBytes(parsed.Number);
    m_committed = m_edit;
    if (GetElement()->IsFocusable()) {
        SendEvent(GUI_EVENT_ACTIVATE, value.data());
    }
    return true;
}

bool CEditBox::EnterNumber()
{
    const PARSED_VALUE parsed = ParseValueText(m_edit, m_valueKind, m_limits.DisplayFlag);
    m_modified = false;
    if (parsed.Kind == PARSED_VALUE::NUMBER && InRange(parsed.Number)) {
        const uint64_t snapped = SnapToStep(parsed.Number);
        if (snapped != parsed.Number) {
            const std::vector<uint8_t> bytes = NumberBytes(snapped);
            const auto text = FormatValueText(bytes, m_valueKind, m_limits.DisplayFlag);
            if (text.has_value() && text->size() <= m_maximumLength) {
                SetEditText(*text);
                m_committed = m_edit;
                Show();
            }
        }
        return CommitNumber();
    }
    CRef<CWidget> hold(this);
    if (const auto show = GetWidgetServices().ShowInvalidRange) {
        show(GetData());
    }
    SetEditText(m_committed);
    Show();
    return false;
}

void CEditBox::EnterString()
{
    if (m_edit.size() >= m_minimumLength && m_edit.size() <= m_maximumLength) {
        SendText(GUI_EVENT_ACTIVATE);
    } else {
        SetEditText(m_committed);
        Show();
    }
}

void CEditBox::EnterPassword()
{
    CRef<CWidget> hold(this);
    // A setup question's password is set in the page's popup, which Enter opens.
    const auto* row = HasCommandHandler() ? static_cast<const GUI_NODE_DATA*>(GetData()) : nullptr;
    if (row != nullptr && row->Class == NODE_CLASS_ENGINE_ROW) {
        SendText(GUI_EVENT_ACTIVATE);
        return;
    }
    for (CElement* e = GetElement()->GetParent(); e != nullptr; e = e->GetParent()) {
        if (e->GetDelegate() != nullptr && e->GetDelegate()->OnNavigate(ACTION_DOWN)) {
            break;
        }
    }
    const auto* data = static_cast<const GUI_NODE_DATA*>(GetData());
    if (HasCommandHandler() && data->RowKind == ROW_KIND_NETWORK_PASSWORD) {
        SendText(GUI_EVENT_ACTIVATE);
    }
}

bool CEditBox::StepNumber(bool up)
{
    if (m_committed.empty()) {
        return false;
    }
    StartEditing();
    const PARSED_VALUE parsed = ParseValueText(m_committed, m_valueKind, m_limits.DisplayFlag);
    if (parsed.Kind != PARSED_VALUE::NUMBER || !InRange(parsed.Number)) {
        return false;
    }
    const uint64_t value = parsed.Number;
    // Distances to the limits are exact in 64 bits, so no step wraps round.
    const uint64_t room = up ? m_limits.Maximum - value : value - m_limits.Minimum;
    if (room < m_limits.Step || m_limits.Step == 0) {
        return false;
    }
    const uint64_t next = up ? value + m_limits.Step : value - m_limits.Step;
    const std::vector<uint8_t> bytes = NumberBytes(next);
    const auto text = FormatValueText(bytes, m_valueKind, m_limits.DisplayFlag);
    if (text.has_value() && text->size() <= m_maximumLength) {
        SetEditText(*text);
        m_committed = m_edit;
        Show();
        if (m_commitOnChange) {
            OnNavigate(ACTION_ENTER);
        }
    }
    return false;
}

bool CEditBox::OfferPasswordKey(uint32_t action, char16_t& character)
{
    if (!HasCommandHandler()) {
        return true;
    }
    CRef<CWidget> hold(this);
    uint32_t code = action;
    GetCommandHandler()(GetData(), &code, &character);
    return character != DROPPED_KEY && character != DROPPED_KEY_MARK;
}

bool CEditBox::StepKey(uint32_t action, char16_t character)
{
    if (IsPassword()) {
        if (character < FIRST_PRINTABLE || !HasBuffer() || m_edit.size() >= m_maximumLength) {
            return false;
        }
        if (OfferPasswordKey(action, character) && HasBuffer() && m_edit.size() < m_maximumLength) {
            m_edit.push_back(character);
            Show();
        }
        return true;
    }
    if (IsNumber()) {
        return StepNumber(action == ACTION_PLUS);
    }
    if (m_commitOnChange) {
        gEditStepKeyMark = action == ACTION_PLUS ? EDIT_STEP_PLUS : EDIT_STEP_MINUS;
        CRef<CWidget> hold(this);
        OnNavigate(ACTION_ENTER);
        gEditStepKeyMark = 0;
    } else {
        TypeCharacter(ACTION_LETTER, character);
    }
    return false;
}

void CEditBox::StartEditing()
{
    if (!m_modified) {
        SendEvent(GUI_EVENT_EDIT_STARTED, nullptr);
    }
}

bool CEditBox::Backspace(uint32_t action)
{
    if (m_edit.empty()) {
        return false;
    }
    CRef<CWidget> hold(this);
    StartEditing();
    m_edit[m_edit.size() - 1] = 0;
    m_edit.pop_back();
    m_modified = true;
    if (IsPassword()) {
        char16_t character = BACKSPACE_CHARACTER;
        OfferPasswordKey(action, character);
    }
    Show();
    return true;
}

bool CEditBox::TypeCharacter(uint32_t action, char16_t character)
{
    if (character < FIRST_PRINTABLE || !HasBuffer()) {
        return false;
    }
    const bool replaces = !m_modified && m_commitOnChange;
    if (!replaces && m_edit.size() >= m_maximumLength) {
        return false;
    }
    // A character that a number cannot hold is taken and ignored: it changes nothing.
    if (IsNumber()) {
        character = m_limits.DisplayFlag == DISPLAY_HEX ? UpperHexDigit(character)
                                                        : (IsDecimalDigit(character) ? character : 0);
        if (character == 0) {
            return true;
        }
    }
    CRef<CWidget> hold(this);
    if (IsPassword() && !OfferPasswordKey(action, character)) {
        return true;
    }
    StartEditing();
    m_modified = true;
    if (replaces) {
        Wipe(m_edit);
    }
    if (HasBuffer() && m_edit.size() < m_maximumLength) {
        m_edit.push_back(character);
    }
    Show();
    return true;
}

bool CEditBox::OnNavigate(uint32_t action)
{
    const char16_t character = LastKeyCharacter();
    switch (action) {
    case ACTION_ENTER: {
        if (!HasBuffer()) {
            return false;
        }
        CRef<CWidget> hold(this);
        CElementRef keepElement(GetElement());
        if (IsPassword()) {
            EnterPassword();
        } else if (IsNumber()) {
            EnterNumber();
        } else {
            EnterString();
        }
        HideKeyboard();
        m_modified = false;
        return true;
    }
    case ACTION_PLUS:
    case ACTION_MINUS:
        return StepKey(action, character);
    case ACTION_BACKSPACE:
        return Backspace(action);
    case ACTION_SPACE:
        if (m_valueKind == VALUE_STRING && HasBuffer() && m_edit.size() < m_maximumLength) {
            StartEditing();
            m_edit.push_back(u' ');
            m_modified = true;
            Show();
            return true;
        }
        return false;
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
    case ACTION_TAB:
        return CNodeWidget::OnNavigate(action);
    default:
        return TypeCharacter(action, character);
    }
}
