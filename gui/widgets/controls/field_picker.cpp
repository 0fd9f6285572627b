#include "gui/widgets/controls/field_picker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gui/framework/event_context.h"
#include "gui/widgets/looks/property_list.h"
#include "gui/widgets/values/calendar.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr int32_t STEP_BUTTON_HEIGHT = 16;
constexpr int32_t FIELD_HEIGHT = 28;
constexpr uint32_t BUTTON_FORWARDED[] = {ATTRIBUTE_TEXT_COLOUR,  ATTRIBUTE_BACKGROUND,    ATTRIBUTE_FONT_SIZE,
                                         ATTRIBUTE_TEXT_FOCUSED, ATTRIBUTE_TEXT_INACTIVE, ATTRIBUTE_TEXT_HOVER,
                                         CStateLooks::FONT_KEY};

std::u16string TwoDigits(int32_t value)
{
    const auto v = static_cast<uint32_t>(std::clamp(value, 0, 99));
    return {static_cast<char16_t>(u'0' + v / 10), static_cast<char16_t>(u'0' + v % 10)};
}

int32_t Wrap(int32_t value, bool up, int32_t first, int32_t last)
{
    if (up) {
        return value >= last ? first : value + 1;
    }
    return value <= first ? last : value - 1;
}

} // namespace

CFieldPicker::CFieldPicker(CElement* parent) : CNodeWidget(parent)
{
    for (auto& group : m_images) {
        for (LOOK_IMAGE& image : group) {
            std::memcpy(image.File.data(), RESOURCE_IMAGE_FILE_GUID, sizeof(RESOURCE_IMAGE_FILE_GUID));
        }
    }
    CElement* inner = GetInnerElement();
    if (inner == nullptr) {
        return;
    }
    m_valueLabel = CTextLabel::Create(inner);
    m_editor = m_valueLabel != nullptr ? CElement::Create(inner) : nullptr;
    if (m_editor == nullptr) {
        return;
    }
    m_valueLabel->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
    m_valueLabel->SetHorizontalAlignment(1);
    m_valueLabel->SetMultiLine(false);
    m_valueLabel->SetWordWrap(false);
    CElement* label = m_valueLabel->GetElement();
    label->SetAutoSizeHeightOnly(true);
    label->SetWidth(DEFAULT_LABEL_WIDTH);
    label->SetTextColour(0xFFFFFFFF);
    m_valueLabel->SetText(m_valueText.c_str());
    m_editor->SetVisible(false);
    m_flow = CFlowLayout::Create();
    if (m_flow != nullptr) {
        m_editor->SetLayoutObserver(m_flow);
        m_flow->Release();
    }
    for (size_t i = 0; i < FIELDS; ++i) {
        m_bindings[i] = {this, i, true};
        m_up[i] = MakeButton(OnStepCommand, &m_bindings[i]);
    }
    for (size_t i = 0; i < FIELDS; ++i) {
        m_fields[i] = CTextLabel::Create(m_editor);
        if (m_fields[i] == nullptr) {
            return;
        }
        m_fields[i]->SetFontSize(ScaleVertical(DEFAULT_FONT_SIZE));
        m_fields[i]->SetHorizontalAlignment(1);
        m_fields[i]->SetMultiLine(false);
        m_fields[i]->SetWordWrap(false);
        m_fields[i]->GetElement()->SetTextColour(FIELD_TEXT_COLOUR);
        m_fields[i]->GetElement()->SetVisible(false);
        m_fields[i]->GetElement()->SetFocusable(true);
        m_fields[i]->SetText(m_fieldTexts[i].c_str());
    }
    for (size_t i = 0; i < FIELDS; ++i) {
        m_bindings[FIELDS + i] = {this, i, false};
        m_down[i] = MakeButton(OnStepCommand, &m_bindings[FIELDS + i]);
    }
    m_set = MakeButton(OnSet, this);
    m_cancel = MakeButton(OnCancel, this);
    if (m_cancel != nullptr) {
        m_set->SetText(u"Set");
        m_cancel->SetText(u"Cancel");
        m_set->GetElement()->SetAcceptsPointer(true);
        m_cancel->GetElement()->SetAcceptsPointer(true);
    }
}

