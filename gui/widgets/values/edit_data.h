// What a control edits besides its value: the options of a one-of and the limits of a number or a
// text. The bridge between the engine's controls and the pages builds them; the widgets keep their
// own copies, so the records may go as soon as they are handed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum GUI_EDIT_KIND : uint32_t {
    EDIT_KIND_NONE = 0,
    EDIT_KIND_TEXT = 201,
    EDIT_KIND_OPTION_LIST = 202,
    EDIT_KIND_NUMERIC_FIRST = 204,
    EDIT_KIND_NUMERIC_LAST = 211,
};

struct OPTION_ENTRY {
    // The value kind that the option's row formats its text with.
    uint32_t ValueKind = 0;
    std::u16string Text;
};

// The options of a one-of, in the order shown. A display text, when given, is what a closed combo
// box shows in place of the selected option.
struct WIDGET_OPTION_LIST {
    std::vector<OPTION_ENTRY> Options;
    bool HasDisplayText = false;
    std::u16string DisplayText;
};

// The limits of an edit box. Numbers carry minimum, maximum and step in all 64 bits (sign-extended
// for signed kinds), so that no step or limit is cut to a narrower field; texts carry their lengths.
struct EDIT_LIMITS {
    uint64_t Minimum = 0;
    uint64_t Maximum = 0;
    uint64_t Step = 0;
    uint8_t DisplayFlag = 0;
    uint16_t MinimumLength = 0;
    uint16_t MaximumLength = 0;
};
