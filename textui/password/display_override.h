// The display override of the firmware vendor: when it is installed, the prompts hand their
// arguments to it and draw nothing in text mode.
#pragma once

#include "vendor/post_services_override.h"

// The override's interface when it is installed (the engine's shared values handed over first), else NULL.
ZUL_POST_SERVICES_OVERRIDE_PROTOCOL* FindDisplayOverride();
