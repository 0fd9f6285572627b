#include "tests/simulator/text_console.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>

namespace {

constexpr UINT8 DEFAULT_ATTRIBUTE = 0x07; // light grey on black
constexpr UINTN VALID_ATTRIBUTE_BITS = 0x7F;
const std::vector<SIM_TEXT_MODE> DEFAULT_TEXT_MODES = {{80, 25}, {80, 50}, {100, 31}, {128, 40}};

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

bool KeyMatches(const EFI_KEY_DATA& registered, const EFI_KEY_DATA& pressed)
{
    if (registered.Key.ScanCode != pressed.Key.ScanCode || registered.Key.UnicodeChar != pressed.Key.UnicodeChar) {
        return false;
    }
    if ((registered.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID) != 0 &&
        registered.KeyState.KeyShiftState != pressed.KeyState.KeyShiftState) {
        return false;
    }
    return true;
}

} // namespace

std::string SimUtf8(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

CTextConsole::CTextConsole() : m_modes(DEFAULT_TEXT_MODES) {}
CTextConsole::~CTextConsole() = default;

CTextConsole& CTextConsole::Self()
{
    return Fw().Console();
}

void CTextConsole::Install(EFI_SYSTEM_TABLE& st)
{
    m_input.Reset = InReset;
    m_input.ReadKeyStroke = ReadKeyStroke;
    m_inputEx.Reset = InExReset;
    m_inputEx.ReadKeyStrokeEx = ReadKeyStrokeEx;
    m_inputEx.SetState = SetState;
    m_inputEx.RegisterKeyNotify = RegisterKeyNotify;
    m_inputEx.UnregisterKeyNotify = UnregisterKeyNotify;
    CEventService& events = Fw().Events();
    (void)events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify, nullptr, nullptr, &m_input.WaitForKey);
    (void)events.Create(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyNotify, nullptr, nullptr, &m_inputEx.WaitForKeyEx);
    (void)events.Create(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, KeyNotifyDelivery, nullptr, nullptr, &m_notifyDelivery);
    events.MarkInput(m_input.WaitForKey);
    events.MarkInput(m_inputEx.WaitForKeyEx);

    m_output.Reset = OutReset;
    m_output.OutputString = OutputString;
    m_output.TestString = TestString;
    m_output.QueryMode = QueryMode;
    m_output.SetMode = SetMode;
    m_output.SetAttribute = SetAttribute;
    m_output.ClearScreen = ClearScreen;
    m_output.SetCursorPosition = SetCursorPosition;
    m_output.EnableCursor = EnableCursor;
    m_output.Mode = &m_mode;
    SetModes(m_modes);

    CProtocolDatabase& db = Fw().Protocols();
    m_inputHandle = db.Add(nullptr, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &m_input);
    db.Add(m_inputHandle, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &m_inputEx);
    m_outputHandle = db.Add(nullptr, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &m_output);
    st.ConsoleInHandle = m_inputHandle;
    st.ConIn = &m_input;
    st.ConsoleOutHandle = m_outputHandle;
    st.ConOut = &m_output;
    st.StandardErrorHandle = m_outputHandle;
    st.StdErr = &m_output;
}

void CTextConsole::SetModes(std::vector<SIM_TEXT_MODE> modes)
{
    m_modes = std::move(modes);
    m_mode.MaxMode = static_cast<INT32>(m_modes.size());
    m_mode.Mode = 0;
    m_mode.Attribute = DEFAULT_ATTRIBUTE;
    m_mode.CursorVisible = TRUE;
    Clear();
}

void CTextConsole::Clear()
{
    const SIM_TEXT_MODE mode = CurrentMode();
    m_cells.assign(mode.columns * mode.rows, SIM_CELL{u' ', static_cast<UINT8>(m_mode.Attribute)});
    m_mode.CursorColumn = 0;
    m_mode.CursorRow = 0;
}

void CTextConsole::Press(const SIM_KEY& key)
{
    EFI_KEY_DATA data{};
    data.Key.ScanCode = key.scanCode;
    data.Key.UnicodeChar = key.unicodeChar;
    data.KeyState.KeyShiftState = EFI_SHIFT_STATE_VALID | key.shiftState;
    data.KeyState.KeyToggleState = static_cast<EFI_KEY_TOGGLE_STATE>(EFI_TOGGLE_STATE_VALID | m_toggles);
    m_keys.push_back(data);
    if (!m_keyNotifies.empty()) {
        m_keysToNotify.push_back(data);
        Fw().Events().Signal(m_notifyDelivery);
    }
}

