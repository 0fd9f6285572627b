// A list panel that slides in when the pointer touches the top-right corner of its area and slides
// out when the pointer leaves it to the left. While it is shown, Up and Down move the focus among
// its children.
#pragma once

#include <cstdint>

#include "gui/framework/animation.h"
#include "gui/widgets/containers/stack_layout.h"
#include "gui/widgets/node_widget.h"

class CAnimatedListContainer : public CNodeWidget {
public:
    static constexpr uint32_t SLIDE_MS = 700;
    // The corner that starts the slide: this close to the right edge and to the top.
    static constexpr int32_t CORNER = 20;
    static constexpr uint32_t ATTRIBUTE_VERTICAL_STACK = 340;

    static CAnimatedListContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    CElement* GetContentElement() const override { return m_content; }
    void OnPointerEnter(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    void OnPointerLeave(int32_t x, int32_t y, uint32_t buttons, CElement* target) override;
    bool OnNavigate(uint32_t action) override;
    void OnNotify(uint32_t code) override;
    void OnWidthChanged() override;
    void OnHeightChanged() override;

    bool IsShown() const { return m_shown; }
    bool IsSliding() const { return m_sliding; }

private:
    class CSlide : public ::IAnimationListener {
    public:
        explicit CSlide(CAnimatedListContainer* owner) : m_owner(owner) {}
        void OnAnimationProgress(uint32_t, double eased) override { m_owner->SlideStep(eased); }
        void OnAnimationFinished(uint32_t) override { m_owner->SlideEnd(); }

    private:
        CAnimatedListContainer* m_owner;
    };

    explicit CAnimatedListContainer(CElement* parent);
    ~CAnimatedListContainer() override;

    void StartSlide(bool in);
    void SlideStep(double progress);
    void SlideEnd();
    void RegisterChildren(bool enabled);
    void RememberFocus();

    CElement* m_content = nullptr;
    CStackLayout* m_layout = nullptr;
    CSlide m_slideListener{this};
    CAnimation m_slide;
    int32_t m_homeX = 0;
    int32_t m_homeY = 0;
    int32_t m_fromX = 0;
    int32_t m_toX = 0;
    bool m_slidingIn = false;
    bool m_sliding = false;
    bool m_shown = false;
    bool m_firstTime = true;
};
