// The screen that the page tests draw on: the compositor on a 1024x768 screen with a root widget, a
// pointer dispatcher at the root's screen element, the root's page element as the page layer, and
// the front end's font under a key of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "gui/framework/compositor.h"
#include "gui/framework/font_table.h"
#include "gui/framework/page_tree/page_tree.h"
#include "gui/framework/pointer_dispatcher.h"
#include "gui/framework/widget.h"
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