CFieldPicker::~CFieldPicker() = default;

CButton* CFieldPicker::MakeButton(GUI_COMMAND_HANDLER handler, void* data)
{
    CButton* button = m_editor != nullptr ? CButton::Create(m_editor) : nullptr;
    if (button != nullptr) {
        button->SetCommandHandler(handler, data);
        button->SetState(STATE_HIDDEN);
    }
    return button;
}

bool CFieldPicker::IsMember(const CElement* element) const
{
    if (element == GetElement() || element == m_editor) {
        return true;
    }
    for (size_t i = 0; i < FIELDS; ++i) {
        if (element == m_up[i]->GetElement() || element == m_down[i]->GetElement() ||
            element == m_fields[i]->GetElement()) {
            return true;
        }
    }
    return element == m_set->GetElement() || element == m_cancel->GetElement() ||
           (m_editor != nullptr && m_editor->IsAncestorOf(element));
}

bool CFieldPicker::TakeImageAttribute(const GUI_PROPERTY& p)
{
    for (size_t group = 0; group < GROUPS; ++group) {
        for (size_t look = 0; look < IMAGE_LOOKS; ++look) {
            LOOK_IMAGE& image = m_images[group][look];
            if (p.Id == ATTRIBUTE_IMAGE_FILE[group][look]) {
                // A file named alone shows its own image at once.
                image.File.fill(0);
                std::memcpy(image.File.data(), p.Value, std::min<size_t>(p.Size, image.File.size()));
                image.FileGiven = true;
                image.Index = 0;
                ApplyImage(group, look);
                return true;
            }
            if (p.Id == ATTRIBUTE_INDEXED_FILE[group][look]) {
                image.File.fill(0);
                std::memcpy(image.File.data(), p.Value, std::min<size_t>(p.Size, image.File.size()));
                image.FileGiven = false;
                if (image.Index != 0) {
                    ApplyImage(group, look);
                }
                return true;
            }
            if (p.Id == ATTRIBUTE_IMAGE_INDEX[group][look]) {
                image.FileGiven = false;
                image.Index = p.ReadUint16();
                if (image.Index != 0) {
                    ApplyImage(group, look);
                }
                return true;
            }
        }
    }
    return false;
}

void CFieldPicker::ApplyImage(size_t group, size_t look)
{
    const LOOK_IMAGE& image = m_images[group][look];
    const auto apply = [&](CButton* button) {
        if (look == IMAGE_NORMAL) {
            button->SetImage(image);
        } else if (look == IMAGE_HOVER) {
            button->SetImageA(image);
        } else {
            button->SetImageB(image);
        }
        button->ApplyButtonLooks();
    };
    if (group == GROUP_STEP_UP || group == GROUP_STEP_DOWN) {
        for (CButton* button : group == GROUP_STEP_UP ? m_up : m_down) {
            apply(button);
        }
    } else {
        apply(group == GROUP_SET ? m_set : m_cancel);
    }
}

