// Stand-ins for the engine services and the POST flow that the text layer calls: strings in one
// package, the default key mapping, recorded hooks, signalled GUIDs and status codes, and
// engine variables held in memory.
#pragma once

#include "uefi.h"

#include <map>
#include <string>
#include <vector>

struct FAKE_ENGINE {
    std::map<UINT16, std::u16string> Strings;
    UINT16 NextStringId = 0x1000;
    std::vector<UINT32> Hooks;
    std::vector<EFI_GUID> Signalled;
    std::vector<std::pair<UINT32, UINT32>> StatusCodes;
    bool OverrideInstalled = false;
    UINTN VariableCount = 60;
    std::map<UINTN, std::vector<UINT8>> Variables;    // storage
    std::map<UINTN, std::vector<UINT8>> WorkingCache; // working copies
    UINT64 LogoRows = 0;
    UINTN GraphicsSaves = 0;
    UINTN GraphicsRestores = 0;

    bool WasSignalled(const EFI_GUID& guid) const;
    bool HookRaised(UINT32 id) const;
};

extern FAKE_ENGINE gFakeEngine;

// Resets the fake engine and puts the engine strings the text layer shows into its package.
void ResetFakeEngine();
