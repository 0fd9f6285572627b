#include "gui/widgets/widget_services.h"

namespace {

WIDGET_SERVICES gServices;

} // namespace

bool gPopupActive = false;
int32_t gPopupListIndex = 0;
bool gPopupListChosen = false;
uint8_t gEditStepKeyMark = 0;
bool gOskShownByToggle = false;
bool gOskShownByEdit = false;

void SetWidgetServices(const WIDGET_SERVICES& services)
{
    gServices = services;
}

const WIDGET_SERVICES& GetWidgetServices()
{
    return gServices;
}
