// The screen that the page tests draw on: the compositor on a 1024x768 screen with a root widget, a
// pointer dispatcher at the root's screen element, the root's page element as the page layer, and
// the front end's font under a key of the test's own; and a page handler for the tests of popups.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/font_table.h"
#include "gui/framework/hot_keys.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/framework/widget.h"
#include "gui/pages/dialogs/confirm_dialog.h"
#include "tests/gui/picture_files.h"

class CPageScreen {
public:
    static constexpr int32_t WIDTH = 1024;
    static constexpr int32_t HEIGHT = 768;

    // Call inside ASSERT_NO_FATAL_FAILURE: a step that fails ends the test's set-up.
    void Open(std::string_view fontKey)
    {
        ASSERT_TRUE(GetCompositor().Start(WIDTH, HEIGHT));
        m_root = CRootWidget::Create(WIDTH, HEIGHT);
        ASSERT_NE(m_root, nullptr);
        GetCompositor().SetScreenElement(m_root->GetScreenElement());
        GetCompositor().SetCurrentPageElement(m_root->GetPageElement());
        m_dispatcher = std::make_unique<CPointerDispatcher>();
        m_dispatcher->PushRoot(m_root->GetScreenElement());
        SetPageLayer(m_root->GetPageElement());
        uint8_t key[FONT_KEY_SIZE] = {};
        std::copy_n(fontKey.begin(), std::min(fontKey.size(), FONT_KEY_SIZE), key);
        ASSERT_TRUE(GetFontTable().Add(key, ReadWholeFile(VEXA_TEST_FONT)));
    }
    void Close()
    {
        SetPageLayer(nullptr);
        m_dispatcher->Focus().Reset();
        m_root->Destroy();
        m_dispatcher.reset();
        GetCompositor().Stop();
        GetFontTable().Clear();
    }

    CPointerDispatcher& Dispatcher() { return *m_dispatcher; }

private:
    std::unique_ptr<CPointerDispatcher> m_dispatcher;
    CRootWidget* m_root = nullptr;
};

// Enter on a template button runs its command; Esc on a popup's root leaves the popup, and the
// popup's other keys are offered to the hot keys.
inline void PopupTestPageHandler(void* data, uint32_t* code, void*)
{
    auto* node = static_cast<GUI_NODE_DATA*>(data);
    if (*code == GUI_EVENT_ACTIVATE) {
        if (auto* row = reinterpret_cast<TEMPLATE_NODE_DATA*>(node);
            row != nullptr && row->Node.Class == NODE_CLASS_TEMPLATE_ROW && row->Handler.Slot3 != nullptr) {
            row->Handler.Slot3(node, nullptr);
        }
        return;
    }
    if (*code == ACTION_ESC && node != nullptr && node->RowKind == ROW_KIND_POPUP_ROOT) {
        OnPopupEscape();
        return;
    }
    if (node != nullptr && node->RowKind == ROW_KIND_POPUP_ROOT && *code <= ACTION_SPACE && *code != GUI_EVENT_TICK) {
        (void)HotKeyMatch(GetEventContext().CurrentKey);
    }
}