void CFieldPicker::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_cancel == nullptr) {
        return;
    }
    CPropertyList forButtons;
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        const uint32_t value = p->ReadUint32();
        if (std::find(std::begin(BUTTON_FORWARDED), std::end(BUTTON_FORWARDED), p->Id) != std::end(BUTTON_FORWARDED)) {
            forButtons.SetBytes(p->Id, p->Value, p->Size);
        }
        if (p->Id == ATTRIBUTE_VALUE_ALIGN) {
            m_valueLabel->SetHorizontalAlignment(static_cast<int32_t>(value));
        } else if (p->Id == ATTRIBUTE_LABEL_X) {
            m_valueLabel->GetElement()->SetX(static_cast<int32_t>(value));
        } else if (p->Id == ATTRIBUTE_LABEL_RESERVE) {
            m_valueLabel->SetInsets(static_cast<int32_t>(value), 0);
        } else if (p->Id == ATTRIBUTE_FIELD_WIDTH) {
            m_fieldWidth = static_cast<int32_t>(value);
        } else if (p->Id == ATTRIBUTE_FIELD_HEIGHT) {
            m_fieldHeight = static_cast<int32_t>(value);
        } else {
            (void)TakeImageAttribute(*p);
        }
    }
    if (!forButtons.Empty()) {
        m_set->ApplyAttributes(forButtons.List());
        m_cancel->ApplyAttributes(forButtons.List());
    }
    CStateLooks looks;
    looks.Take(list);
    if (const uint8_t* font = looks.FontKey(); font != nullptr) {
        m_valueLabel->SetFontKey(font);
    }
    if (const uint32_t size = GetAttribute(ATTRIBUTE_FONT_SIZE); size != 0) {
        m_valueLabel->SetFontSize(static_cast<int32_t>(size));
        for (CTextLabel* field : m_fields) {
            field->SetFontSize(static_cast<int32_t>(size));
        }
    }
    if (const ARGB background = GetAttribute(ATTRIBUTE_BACKGROUND); background != 0) {
        m_valueLabel->GetElement()->SetBackgroundColour(background);
        for (CTextLabel* field : m_fields) {
            field->GetElement()->SetBackgroundColour(background);
        }
    }
    m_valueLabel->GetElement()->SetWidth(GetInnerElement()->GetWidth());
    if (m_flow != nullptr) {
        m_flow->SetLeftPadding(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LEFT_PADDING))));
        m_flow->SetTopPadding(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_TOP_PADDING))));
        m_flow->SetHorizontalGap(ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_HORIZONTAL_GAP))));
        m_flow->SetLineGap(ScaleVertical(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LINE_GAP))));
    }
    OnWidthChanged();
    ApplyPickerColours();
}

void CFieldPicker::SetItems(std::span<const uint8_t> value)
{
    if (value.size() < sizeof(EFI_TIME)) {
        return;
    }
    std::memcpy(&m_record, value.data(), sizeof(m_record));
    m_hasRecord = true;
    m_valueText = FormatValueText(value, m_valueKind, DISPLAY_SIGNED).value_or(std::u16string());
    // The label keeps a pointer to the text: it is given the new one, empty or not.
    m_valueLabel->SetText(m_valueText.c_str());
    CElement* label = m_valueLabel->GetElement();
    if (label->GetAutoSizeHeightOnly() || label->GetAutoSizeBoth()) {
        GetElement()->SetHeight(m_valueText.empty() ? 0 : label->GetHeight() + 2 * m_verticalMargin);
    }
    if (label->GetAutoSizeWidthOnly() || label->GetAutoSizeBoth()) {
        GetElement()->SetWidth(m_valueText.empty() ? 0 : label->GetWidth() + 2 * m_horizontalMargin);
    }
}

void CFieldPicker::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyPickerColours();
    }
}

void CFieldPicker::ApplyPickerColours()
{
    if (m_open || m_valueLabel == nullptr) {
        return;
    }
    ARGB colour = 0;
    if (GetState() == STATE_INACTIVE) {
        colour = GetAttribute(ATTRIBUTE_TEXT_INACTIVE);
    }
    if (colour == 0 && IsHovered()) {
        colour = GetAttribute(ATTRIBUTE_TEXT_HOVER);
    }
    if (colour == 0 && IsFocused()) {
        colour = GetAttribute(ATTRIBUTE_TEXT_FOCUSED);
    }
    if (colour == 0) {
        colour = GetAttribute(ATTRIBUTE_TEXT_COLOUR);
    }
    if (colour != 0 && m_valueLabel->GetElement()->GetTextColour() != colour) {
        m_valueLabel->GetElement()->SetTextColour(colour);
    }
    // A closed picker's frame and fill follow its state too.
    ApplyStateColours();
}

