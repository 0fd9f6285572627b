// The engine's instances of the POST-services and redraw protocols, installed on the
// engine's handle at driver entry. The front end patches some slots of the POST-services
// table while it runs, so the table is writable.
#pragma once

#include "vendor/post_redraw.h"
#include "vendor/post_services.h"

extern ZUL_POST_SERVICES_PROTOCOL gPostServices;
extern ZUL_POST_REDRAW_PROTOCOL gPostRedraw;
