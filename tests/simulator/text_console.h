// The text consoles of the simulated firmware: a key queue behind simple text input and its
// extended form, and a character grid with attributes behind simple text output, so that a
// test can press keys and read the screen.
#pragma once

#include "uefi.h"
#include "uefi/protocols/simple_text_input_ex.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One key as a user presses it: a scan code or a character, with the shift keys held.
struct SIM_KEY {
    UINT16 scanCode = SCAN_NULL;
    CHAR16 unicodeChar = 0;
    UINT32 shiftState = 0; // EFI_*_PRESSED bits; EFI_SHIFT_STATE_VALID is added when reported
};

inline SIM_KEY ScanKey(UINT16 scan, UINT32 shift = 0)
{
    return {scan, 0, shift};
}
inline SIM_KEY CharKey(CHAR16 c, UINT32 shift = 0)
{
    return {SCAN_NULL, c, shift};
}

struct SIM_TEXT_MODE {
    UINTN columns;
    UINTN rows;
};

struct SIM_CELL {
    CHAR16 character = u' ';
    UINT8 attribute = 0;
};

struct SIM_TEXT_POSITION {
    UINTN column;
    UINTN row;
};

class CTextConsole {
public:
    CTextConsole();
    ~CTextConsole();
    CTextConsole(const CTextConsole&) = delete;
    CTextConsole& operator=(const CTextConsole&) = delete;

    // Installs the protocols on their handles and points the system table at them.
    void Install(EFI_SYSTEM_TABLE& st);
    [[nodiscard]] EFI_HANDLE InputHandle() const { return m_inputHandle; }
    [[nodiscard]] EFI_HANDLE OutputHandle() const { return m_outputHandle; }
    [[nodiscard]] EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* InputEx() { return &m_inputEx; }

    // Input.
    void Press(const SIM_KEY& key);
    void Type(std::u16string_view text);
    [[nodiscard]] size_t PendingKeys() const { return m_keys.size(); }
    void SetToggleState(EFI_KEY_TOGGLE_STATE state) { m_toggles = state; }

    // Output: the grid as text rows, and where a text stands.
    [[nodiscard]] std::vector<std::u16string> Rows() const;
    [[nodiscard]] std::u16string Row(UINTN row) const;
    [[nodiscard]] std::optional<SIM_TEXT_POSITION> Find(std::u16string_view text) const;
    [[nodiscard]] bool Contains(std::u16string_view text) const { return Find(text).has_value(); }
    [[nodiscard]] SIM_CELL CellAt(UINTN column, UINTN row) const;
    [[nodiscard]] SIM_TEXT_POSITION Cursor() const;
    [[nodiscard]] SIM_TEXT_MODE CurrentMode() const { return m_modes[m_mode.Mode]; }
    // The screen as UTF-8 lines, for failure messages.
    [[nodiscard]] std::string Dump() const;
    // Everything written with OutputString since the start, as one text.
    [[nodiscard]] const std::u16string& Transcript() const { return m_transcript; }

    // The text modes offered; mode 0 must stay 80 x 25.
    void SetModes(std::vector<SIM_TEXT_MODE> modes);

private:
    static CTextConsole& Self();
    void Put(CHAR16 c);
    void NewLine();
    void Clear();
    void DeliverKeyNotifies();
    bool TakeKey(EFI_KEY_DATA& key);

    static EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, BOOLEAN extended);
    static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);
    static EFI_STATUS EFIAPI InExReset(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, BOOLEAN extended);
    static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, EFI_KEY_DATA* key);
    static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, EFI_KEY_TOGGLE_STATE* state);
    static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, EFI_KEY_DATA* key,
                                               EFI_KEY_NOTIFY_FUNCTION notify, void** handle);
    static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, void* handle);
    static void EFIAPI WaitForKeyNotify(EFI_EVENT event, void* context);
    static void EFIAPI KeyNotifyDelivery(EFI_EVENT event, void* context);

    static EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, BOOLEAN extended);
    static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
    static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
    static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN mode, UINTN* columns, UINTN* rows);
    static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN mode);
    static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN attribute);
    static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self);
    static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN column, UINTN row);
    static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, BOOLEAN visible);

    struct KEY_NOTIFY {
        EFI_KEY_DATA key;
        EFI_KEY_NOTIFY_FUNCTION notify;
    };

    EFI_SIMPLE_TEXT_INPUT_PROTOCOL m_input{};
    EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL m_inputEx{};
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL m_output{};
    SIMPLE_TEXT_OUTPUT_MODE m_mode{};
    EFI_HANDLE m_inputHandle = nullptr;
    EFI_HANDLE m_outputHandle = nullptr;
    EFI_EVENT m_notifyDelivery = nullptr;

    std::deque<EFI_KEY_DATA> m_keys;
    std::deque<EFI_KEY_DATA> m_keysToNotify;
    std::vector<std::unique_ptr<KEY_NOTIFY>> m_keyNotifies;
    EFI_KEY_TOGGLE_STATE m_toggles = 0;

    std::vector<SIM_TEXT_MODE> m_modes;
    std::vector<SIM_CELL> m_cells;
    std::u16string m_transcript;
};

std::string SimUtf8(std::u16string_view text);