// Three columns: each field with its step buttons, then "Set" and "Cancel" on a line of their own.
void CFieldPicker::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_cancel == nullptr) {
        return;
    }
    const int32_t inner = GetInnerElement()->GetWidth();
    CElement* label = m_valueLabel->GetElement();
    if (!label->GetAutoSizeWidthOnly() && !label->GetAutoSizeBoth()) {
        label->SetWidth(inner);
    }
    m_editor->SetWidth(inner);
    const int32_t gap = ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_HORIZONTAL_GAP)));
    const int32_t padding = ScaleHorizontal(static_cast<int32_t>(GetAttribute(ATTRIBUTE_LEFT_PADDING)));
    const int32_t room = std::max(inner - 2 * padding, 0);
    const int32_t column = m_fieldWidth != 0 ? m_fieldWidth : std::max((room - 2 * gap) / 3, 0);
    const int32_t height = m_fieldHeight != 0 ? m_fieldHeight : ScaleVertical(FIELD_HEIGHT);
    for (size_t i = 0; i < FIELDS; ++i) {
        for (CElement* e : {m_up[i]->GetElement(), m_down[i]->GetElement()}) {
            e->SetWidth(column);
            e->SetHeight(ScaleVertical(STEP_BUTTON_HEIGHT));
        }
        m_fields[i]->GetElement()->SetWidth(column);
        m_fields[i]->GetElement()->SetHeight(height);
    }
    for (CButton* button : {m_set, m_cancel}) {
        button->GetElement()->SetWidth(std::max((room - gap) / 2, 0));
        button->GetElement()->SetHeight(height);
    }
    if (m_flow != nullptr) {
        m_flow->Layout(m_editor);
    }
}

void CFieldPicker::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_editor == nullptr) {
        return;
    }
    if (m_open) {
        if (m_flow != nullptr) {
            m_flow->Layout(m_editor);
            const int32_t height = std::max(m_flow->GetContentHeight(), 0);
            if (height != m_lastEditorHeight) {
                m_lastEditorHeight = height;
                m_editor->SetHeight(height);
            }
        }
        return;
    }
    CElement* label = m_valueLabel->GetElement();
    if (!label->GetAutoSizeHeightOnly() && !label->GetAutoSizeBoth()) {
        label->SetHeight(GetInnerElement()->GetHeight());
    }
}

void CFieldPicker::OnFocus()
{
    CNodeWidget::OnFocus();
    ApplyPickerColours();
}

void CFieldPicker::OnBlur()
{
    CNodeWidget::OnBlur();
    ApplyPickerColours();
}

void CFieldPicker::SendTick(uint32_t argument)
{
    SendEvent(GUI_EVENT_TICK, &argument);
}

void CFieldPicker::SetMembersState(uint32_t state)
{
    for (size_t i = 0; i < FIELDS; ++i) {
        m_up[i]->SetState(state);
        m_down[i]->SetState(state);
        m_fields[i]->GetElement()->SetVisible(state != STATE_HIDDEN);
    }
    m_set->SetState(state);
    m_cancel->SetState(state);
    m_editor->SetVisible(state != STATE_HIDDEN);
}

void CFieldPicker::ShowField(size_t field)
{
    m_fieldTexts[field] = FormatField(field);
    m_fields[field]->SetText(m_fieldTexts[field].c_str());
    m_fields[field]->GetElement()->Invalidate();
}

void CFieldPicker::OpenEditor()
{
    if (GetState() != STATE_ACTIVE || m_open || m_cancel == nullptr) {
        return;
    }
    CRef<CWidget> hold(this);
    ApplyPickerColours();
    m_open = true;
    SendTick(PICKER_EVENT_EDITOR_OPENED);
    m_valueLabel->GetElement()->SetVisible(false);
    SetMembersState(STATE_ACTIVE);
    TakeWorking(m_record);
    for (size_t i = 0; i < FIELDS; ++i) {
        ShowField(i);
    }
    m_lastEditorHeight = -1;
    OnWidthChanged();
    OnHeightChanged();
    GetElement()->SetHeight(m_editor->GetHeight() + 2 * m_verticalMargin);
    CElement* chain[FIELDS + 2] = {};
    for (size_t i = 0; i < FIELDS; ++i) {
        chain[i] = m_fields[i]->GetElement();
    }
    chain[SET] = m_set->GetElement();
    chain[CANCEL] = m_cancel->GetElement();
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (receiver != nullptr) {
            receiver->InsertChain(GetElement(), chain, static_cast<int32_t>(std::size(chain)));
        }
    }
    m_current = 0;
    MoveTo(0);
}