void CTextConsole::Type(std::u16string_view text)
{
    for (char16_t c : text) {
        const bool upper = (c >= u'A' && c <= u'Z');
        Press(CharKey(c, upper ? EFI_LEFT_SHIFT_PRESSED : 0));
    }
}

void CTextConsole::DeliverKeyNotifies()
{
    while (!m_keysToNotify.empty()) {
        EFI_KEY_DATA key = m_keysToNotify.front();
        m_keysToNotify.pop_front();
        std::vector<EFI_KEY_NOTIFY_FUNCTION> matching;
        for (const auto& n : m_keyNotifies) {
            if (KeyMatches(n->key, key)) {
                matching.push_back(n->notify);
            }
        }
        for (EFI_KEY_NOTIFY_FUNCTION notify : matching) {
            EFI_KEY_DATA copy = key;
            (void)notify(&copy);
        }
    }
}

bool CTextConsole::TakeKey(EFI_KEY_DATA& key)
{
    const bool empty = m_keys.empty();
    Fw().Poll(empty);
    if (m_keys.empty()) {
        return false; // the test may have pressed nothing while the driver was idle
    }
    key = m_keys.front();
    m_keys.pop_front();
    return true;
}

std::vector<std::u16string> CTextConsole::Rows() const
{
    std::vector<std::u16string> rows;
    for (UINTN r = 0; r < CurrentMode().rows; ++r) {
        rows.push_back(Row(r));
    }
    return rows;
}

std::u16string CTextConsole::Row(UINTN row) const
{
    const SIM_TEXT_MODE mode = CurrentMode();
    std::u16string text;
    if (row >= mode.rows) {
        return text;
    }
    for (UINTN c = 0; c < mode.columns; ++c) {
        text.push_back(m_cells[row * mode.columns + c].character);
    }
    return text;
}

std::optional<SIM_TEXT_POSITION> CTextConsole::Find(std::u16string_view text) const
{
    const SIM_TEXT_MODE mode = CurrentMode();
    for (UINTN r = 0; r < mode.rows; ++r) {
        const std::u16string row = Row(r);
        const size_t at = row.find(text);
        if (at != std::u16string::npos) {
            return SIM_TEXT_POSITION{at, r};
        }
    }
    return std::nullopt;
}

SIM_CELL CTextConsole::CellAt(UINTN column, UINTN row) const
{
    const SIM_TEXT_MODE mode = CurrentMode();
    if (column >= mode.columns || row >= mode.rows) {
        return {};
    }
    return m_cells[row * mode.columns + column];
}

SIM_TEXT_POSITION CTextConsole::Cursor() const
{
    return {static_cast<UINTN>(m_mode.CursorColumn), static_cast<UINTN>(m_mode.CursorRow)};
}

std::string CTextConsole::Dump() const
{
    std::string out;
    for (const std::u16string& row : Rows()) {
        std::u16string trimmed = row;
        while (!trimmed.empty() && trimmed.back() == u' ') {
            trimmed.pop_back();
        }
        out += SimUtf8(trimmed) + "\n";
    }
    return out;
}

void CTextConsole::NewLine()
{
    const SIM_TEXT_MODE mode = CurrentMode();
    if (static_cast<UINTN>(m_mode.CursorRow) + 1 < mode.rows) {
        ++m_mode.CursorRow;
        return;
    }
    std::move(m_cells.begin() + static_cast<ptrdiff_t>(mode.columns), m_cells.end(), m_cells.begin());
    std::fill(m_cells.end() - static_cast<ptrdiff_t>(mode.columns), m_cells.end(),
              SIM_CELL{u' ', static_cast<UINT8>(m_mode.Attribute)});
}

void CTextConsole::Put(CHAR16 c)
{
    const SIM_TEXT_MODE mode = CurrentMode();
    switch (c) {
    case u'\n':
        NewLine();
        return;
    case u'\r':
        m_mode.CursorColumn = 0;
        return;
    case u'\b':
        if (m_mode.CursorColumn > 0) {
            --m_mode.CursorColumn;
        }
        return;
    default:
        break;
    }
    m_cells[static_cast<UINTN>(m_mode.CursorRow) * mode.columns + static_cast<UINTN>(m_mode.CursorColumn)] =
        SIM_CELL{c, static_cast<UINT8>(m_mode.Attribute)};
    if (static_cast<UINTN>(++m_mode.CursorColumn) == mode.columns) {
        m_mode.CursorColumn = 0;
        NewLine();
    }
}

