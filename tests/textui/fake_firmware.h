// A small firmware for the text layer's tests: pool, events with virtual time, a protocol
// database, variables, a console output with a cell grid, and a key queue that the console input
// and the key-code protocol share.
#pragma once

#include "efi_globals.h"
#include "uefi/protocols/simple_text_input_ex.h"
#include "vendor/key_code.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

struct FAKE_CONSOLE_CALLS {
    UINTN OutputString = 0;
    UINTN SetCursorPosition = 0;
    UINTN SetAttribute = 0;
    UINTN ClearScreen = 0;
};

class CFakeFirmware {
public:
    CFakeFirmware(UINTN columns = 80, UINTN rows = 25);
    ~CFakeFirmware();

    // Console output.
    std::u16string Row(UINTN row) const;
    UINT8 AttributeAt(UINTN column, UINTN row) const;
    bool ScreenContains(const std::u16string& text) const;
    // Every string written to the console, one to a line: what the screen showed at some time.
    std::u16string Transcript;
    bool Showed(const std::u16string& text) const { return Transcript.find(text) != std::u16string::npos; }
    std::vector<std::pair<UINTN, UINTN>> WrittenCells; // (column, row) of every cell written
    FAKE_CONSOLE_CALLS Calls;
    UINTN Columns, Rows;
    std::vector<std::pair<UINTN, UINTN>> Modes;
    bool QueryModeFails = false;

    // Keys, shared by ConIn and the key-code protocol.
    void PressKey(UINT16 scan, CHAR16 c, UINT32 shift = 0, UINT8 toggle = 0, UINT32 vendorCode = 0);
    void Type(const std::u16string& text);
    std::deque<VENDOR_KEY_RECORD> Keys;   // queued now
    std::deque<VENDOR_KEY_RECORD> Script; // pressed one at a time while the program waits
    bool KeysPending() const { return !Keys.empty() || !Script.empty(); }
    bool InstallKeyCodeProtocol = true;
    UINTN ConInResets = 0;

    // Pool.
    std::set<void*> LivePool;
    std::map<void*, UINTN> PoolSizes;
    // Freed buffers are kept (not returned to the heap) so tests can look for leftover secrets.
    std::vector<std::vector<UINT8>> FreedContents;
    bool KeepFreedContents = true;
    bool FreedPoolContains(const std::u16string& text) const;
    bool FreedPoolContainsBytes(const std::string& bytes) const;
    UINTN FailAllocationsAfter = ~UINTN(0);

    // Time and events.
    UINT64 Now100ns = 0;
    EFI_TPL CurrentTpl = TPL_APPLICATION;
    void AdvanceTime(UINT64 delta100ns);
    struct EVENT {
        UINT32 Type;
        EFI_TPL Tpl;
        EFI_EVENT_NOTIFY Notify;
        void* Context;
        EFI_TIMER_DELAY TimerType = TimerCancel;
        UINT64 Period = 0;
        UINT64 Deadline = 0;
        bool Signalled = false;
        bool Closed = false;
    };
    std::vector<EVENT*> Events;
    UINTN OpenEventCount() const;

    // Protocols.
    struct INSTALLED {
        EFI_HANDLE Handle;
        EFI_GUID Guid;
        void* Interface;
    };
    std::vector<INSTALLED> Protocols;
    std::vector<std::pair<EFI_GUID, EFI_EVENT>> Notifies;
    std::map<void*, std::set<EFI_HANDLE>> Reported;
    EFI_HANDLE NewHandle();
    void Install(EFI_HANDLE handle, const EFI_GUID& guid, void* interface);
    std::vector<EFI_GUID> InstalledGuidHistory;

    // Variables.
    struct VARIABLE {
        UINT32 Attributes;
        std::vector<UINT8> Data;
    };
    std::map<std::pair<std::u16string, std::string>, VARIABLE> Variables;
    static std::string GuidKey(const EFI_GUID& g);

    EFI_SYSTEM_TABLE SystemTable{};
    EFI_BOOT_SERVICES BootServices{};
    EFI_RUNTIME_SERVICES RuntimeServices{};
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL ConOut{};
    SIMPLE_TEXT_OUTPUT_MODE OutMode{};
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL ConIn{};
    VENDOR_KEY_CODE_PROTOCOL KeyCode{};
    EFI_EVENT KeyEvent = nullptr;
    std::vector<CHAR16> Cells;
    std::vector<UINT8> CellAttributes;
    UINTN EmptyPolls = 0;

    static CFakeFirmware* gCurrent;
};
