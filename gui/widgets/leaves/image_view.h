// Images of the resource image file on the dashboard. The image view shows one image, reports a
// click, and changes to another with a short transition: the new image slides in while the old one
// fades out over it. The animated image plays a sequence of frames, or turns one fixed image about
// its centre, at a rate that the owner chooses.
#pragma once

#include <cstdint>

#include "gui/framework/animation.h"
#include "gui/widgets/looks/state_looks.h"
#include "gui/widgets/node_widget.h"

class CImageView : public CNodeWidget {
public:
    static constexpr uint32_t FADE_MS = 400;

    static CImageView* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return GetElement(); }
    void SetState(uint32_t state) override;
    void OnClick(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    void SetImageIndex(uint16_t index);
    void StartFadeIn();
    // The new image grows in width instead of sliding in.
    void SetGrow(bool grow) { m_grow = grow; }
    void ApplyImage();
    bool IsFading() const { return m_running; }
    CElement* GetNewImage() const { return m_newImage; }
    CElement* GetOldImage() const { return m_oldImage; }

private:
    explicit CImageView(CElement* parent);
    ~CImageView() override;

    class CFade : public ::IAnimationListener {
    public:
        explicit CFade(CImageView* owner) : m_owner(owner) {}
        void OnAnimationProgress(uint32_t, double progress) override { m_owner->StepFade(progress); }
        void OnAnimationFinished(uint32_t) override { m_owner->FinishFade(); }

    private:
        CImageView* m_owner;
    };
    void StepFade(double progress);
    void FinishFade();

    CElement* m_newImage = nullptr;
    CElement* m_oldImage = nullptr;
    CFade m_fadeListener{this};
    CAnimation m_fade;
    CStateLooks m_looks;
    uint16_t m_index = 0;
    bool m_running = false;
    bool m_grow = false;
    int32_t m_fromX = 0;
    int32_t m_toX = 0;
    int32_t m_homeX = 0;
    int32_t m_homeY = 0;
    int32_t m_growWidth = 0;
};

class CAnimatedImage : public CNodeWidget {
public:
    static constexpr uint32_t FIRST_PERIOD_MS = 50;
    static constexpr uint16_t SHORT_CYCLE_LAST = 1844;
    static constexpr uint16_t LONG_CYCLE_LAST = 1854;
    static constexpr uint32_t SHORT_CYCLE = 6;
    static constexpr uint32_t LONG_CYCLE = 10;
    static constexpr uint16_t TURN_STEP = 24;

    static CAnimatedImage* Create(CElement* parent);

    void Draw(CCanvas& canvas) override;
    // The base's, and the image file the frames come from (the resource image file by default).
    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return GetElement(); }
    void SetState(uint32_t state) override;
    // The frame period and cycle by the owner's rate number; other numbers change nothing.
    void SetFrameRate(uint32_t rate);
    void SetRunning(bool running);
    void SetFixedImage(uint16_t index) { m_fixed = index; }
    void SetAlternativeImage(uint16_t index) { m_alternative = index; }
    void SetRotate(bool rotate) { m_rotate = rotate; }
    // Called after each frame with the number of frames shown since the image was made; the owner
    // may change the fixed image there.
    using FRAME_CALLBACK = void (*)(uint64_t frame);
    void SetFrameCallback(FRAME_CALLBACK callback) { m_frameCallback = callback; }

    // The image that the next paint draws, and the angle of a turning fixed image.
    uint16_t CurrentImage() const;
    uint16_t GetAngle() const { return m_angle; }
    uint32_t GetPeriod() const { return m_frames.Record().Duration; }
    bool IsLongCycle() const { return m_longCycle; }
    void OnFrame();

private:
    explicit CAnimatedImage(CElement* parent);
    ~CAnimatedImage() override;

    class CFrames : public ::IAnimationListener {
    public:
        explicit CFrames(CAnimatedImage* owner) : m_owner(owner) {}
        void OnAnimationProgress(uint32_t, double) override {}
        void OnAnimationFinished(uint32_t) override { m_owner->OnFrame(); }

    private:
        CAnimatedImage* m_owner;
    };

    CFrames m_framesListener{this};
    CAnimation m_frames;
    CStateLooks m_looks;
    uint16_t m_angle = 0;
    uint16_t m_fixed = 0;
    uint16_t m_alternative = 0;
    uint32_t m_frame = 0;
    uint64_t m_frameNumber = 0;
    FRAME_CALLBACK m_frameCallback = nullptr;
    bool m_longCycle = false;
    bool m_rotate = true;
};
