// The page of popups and dialogs: its focus always wraps round, whatever its navigation mode, and a
// page tick period gives its handler two ticks per period.
#pragma once

#include "gui/widgets/containers/page_container.h"

class CAnimatedPageContainer : public CPageContainer {
public:
    static CAnimatedPageContainer* Create(CElement* parent);

    void ApplyAttributes(const GUI_PROPERTY* list) override;
    void OnNotify(uint32_t code) override;

private:
    explicit CAnimatedPageContainer(CElement* parent) : CPageContainer(parent) {}
    ~CAnimatedPageContainer() override;

    uint32_t m_secondTimer = 0;
};
