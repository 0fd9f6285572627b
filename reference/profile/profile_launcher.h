// The board's profile launcher: the Tools page's "O.C. Profile" item is the board's own question,
// and when it is chosen the board's driver asks the setup, through its extension protocol, to run
// the profile page with the board's profile callback.
#pragma once

#include "uefi.h"

// Answers the board's interactive questions: installs the configuration-access protocol on the
// handle that published the board's forms.
EFI_STATUS InstallProfileLauncher(EFI_HANDLE formsHandle);
