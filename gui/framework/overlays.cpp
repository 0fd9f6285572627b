#include "gui/framework/overlays.h"

#include <new>

#include "gui/framework/screen_scale.h"

CTooltip* CTooltip::Create(CElement* parent)
{
    auto* tooltip = new (std::nothrow) CTooltip(parent);
    if (tooltip != nullptr && (tooltip->GetElement() == nullptr || tooltip->m_label == nullptr)) {
        CElement* element = tooltip->GetElement();
        if (element != nullptr) {
            element->RemoveFromParent();
        } else {
            tooltip->Release();
        }
        return nullptr;
    }
    return tooltip;
}

CTooltip::CTooltip(CElement* parent)
{
    CreateOwnElement(parent);
    CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    element->SetAutoSizeHeightOnly(true);
    m_label = CTextLabel::Create(element);
    if (m_label != nullptr) {
        m_label->SetFontSize(static_cast<int32_t>(BASE_FONT_SIZE * gScaleY));
        CElement* label = m_label->GetElement();
        label->SetTextColour(TEXT);
        label->SetAutoSizeHeightOnly(true);
        label->SetWidth(LABEL_WIDTH);
        m_label->SetVerticalAlignment(1);
    }
    element->SetWidth(100);
    element->SetHeight(100);
    element->SetBackgroundColour(BACKGROUND);
    element->SetVisible(false);
}

void CTooltip::Show(std::u16string_view text)
{
    if (m_label == nullptr || GetElement() == nullptr) {
        return;
    }
    m_text.assign(text);
    m_label->SetText(m_text.c_str());
    CElement* label = m_label->GetElement();
    GetElement()->SetWidth(label->GetWidth() + 2 * PADDING);
    GetElement()->SetHeight(label->GetHeight() + 2 * PADDING);
    label->SetNeedsLayout();
}

void CTooltip::OnXChanged()
{
    if (m_label != nullptr) {
        m_label->GetElement()->SetX(PADDING);
    }
}

void CTooltip::OnYChanged()
{
    if (m_label != nullptr) {
        m_label->GetElement()->SetY(PADDING);
    }
}

void CTooltip::OnWidthChanged()
{
    if (m_label != nullptr && GetElement() != nullptr) {
        m_label->GetElement()->SetWidth(GetElement()->GetWidth() - 2 * PADDING);
    }
}

namespace {

class CCursorWidget : public CWidget {
public:
    explicit CCursorWidget(CElement* parent) { CreateOwnElement(parent); }

private:
    ~CCursorWidget() override = default;
};

} // namespace

CWidget* CreateCursorElement(CElement* parent)
{
    auto* cursor = new (std::nothrow) CCursorWidget(parent);
    if (cursor == nullptr) {
        return nullptr;
    }
    CElement* element = cursor->GetElement();
    if (element == nullptr) {
        cursor->Release();
        return nullptr;
    }
    element->SetWidth(CURSOR_SIZE);
    element->SetHeight(CURSOR_SIZE);
    element->LoadImage(RESOURCE_IMAGE_FILE_GUID, IMAGE_CURSOR);
    element->SetDrawImage(true);
    // Only cached elements draw.
    element->SetCached(true);
    return cursor;
}

CEdgeIndicator* CEdgeIndicator::Create(CElement* parent)
{
    auto* indicator = new (std::nothrow) CEdgeIndicator(parent);
    if (indicator != nullptr && indicator->GetElement() == nullptr) {
        indicator->Release();
        return nullptr;
    }
    return indicator;
}

CEdgeIndicator::CEdgeIndicator(CElement* parent)
{
    CreateOwnElement(parent);
    if (CElement* element = GetElement()) {
        element->SetCached(true);
    }
}

void CEdgeIndicator::Draw(CCanvas& canvas)
{
    const CElement* element = GetElement();
    if (element == nullptr) {
        return;
    }
    const auto w = static_cast<float>(element->GetWidth());
    const auto h = static_cast<float>(element->GetHeight());
    const ARGB colour = element->GetTextColour();
    const bool vertical = Orientation != 0;
    PAINT paint;
    paint.Colour = colour;
    paint.Style = PAINT_STYLE::STROKE;
    paint.AntiAlias = true;
    if (Kind == EDGE_LINE) {
        paint.StrokeWidth = 1.0F;
        // Centred on the last pixel row or column, so the line covers exactly it.
        if (vertical) {
            canvas.DrawLine(w - 0.5F, 0, w - 0.5F, h, paint);
        } else {
            canvas.DrawLine(0, h - 0.5F, w, h - 0.5F, paint);
        }
        return;
    }
    RADIAL_GRADIENT gradient;
    switch (Kind) {
    case EDGE_BAR:
        break;
    case EDGE_GLOW_FROM_END:
        gradient = {w, h / 2, w, colour, 0};
        break;
    case EDGE_GLOW_FROM_START:
        gradient = {0, h / 2, w, colour, MakeArgb(0, RedOf(colour), GreenOf(colour), BlueOf(colour))};
        break;
    case EDGE_GLOW_CENTRED:
        gradient = {w / 2, h / 2, w / 2, colour, 0};
        break;
    default:
        return;
    }
    if (gradient.Radius > 0) {
        paint.Gradient = gradient;
    }
    if (vertical) {
        if (w < 0) {
            return;
        }
        paint.StrokeWidth = w;
        canvas.DrawLine(w / 2, 0, w / 2, h, paint);
    } else {
        paint.StrokeWidth = h;
        canvas.DrawLine(0, h / 2, w, h / 2, paint);
    }
}
