// The advanced page with its tab strip: Left and Right always switch tabs, wherever the focus is, and
// the page tells its handler which setting of the current tab's content holds the focus.
#pragma once

#include "gui/widgets/containers/page_container.h"

class CVexaSetupPageContainer : public CPageContainer {
public:
    static CVexaSetupPageContainer* Create(CElement* parent);

    bool OnNavigate(uint32_t) override { return false; }
    void OnNotify(uint32_t code) override;
    CElement* FindTabStrip() const;

private:
    explicit CVexaSetupPageContainer(CElement* parent) : CPageContainer(parent)
    {
        SetClassInfo(&SETUP_PAGE_CONTAINER_CLASS);
    }
    ~CVexaSetupPageContainer() override = default;

    void ReportFocusedSetting();
};
