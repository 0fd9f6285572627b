// The FAQ note of the advanced mode's bottom bar: a small panel that points the user at the FAQ
// page. It stands over the advanced root while the pointer is on the "Search on FAQ" button, and
// after the button is activated, until another page is shown; the root keeps the input throughout.
#pragma once

#include <span>
#include <vector>

#include "gui/framework/page_tree/page_tree.h"
#include "gui/pages/page_builder.h"

extern GUI_NODE* gAdvancedFaqPanel;

// A FAQ note of a page's bottom bar, built from its own records when its button first reports, and
// kept in the page's global until the front end ends. The dashboard has one too.
class CFaqNote {
public:
    CFaqNote(std::span<const LAYOUT_RECORD> records, std::span<const SPECIAL_TAG> kinds, const STYLE_PROPERTY* styles,
             GUI_NODE*& panel)
        : m_template(records), m_kinds(kinds), m_styles(styles), m_panel(panel)
    {
    }
    // The button's command over `page`: activation (no event) shows the note with `page` keeping the
    // input; the pointer's entering and leaving (a 16-bit 0 or 1) bring it to the front and send it back.
    void OnButton(GUI_NODE* page, GUI_NODE_DATA* data, void* event);
    void Release();

private:
    bool Build();
    CElement* Element() const;
    CElement* Prepared();

    std::span<const LAYOUT_RECORD> m_template;
    std::span<const SPECIAL_TAG> m_kinds;
    const STYLE_PROPERTY* m_styles;
    GUI_NODE*& m_panel;
    // The built tree's records, which live as long as it does.
    std::vector<LAYOUT_RECORD> m_records;
};

// The button's command: activation (no argument) shows the note; the pointer's entering and leaving
// the button (a 16-bit 0 or 1) bring it to the front and send it back.
void OnAdvancedFaqButton(GUI_NODE_DATA* data, void* event);
// Frees the panel when the front end ends.
void ReleaseAdvancedFaqPanel();