void CFieldPicker::CloseEditor()
{
    if (!m_open) {
        return;
    }
    CRef<CWidget> hold(this);
    CElementRef keepElement(GetElement());
    SetMembersState(STATE_HIDDEN);
    CElement* chain[FIELDS + 2] = {};
    for (size_t i = 0; i < FIELDS; ++i) {
        chain[i] = m_fields[i]->GetElement();
        m_fields[i]->GetElement()->SetTextColour(FIELD_TEXT_COLOUR);
    }
    chain[SET] = m_set->GetElement();
    chain[CANCEL] = m_cancel->GetElement();
    SetFocus(GetEventContext(), GetElement());
    for (IKeyReceiver* receiver : GetEventContext().KeyReceivers) {
        if (receiver != nullptr) {
            receiver->RemoveChain(GetElement(), chain, static_cast<int32_t>(std::size(chain)));
        }
    }
    m_open = false;
    m_valueLabel->GetElement()->SetVisible(true);
    CElement* label = m_valueLabel->GetElement();
    GetElement()->SetHeight(label->GetHeight() + 2 * m_verticalMargin);
    SendTick(PICKER_EVENT_EDITOR_CLOSED);
    ApplyPickerColours();
}

void CFieldPicker::MoveTo(size_t member)
{
    const ARGB focused = GetAttribute(ATTRIBUTE_TEXT_FOCUSED);
    const ARGB normal = GetAttribute(ATTRIBUTE_TEXT_COLOUR);
    for (size_t i = 0; i < FIELDS; ++i) {
        const ARGB colour = i == member ? focused : normal;
        if (colour != 0) {
            m_fields[i]->GetElement()->SetTextColour(colour);
        }
    }
    m_current = member;
    CElement* target = member < FIELDS ? m_fields[member]->GetElement()
                       : member == SET ? m_set->GetElement()
                                       : m_cancel->GetElement();
    SetFocus(GetEventContext(), target);
    m_editor->Invalidate();
}

void CFieldPicker::Step(size_t field, bool up)
{
    StepField(field, up);
    ShowField(field);
}

void CFieldPicker::Commit()
{
    CRef<CWidget> hold(this);
    WriteWorking(m_record);
    SendEvent(GUI_EVENT_ACTIVATE, &m_record);
    CloseEditor();
}

void CFieldPicker::Cancel()
{
    CRef<CWidget> hold(this);
    SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    CloseEditor();
}

bool CFieldPicker::OnNavigate(uint32_t action)
{
    if (!m_open) {
        if (action == ACTION_ENTER) {
            OpenEditor();
            return true;
        }
        if (action == ACTION_ESC) {
            return false;
        }
        return CNodeWidget::OnNavigate(action);
    }
    const bool onButton = m_current >= FIELDS;
    switch (action) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
        if (onButton) {
            MoveTo(m_current == SET ? CANCEL : SET);
        } else {
            MoveTo((m_current + (action == ACTION_RIGHT ? 1 : FIELDS - 1)) % FIELDS);
        }
        return true;
    case ACTION_UP:
    case ACTION_DOWN:
        if (onButton) {
            MoveTo(m_current == SET ? CANCEL : SET);
        } else {
            Step(m_current, action == ACTION_UP);
        }
        return true;
    case ACTION_ENTER:
        if (m_current == CANCEL) {
            Cancel();
        } else {
            Commit();
        }
        return true;
    case ACTION_ESC:
        CloseEditor();
        return true;
    default:
        return false;
    }
}

void CFieldPicker::OnPointerUpOutside(int32_t, int32_t, uint32_t, CElement* target)
{
    if (GetState() != STATE_ACTIVE || target == nullptr || IsMember(target)) {
        return;
    }
    CloseEditor();
}

void CFieldPicker::OnStepCommand(void* data, uint32_t* code, void*)
{
    const auto* binding = static_cast<const STEP_BINDING*>(data);
    if (*code == GUI_EVENT_ACTIVATE && binding->Picker->m_open) {
        binding->Picker->Step(binding->Field, binding->Up);
    }
}

void CFieldPicker::OnSet(void* data, uint32_t* code, void*)
{
    auto* picker = static_cast<CFieldPicker*>(data);
    if (*code == GUI_EVENT_ACTIVATE) {
        picker->Commit();
    } else if (*code == GUI_EVENT_CANCEL) {
        picker->CloseEditor();
    }
}

