// The fixture of the widget tests: the framework's test front end with its focus manager taking the
// keys, and helpers that build focusable rows and finish running animations.
#pragma once

#include "gui/framework/animation.h"
#include "gui/framework/clock.h"
#include "tests/gui/framework_fixture.h"

class CWidgetTest : public CFrameworkTest {
protected:
    void SetUp() override
    {
        CFrameworkTest::SetUp();
        AddKeyReceiver(GetEventContext(), &m_focus);
    }

    // A focusable, registered row of the given height.
    CContainer* AddRow(CElement* parent, int32_t height, bool focusable = true)
    {
        CContainer* row = CContainer::Create(parent);
        row->GetElement()->SetWidth(SCREEN_WIDTH / 2);
        row->GetElement()->SetHeight(height);
        row->GetElement()->SetActive(true);
        if (focusable) {
            row->SetFocusable(true);
            row->RegisterFocus();
        }
        parent->NotifyChildAdded(row->GetElement());
        return row;
    }

    CElement* Focused()
    {
        CElement* focused = nullptr;
        m_focus.FindFocusTarget(FOCUS_CURRENT, &focused);
        return focused;
    }

    void FinishAnimations()
    {
        constexpr uint64_t LONG_AFTER_MS = 100000;
        GetAnimationManager().Tick(GetMilliseconds() + LONG_AFTER_MS);
    }
};
