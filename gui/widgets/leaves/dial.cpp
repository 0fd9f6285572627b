#include "gui/widgets/leaves/dial.h"

#include <cstring>
#include <new>

#include "gui/framework/font_table.h"
#include "gui/widgets/values/value_text.h"

namespace {

constexpr int32_t QUARTER_TURN = 90;
constexpr int32_t FULL_TURN = 360;
constexpr float LABEL_GAP = 20.0F;

} // namespace

CDial* CDial::Create(CElement* parent)
{
    auto* dial = new (std::nothrow) CDial(parent);
    if (dial != nullptr && (dial->GetElement() == nullptr || dial->m_label == nullptr)) {
        dial->Release();
        return nullptr;
    }
    return dial;
}

CDial::CDial(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_needle = CElement::Create(GetInnerElement());
    m_secondNeedle = m_needle != nullptr ? CElement::Create(GetInnerElement()) : nullptr;
    m_label = m_secondNeedle != nullptr ? CTextLabel::Create(GetInnerElement()) : nullptr;
    if (m_label == nullptr) {
        return;
    }
    m_label->SetFontSize(CTextLabel::DEFAULT_FONT_SIZE);
    m_label->SetMultiLine(false);
    m_label->SetWordWrap(false);
    m_label->GetElement()->SetAutoSizeBoth(true);
    m_label->GetElement()->SetTextColour(0xFF404040);
    m_label->SetText(m_valueText.c_str());
}

void CDial::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    for (const GUI_PROPERTY* p = list; p != nullptr; p = p->Next) {
        CElement* imageOf = nullptr;
        switch (p->Id) {
        case ATTRIBUTE_FACE:
            imageOf = GetElement();
            break;
        case ATTRIBUTE_NEEDLE:
            imageOf = m_needle;
            break;
        case ATTRIBUTE_SECOND_NEEDLE:
            imageOf = m_secondNeedle;
            break;
        case ATTRIBUTE_START_ANGLE:
            m_startAngle = static_cast<int32_t>(p->ReadUint32());
            break;
        case ATTRIBUTE_END_ANGLE:
            m_endAngle = static_cast<int32_t>(p->ReadUint32());
            break;
        case ATTRIBUTE_FACE_FILE:
        case ATTRIBUTE_SECOND_NEEDLE_FILE:
            GetElement()->SetDrawImage(true);
            break;
        default:
            break;
        }
        // Image sources are file GUIDs with the file's own image.
        if (imageOf != nullptr && p->Size == PROPERTY_VALUE_MAX) {
            imageOf->SetDrawImage(true);
            imageOf->LoadImage(p->Value, 0);
        }
    }
}

int32_t CDial::NeedleAngle(uint32_t value) const
{
    const double span = static_cast<double>(m_endAngle - m_startAngle);
    return m_startAngle + QUARTER_TURN + static_cast<int32_t>(span * value / SCALE_MAXIMUM);
}

void CDial::SetItems(std::span<const uint8_t> value)
{
    uint16_t v = 0;
    if (value.size() >= sizeof(v)) {
        std::memcpy(&v, value.data(), sizeof(v));
    }
    const int32_t angle = NeedleAngle(v);
    m_needle->SetRotation(angle);
    m_secondNeedle->SetRotation(angle);
    const uint8_t bytes[sizeof(uint64_t)] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    const uint32_t kind = IsNumberKind(m_valueKind) ? m_valueKind : VALUE_UINT16;
    m_valueText = FormatValueText(bytes, kind, m_displayFlag).value_or(std::u16string());
    m_label->SetText(m_valueText.c_str());
    GetElement()->Invalidate();
}

void CDial::SetEditLimits(const EDIT_LIMITS& limits)
{
    if (m_valueKind >= VALUE_INT8 && m_valueKind <= VALUE_INT64) {
        m_displayFlag = limits.DisplayFlag;
    }
}

void CDial::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    GetElement()->SetVisible(state != STATE_HIDDEN);
    GetElement()->SetActive(state == STATE_ACTIVE);
}

void CDial::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_label == nullptr) {
        return;
    }
    const int32_t width = GetInnerElement()->GetWidth();
    for (CElement* needle : {m_needle, m_secondNeedle}) {
        needle->SetWidth(width);
        needle->SetPivotX(NEEDLE_PIVOT);
    }
    m_label->GetElement()->SetX(static_cast<int32_t>(LABEL_PLACE * static_cast<float>(width)));
}

void CDial::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_label == nullptr) {
        return;
    }
    const int32_t height = GetInnerElement()->GetHeight();
    for (CElement* needle : {m_needle, m_secondNeedle}) {
        needle->SetHeight(height);
        needle->SetPivotY(NEEDLE_PIVOT);
    }
    m_label->GetElement()->SetY(static_cast<int32_t>(LABEL_PLACE * static_cast<float>(height)));
}

std::u16string CDial::TickLabel(int32_t index) const
{
    const int32_t span = m_endAngle - m_startAngle;
    if (span <= 0) {
        return {};
    }
    const auto value =
        static_cast<uint64_t>(SCALE_MAXIMUM * MAJOR_STEP * static_cast<float>(index) / static_cast<float>(span));
    return value == 0 ? std::u16string() : FormatUnsigned(value);
}

bool CDial::ShowsTickLabel(float angle) const
{
    // On a full circle the last label would cover the first.
    return !(m_endAngle - m_startAngle == FULL_TURN && angle >= static_cast<float>(m_endAngle));
}

// A face without ticks when the angles leave no arc to draw on.
void CDial::Draw(CCanvas& canvas)
{
    CNodeWidget::Draw(canvas);
    if (m_endAngle <= m_startAngle) {
        return;
    }
    const auto width = static_cast<float>(GetElement()->GetWidth());
    const auto height = static_cast<float>(GetElement()->GetHeight());
    const float cx = width / 2;
    const float cy = height / 2;
    const float top = height * (1 - RING) * 0.5F;
    PAINT tick;
    tick.Style = PAINT_STYLE::STROKE;
    PAINT label;
    label.TextSize = LABEL_SIZE;
    label.Colour = LABEL_COLOUR;
    label.Typeface = GetFontTable().Select(nullptr);
    canvas.Save();
    canvas.Rotate(static_cast<float>(QUARTER_TURN + m_startAngle), cx, cy);
    int32_t major = 0;
    for (float a = static_cast<float>(m_startAngle); a <= static_cast<float>(m_endAngle); a += MINOR_STEP) {
        const float offset = a - static_cast<float>(m_startAngle);
        const bool isMajor = static_cast<int32_t>(offset) % static_cast<int32_t>(MAJOR_STEP) == 0;
        tick.StrokeWidth = isMajor ? MAJOR_WIDTH : MINOR_WIDTH;
        tick.Colour = isMajor ? MAJOR_COLOUR : MINOR_COLOUR;
        const float length = isMajor ? MAJOR_LENGTH : MINOR_LENGTH;
        canvas.DrawLine(cx, top, cx, top + length, tick);
        if (isMajor && ShowsTickLabel(a)) {
            const std::u16string text = TickLabel(major);
            const float x = (width - static_cast<float>(text.size()) * LABEL_SIZE / 2) / 2;
            canvas.DrawText(text, x, top + MAJOR_LENGTH + LABEL_GAP, label);
        }
        major += isMajor ? 1 : 0;
        canvas.Rotate(MINOR_STEP, cx, cy);
    }
    canvas.Restore();
}
