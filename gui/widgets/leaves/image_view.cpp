#include "gui/widgets/leaves/image_view.h"

#include <algorithm>
#include <new>

#include "gui/framework/clock.h"
#include "gui/framework/image_cache.h"

namespace {

constexpr uint8_t OPAQUE = 255;
constexpr int32_t FULL_TURN = 360;

} // namespace

CImageView* CImageView::Create(CElement* parent)
{
    auto* view = new (std::nothrow) CImageView(parent);
    if (view != nullptr && (view->GetElement() == nullptr || view->m_oldImage == nullptr)) {
        view->Release();
        return nullptr;
    }
    return view;
}

CImageView::CImageView(CElement* parent) : CNodeWidget(parent)
{
    if (GetInnerElement() == nullptr) {
        return;
    }
    m_newImage = CElement::Create(GetInnerElement());
    m_oldImage = m_newImage != nullptr ? CElement::Create(GetInnerElement()) : nullptr;
    m_fade.SetDuration(FADE_MS);
    m_fade.SetEasing(EaseLinear);
    m_fade.SetListener(&m_fadeListener, 0);
}

CImageView::~CImageView()
{
    m_fade.Detach();
}

void CImageView::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    if (m_oldImage == nullptr) {
        return;
    }
    m_looks.Take(list);
    m_index = m_looks.Background(LOOK_NORMAL).Index;
    GetElement()->SetDrawImage(false);
    if (m_index != 0) {
        m_looks.Background(LOOK_NORMAL).LoadInto(m_newImage);
        m_looks.Background(LOOK_NORMAL).LoadInto(m_oldImage);
    }
    m_oldImage->SetDrawImage(false);
    OnWidthChanged();
    OnHeightChanged();
}

void CImageView::SetImageIndex(uint16_t index)
{
    LOOK_IMAGE image = m_looks.Background(LOOK_NORMAL);
    image.Index = index;
    m_looks.SetBackground(LOOK_NORMAL, image);
    m_index = index;
    if (index != 0) {
        image.LoadInto(m_newImage);
    }
}

void CImageView::ApplyImage()
{
    if (GetState() != STATE_INACTIVE && !IsHovered() && m_index != 0) {
        m_looks.Background(LOOK_NORMAL).LoadInto(m_newImage);
    }
}

void CImageView::StartFadeIn()
{
    if (m_running) {
        m_fade.Detach();
        FinishFade();
    }
    m_newImage->SetDrawImage(true);
    m_oldImage->SetDrawImage(true);
    m_running = true;
    if (m_grow) {
        m_growWidth = m_newImage->GetWidth();
    } else {
        m_homeX = m_newImage->GetX();
        m_homeY = m_newImage->GetY();
        m_fromX = m_homeX + m_newImage->GetWidth();
        m_toX = m_homeX;
    }
    m_fade.Start(GetMilliseconds());
}

void CImageView::StepFade(double progress)
{
    m_newImage->SetAlpha(OPAQUE);
    const auto e = static_cast<int32_t>(OPAQUE * progress);
    m_oldImage->SetAlpha(static_cast<uint8_t>(e > OPAQUE ? 0 : OPAQUE - e));
    if (m_grow) {
        m_oldImage->SetAlpha(0);
        m_newImage->SetWidth(static_cast<int32_t>(m_growWidth * progress));
    } else {
        m_newImage->SetX(m_fromX + static_cast<int32_t>((m_toX - m_fromX) * progress));
        m_newImage->SetY(m_homeY);
    }
}

void CImageView::FinishFade()
{
    m_newImage->SetAlpha(OPAQUE);
    m_oldImage->SetAlpha(0);
    m_running = false;
    m_newImage->SetDrawImage(true);
    m_oldImage->SetDrawImage(false);
    if (m_grow) {
        m_newImage->SetWidth(m_growWidth);
    } else {
        m_newImage->SetX(m_homeX);
        m_newImage->SetY(m_homeY);
    }
}

void CImageView::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    if (state != STATE_HIDDEN) {
        ApplyImage();
    }
}

void CImageView::OnClick(int32_t, int32_t, uint32_t, CElement*)
{
    if (GetState() == STATE_ACTIVE) {
        CRef<CWidget> hold(this);
        SendEvent(GUI_EVENT_ACTIVATE, nullptr);
    }
}

void CImageView::OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE || IsHovered()) {
        return;
    }
    CNodeWidget::OnPointerEnter(x, y, buttons, target);
    ApplyImage();
}

