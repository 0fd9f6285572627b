// A test fixture with the fake firmware, the fake engine and the engine's screens allocated for
// the console's size.
#pragma once

#include "tests/textui/fake_engine.h"
#include "tests/textui/fake_firmware.h"
#include "textui/pool.h"
#include "textui/screen/screen_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CTextScreenTest : public ::testing::Test {
protected:
    void SetUp() override { StartScreen(80, 25); }

    void StartScreen(UINTN columns, UINTN rows)
    {
        mFirmware.reset();
        mFirmware = std::make_unique<CFakeFirmware>(columns, rows);
        ResetFakeEngine();
        gScreenBuffer = gShadowScreenBuffer = nullptr;
        gScreenColumns = columns;
        gScreenRows = rows;
        gDirtyFirstRow = gDirtyLastRow = DIRTY_NONE;
        ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    }

    // The live screen's text on one row.
    std::u16string LiveRow(UINTN row) const
    {
        return std::u16string(gScreenBuffer->Character + row * gScreenColumns,
                              gScreenBuffer->Character + (row + 1) * gScreenColumns);
    }
    UINT8 LiveAttribute(UINTN column, UINTN row) const
    {
        return gScreenBuffer->Attribute[row * gScreenColumns + column];
    }
    bool LiveContains(const std::u16string& text) const
    {
        for (UINTN r = 0; r < gScreenRows; ++r) {
            if (LiveRow(r).find(text) != std::u16string::npos) {
                return true;
            }
        }
        return false;
    }
    void FlushAll()
    {
        MarkRowsDirty(0, gScreenRows - 1);
        FlushScreenBuffer();
    }

    std::unique_ptr<CFakeFirmware> mFirmware;
};