EFI_STATUS EFIAPI CTextConsole::InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, BOOLEAN)
{
    Self().m_keys.clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key)
{
    if (!Fw().CheckBootServices("ReadKeyStroke") || !Fw().CheckTpl("ReadKeyStroke", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (self != &Self().m_input || key == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    EFI_KEY_DATA data{};
    if (!Self().TakeKey(data)) {
        return EFI_NOT_READY;
    }
    *key = data.Key;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::InExReset(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, BOOLEAN)
{
    Self().m_keys.clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* self, EFI_KEY_DATA* key)
{
    if (!Fw().CheckBootServices("ReadKeyStrokeEx") || !Fw().CheckTpl("ReadKeyStrokeEx", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (self != &Self().m_inputEx || key == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (!Self().TakeKey(*key)) {
        return EFI_NOT_READY;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_TOGGLE_STATE* state)
{
    if (state == nullptr || (*state & EFI_TOGGLE_STATE_VALID) == 0) {
        return EFI_INVALID_PARAMETER;
    }
    constexpr EFI_KEY_TOGGLE_STATE LOCKS = EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE;
    Self().m_toggles = *state & LOCKS;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA* key,
                                                  EFI_KEY_NOTIFY_FUNCTION notify, void** handle)
{
    if (key == nullptr || notify == nullptr || handle == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CTextConsole& self = Self();
    for (const auto& n : self.m_keyNotifies) {
        if (n->notify == notify && KeyMatches(n->key, *key) && KeyMatches(*key, n->key)) {
            *handle = n.get();
            return EFI_SUCCESS;
        }
    }
    self.m_keyNotifies.push_back(std::make_unique<KEY_NOTIFY>(KEY_NOTIFY{*key, notify}));
    *handle = self.m_keyNotifies.back().get();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, void* handle)
{
    CTextConsole& self = Self();
    const size_t removed = std::erase_if(self.m_keyNotifies, [handle](const auto& n) { return n.get() == handle; });
    return removed != 0 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

void EFIAPI CTextConsole::WaitForKeyNotify(EFI_EVENT event, void*)
{
    if (!Self().m_keys.empty()) {
        Fw().Events().Signal(event);
    }
}

void EFIAPI CTextConsole::KeyNotifyDelivery(EFI_EVENT, void*)
{
    Self().DeliverKeyNotifies();
}

EFI_STATUS EFIAPI CTextConsole::OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN)
{
    CTextConsole& self = Self();
    self.m_mode.Mode = 0;
    self.m_mode.Attribute = DEFAULT_ATTRIBUTE;
    self.Clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text)
{
    if (!Fw().CheckTpl("OutputString", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (self != &Self().m_output || text == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    for (const CHAR16* c = text; *c != 0; ++c) {
        Self().Put(*c);
        Self().m_transcript.push_back(*c);
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* text)
{
    return text == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN mode, UINTN* columns, UINTN* rows)
{
    CTextConsole& self = Self();
    if (columns == nullptr || rows == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    if (mode >= self.m_modes.size()) {
        return EFI_UNSUPPORTED;
    }
    *columns = self.m_modes[mode].columns;
    *rows = self.m_modes[mode].rows;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN mode)
{
    CTextConsole& self = Self();
    if (mode >= self.m_modes.size()) {
        return EFI_UNSUPPORTED;
    }
    self.m_mode.Mode = static_cast<INT32>(mode);
    self.Clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN attribute)
{
    if ((attribute & ~VALID_ATTRIBUTE_BITS) != 0) {
        return EFI_UNSUPPORTED;
    }
    Self().m_mode.Attribute = static_cast<INT32>(attribute);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*)
{
    if (!Fw().CheckTpl("ClearScreen", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    Self().Clear();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN column, UINTN row)
{
    CTextConsole& self = Self();
    const SIM_TEXT_MODE mode = self.CurrentMode();
    if (column >= mode.columns || row >= mode.rows) {
        return EFI_UNSUPPORTED;
    }
    self.m_mode.CursorColumn = static_cast<INT32>(column);
    self.m_mode.CursorRow = static_cast<INT32>(row);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CTextConsole::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN visible)
{
    Self().m_mode.CursorVisible = visible;
    return EFI_SUCCESS;
}