void CImageView::OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target)
{
    if (GetState() != STATE_ACTIVE) {
        return;
    }
    CNodeWidget::OnPointerLeave(x, y, buttons, target);
    ApplyImage();
}

void CImageView::OnWidthChanged()
{
    CNodeWidget::OnWidthChanged();
    if (m_oldImage != nullptr) {
        m_newImage->SetWidth(GetInnerElement()->GetWidth());
        m_oldImage->SetWidth(GetInnerElement()->GetWidth());
    }
}

void CImageView::OnHeightChanged()
{
    CNodeWidget::OnHeightChanged();
    if (m_oldImage != nullptr) {
        m_newImage->SetHeight(GetInnerElement()->GetHeight());
        m_oldImage->SetHeight(GetInnerElement()->GetHeight());
    }
}

CAnimatedImage* CAnimatedImage::Create(CElement* parent)
{
    auto* image = new (std::nothrow) CAnimatedImage(parent);
    if (image != nullptr && image->GetElement() == nullptr) {
        image->Release();
        return nullptr;
    }
    return image;
}

CAnimatedImage::CAnimatedImage(CElement* parent) : CNodeWidget(parent)
{
    m_frames.SetDuration(FIRST_PERIOD_MS);
    m_frames.SetRepeat(true);
    m_frames.SetEasing(EaseLinear);
    m_frames.SetListener(&m_framesListener, 0);
}

CAnimatedImage::~CAnimatedImage()
{
    m_frames.Detach();
}

void CAnimatedImage::ApplyAttributes(const GUI_PROPERTY* list)
{
    CNodeWidget::ApplyAttributes(list);
    m_looks.Take(list);
}

void CAnimatedImage::SetState(uint32_t state)
{
    CNodeWidget::SetState(state);
    GetElement()->SetVisible(state != STATE_HIDDEN);
}

void CAnimatedImage::SetFrameRate(uint32_t rate)
{
    struct RATE {
        uint32_t PeriodMs;
        int32_t LongCycle; // -1 keeps the cycle
    };
    static constexpr RATE RATES[] = {{33, 0}, {33, 1}, {33, -1}, {33, -1}, {500, -1}, {62, -1}};
    if (rate >= std::size(RATES)) {
        return;
    }
    m_frames.SetDuration(RATES[rate].PeriodMs);
    if (RATES[rate].LongCycle >= 0) {
        m_longCycle = RATES[rate].LongCycle != 0;
    }
}

void CAnimatedImage::SetRunning(bool running)
{
    if (running) {
        m_frames.Start(GetMilliseconds());
    } else {
        m_angle = 0;
        m_frames.Stop();
        m_frames.Detach();
    }
    // The element keeps its drawing: a new frame is drawn again, not only put on the screen again.
    GetElement()->SetNeedsLayout();
}

void CAnimatedImage::OnFrame()
{
    m_angle = static_cast<uint16_t>((m_angle + TURN_STEP) % FULL_TURN);
    m_frame = (m_frame + 1) % (m_longCycle ? LONG_CYCLE : SHORT_CYCLE);
    ++m_frameNumber;
    if (m_frameCallback != nullptr) {
        m_frameCallback(m_frameNumber);
    }
    GetElement()->SetNeedsLayout();
}

uint16_t CAnimatedImage::CurrentImage() const
{
    if (m_fixed != 0) {
        return m_fixed;
    }
    if (m_alternative != 0) {
        return m_alternative;
    }
    // The frame is always inside its cycle, but a cycle change may leave it past the short one.
    const uint32_t frame = m_frame % (m_longCycle ? LONG_CYCLE : SHORT_CYCLE);
    return static_cast<uint16_t>((m_longCycle ? LONG_CYCLE_LAST : SHORT_CYCLE_LAST) - frame);
}

void CAnimatedImage::Draw(CCanvas& canvas)
{
    CNodeWidget::Draw(canvas);
    const CBitmap* bitmap = GetImageCache().LoadImageById(m_looks.Background(LOOK_NORMAL).File.data(), CurrentImage());
    if (bitmap == nullptr) {
        return;
    }
    const auto width = static_cast<float>(GetElement()->GetWidth());
    const auto height = static_cast<float>(GetElement()->GetHeight());
    canvas.Save();
    if (m_fixed != 0 && m_rotate) {
        canvas.Rotate(static_cast<float>(m_angle), width / 2, height / 2);
    }
    PAINT paint;
    canvas.DrawBitmapRect(*bitmap, {0, 0, bitmap->Width(), bitmap->Height()}, {0, 0, width, height}, &paint);
    canvas.Restore();
}