void CFieldPicker::OnCancel(void* data, uint32_t* code, void*)
{
    auto* picker = static_cast<CFieldPicker*>(data);
    if (*code == GUI_EVENT_ACTIVATE) {
        picker->Cancel();
    } else if (*code == GUI_EVENT_CANCEL) {
        picker->CloseEditor();
    }
}

CDatePicker* CDatePicker::Create(CElement* parent)
{
    auto* picker = new (std::nothrow) CDatePicker(parent);
    if (picker != nullptr && (picker->GetElement() == nullptr || picker->GetCancelButton() == nullptr)) {
        picker->Release();
        return nullptr;
    }
    return picker;
}

enum DATE_FIELD : size_t {
    FIELD_DAY = 0,
    FIELD_MONTH = 1,
    FIELD_YEAR = 2,
};

void CDatePicker::TakeWorking(const EFI_TIME& record)
{
    m_working = {record.Day, record.Month, record.Year};
}

void CDatePicker::WriteWorking(EFI_TIME& record) const
{
    record.Day = static_cast<uint8_t>(m_working[FIELD_DAY]);
    record.Month = static_cast<uint8_t>(m_working[FIELD_MONTH]);
    record.Year = static_cast<uint16_t>(m_working[FIELD_YEAR]);
}

std::u16string CDatePicker::FormatField(size_t field) const
{
    if (field == FIELD_YEAR) {
        return FormatUnsigned(static_cast<uint64_t>(std::clamp(m_working[FIELD_YEAR], 0, 9999)));
    }
    return u" " + TwoDigits(m_working[field]) + u" ";
}

// The day never stands past the end of its month: it wraps at the month's last day, and a change of
// month or year lowers it to the new month's last day (Gregorian leap years).
void CDatePicker::StepField(size_t field, bool up)
{
    int32_t& day = m_working[FIELD_DAY];
    int32_t& month = m_working[FIELD_MONTH];
    int32_t& year = m_working[FIELD_YEAR];
    constexpr int32_t MONTHS = 12;
    if (field == FIELD_MONTH) {
        month = Wrap(std::clamp(month, 1, MONTHS), up, 1, MONTHS);
    } else if (field == FIELD_YEAR) {
        year = Wrap(std::clamp(year, FIRST_YEAR, LAST_YEAR), up, FIRST_YEAR, LAST_YEAR);
    }
    const int32_t last = DaysInMonth(static_cast<uint32_t>(year), static_cast<uint32_t>(std::clamp(month, 1, MONTHS)));
    if (field == FIELD_DAY) {
        day = Wrap(std::clamp(day, 1, last), up, 1, last);
    } else {
        day = std::min(day, last);
    }
}

CTimePicker* CTimePicker::Create(CElement* parent)
{
    auto* picker = new (std::nothrow) CTimePicker(parent);
    if (picker != nullptr && (picker->GetElement() == nullptr || picker->GetCancelButton() == nullptr)) {
        picker->Release();
        return nullptr;
    }
    return picker;
}

CTimePicker::CTimePicker(CElement* parent) : CFieldPicker(parent)
{
    if (CElement* label = GetContentElement()) {
        label->SetTextColour(FIELD_TEXT_COLOUR);
    }
}

void CTimePicker::TakeWorking(const EFI_TIME& record)
{
    m_working = {record.Hour, record.Minute, record.Second};
}

void CTimePicker::WriteWorking(EFI_TIME& record) const
{
    record.Hour = static_cast<uint8_t>(m_working[0]);
    record.Minute = static_cast<uint8_t>(m_working[1]);
    record.Second = static_cast<uint8_t>(m_working[2]);
}

std::u16string CTimePicker::FormatField(size_t field) const
{
    return field == 2 ? TwoDigits(m_working[field]) : u" " + TwoDigits(m_working[field]) + u" ";
}

void CTimePicker::StepField(size_t field, bool up)
{
    constexpr int32_t LAST[] = {23, 59, 59};
    m_working[field] = Wrap(std::clamp(m_working[field], 0, LAST[field]), up, 0, LAST[field]);
}
