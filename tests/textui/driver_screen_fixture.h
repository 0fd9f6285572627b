// The real driver loaded on the simulated firmware, with the engine's screens sized for the
// console and the board's key-code protocol: the live screen record, and which console cells
// a flush wrote.
#pragma once

#include "engine/library/pool.h"
#include "reference/console/key_code_protocol.h"
#include "tests/engine/engine_fixture.h"
#include "textui/screen/screen_buffer.h"

#include <string>
#include <utility>
#include <vector>

class CDriverScreenTest : public CEngineTest {
protected:
    static constexpr CHAR16 UNWRITTEN = u'~';
    static constexpr UINTN COLUMNS = 80;
    static constexpr UINTN ROWS = 25;

    void SetUp() override
    {
        ASSERT_EQ(Load().entryStatus, EFI_SUCCESS);
        // The board's key-code protocol: the text windows read their keys through it.
        ASSERT_EQ(InstallKeyCodeProtocol(), EFI_SUCCESS);
        gScreenColumns = COLUMNS;
        gScreenRows = ROWS;
        gDirtyFirstRow = gDirtyLastRow = DIRTY_NONE;
        ASSERT_EQ(AllocScreenBuffers(), EFI_SUCCESS);
    }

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

    std::u16string ConsoleRow(UINTN row) { return mFirmware.Console().Row(row); }

    // Covers the console with a mark that the screen never draws, so that WrittenCells tells
    // which cells the next flush wrote. The bottom-right cell is left alone: writing it scrolls.
    void MarkConsoleUnwritten()
    {
        EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = gST->ConOut;
        const std::u16string line(COLUMNS, UNWRITTEN);
        for (UINTN row = 0; row < ROWS; ++row) {
            ASSERT_EQ(out->SetCursorPosition(out, 0, row), EFI_SUCCESS);
            const std::u16string text = row + 1 == ROWS ? line.substr(0, COLUMNS - 1) : line;
            ASSERT_EQ(out->OutputString(out, text.c_str()), EFI_SUCCESS);
        }
        mTranscriptMark = mFirmware.Console().Transcript().size();
    }
    // (column, row) of every cell written since MarkConsoleUnwritten, row by row.
    std::vector<std::pair<UINTN, UINTN>> WrittenCells()
    {
        std::vector<std::pair<UINTN, UINTN>> cells;
        for (UINTN row = 0; row < ROWS; ++row) {
            for (UINTN column = 0; column < COLUMNS; ++column) {
                if (mFirmware.Console().CellAt(column, row).character != UNWRITTEN &&
                    !(row + 1 == ROWS && column + 1 == COLUMNS)) {
                    cells.emplace_back(column, row);
                }
            }
        }
        return cells;
    }
    // Characters written to the console since MarkConsoleUnwritten.
    size_t CharactersWritten() { return mFirmware.Console().Transcript().size() - mTranscriptMark; }

    size_t mTranscriptMark = 0;
};
