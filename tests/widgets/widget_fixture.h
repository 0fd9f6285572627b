// The fixture of the widget tests: the framework's test front end with its focus manager taking the
// keys, and helpers that build focusable rows and finish running animations.
#pragma once

#include "gui/framework/animation.h"
#include "gui/framework/clock.h"
#include "gui/framework/font_table.h"
#include "tests/gui/framework_fixture.h"
#include "tests/gui/picture_files.h"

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

    // The front end's font, so that texts take their real size.
    void LoadFont()
    {
        static constexpr uint8_t KEY[FONT_KEY_SIZE] = {'w', 'i', 'd', 'g', 'e', 't', 's'};
        const auto bytes = ReadWholeFile(VEXA_TEST_FONT);
        ASSERT_TRUE(GetFontTable().Add(KEY, bytes));
    }

    void TearDown() override
    {
        CFrameworkTest::TearDown();
        GetFontTable().Clear();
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
