// A small front end for the framework tests: the simulated firmware, a root widget on a screen of
// its own size, and a helper that runs the frame work of one event-loop pass.
#pragma once

#include <gtest/gtest.h>

#include "efi_globals.h"
#include "gui/framework/compositor.h"
#include "gui/framework/event_context.h"
#include "gui/framework/focus_manager.h"
#include "gui/framework/widget.h"
#include "tests/simulator/simulated_firmware.h"
#include "vendor/hardware_access.h"

// The time-stamp counter of the tests: a number the test moves on.
inline uint64_t gTestCounter = 1;
inline UINT64 EFIAPI ReadTestCounter(VENDOR_HARDWARE_ACCESS_PROTOCOL*)
{
    return gTestCounter++;
}
inline VENDOR_HARDWARE_ACCESS_PROTOCOL gTestHardware = {
    VENDOR_HARDWARE_ACCESS_REVISION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ReadTestCounter};

class CFrameworkTest : public ::testing::Test {
protected:
    static constexpr int32_t SCREEN_WIDTH = 160;
    static constexpr int32_t SCREEN_HEIGHT = 120;

    void SetUp() override
    {
        EFI_HANDLE handle = nullptr;
        ASSERT_EQ(gBS->InstallProtocolInterface(&handle, &VENDOR_HARDWARE_ACCESS_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                &gTestHardware),
                  EFI_SUCCESS);
        InitEventContext(GetEventContext());
        ASSERT_TRUE(GetCompositor().Start(SCREEN_WIDTH, SCREEN_HEIGHT));
        m_root = CRootWidget::Create(SCREEN_WIDTH, SCREEN_HEIGHT);
        ASSERT_NE(m_root, nullptr);
        GetCompositor().SetScreenElement(m_root->GetScreenElement());
        GetCompositor().SetCurrentPageElement(m_root->GetPageElement());
        m_root->GetScreenElement()->Invalidate();
    }

    void TearDown() override
    {
        m_focus.Reset();
        if (m_root != nullptr) {
            m_root->Destroy();
        }
        GetCompositor().Stop();
    }

    CElement* Page() { return m_root->GetPageElement(); }

    // A cached element with a background colour, the simplest thing that paints.
    CElement* AddBox(CElement* parent, int32_t x, int32_t y, int32_t w, int32_t h, ARGB colour)
    {
        CElement* e = CElement::Create(parent);
        e->SetX(x);
        e->SetY(y);
        e->SetWidth(w);
        e->SetHeight(h);
        e->SetBackgroundColour(colour);
        return e;
    }

    void RunFrame()
    {
        for (int pass = 0; pass < 4; ++pass) {
            RunFrameWork(GetEventContext());
        }
    }

    CSimulatedFirmware m_firmware;
    CFocusManager m_focus;
    CRootWidget* m_root = nullptr;
};
