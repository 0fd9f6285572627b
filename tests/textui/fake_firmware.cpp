#include "tests/textui/fake_firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE* gST = nullptr;
EFI_BOOT_SERVICES* gBS = nullptr;
EFI_RUNTIME_SERVICES* gRT = nullptr;

CFakeFirmware* CFakeFirmware::gCurrent = nullptr;

namespace {

// A loop that never gets a key would spin for ever; a test that reaches this is wrong.
constexpr UINTN EMPTY_POLL_LIMIT = 200000;
constexpr UINT64 POLL_TICK_100NS = 10000; // each empty poll lets 1 ms pass

CFakeFirmware& F()
{
    return *CFakeFirmware::gCurrent;
}

void NoteEmptyPoll()
{
    // A scripted key arrives only once the program is waiting, as from a person at the keyboard.
    if (F().Keys.empty() && !F().Script.empty()) {
        F().Keys.push_back(F().Script.front());
        F().Script.pop_front();
        F().EmptyPolls = 0;
        return;
    }
    F().AdvanceTime(POLL_TICK_100NS);
    if (++F().EmptyPolls > EMPTY_POLL_LIMIT) {
        std::fprintf(stderr, "fake firmware: waiting for a key that the test never sends\n");
        std::abort();
    }
}

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE, UINTN size, void** buffer)
{
    if (F().FailAllocationsAfter == 0) {
        return EFI_OUT_OF_RESOURCES;
    }
    if (F().FailAllocationsAfter != ~UINTN(0)) {
        --F().FailAllocationsAfter;
    }
    *buffer = std::malloc(size ? size : 1);
    std::memset(*buffer, 0xAF, size); // pool contents are undefined
    F().LivePool.insert(*buffer);
    F().PoolSizes[*buffer] = size;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(void* buffer)
{
    if (!F().LivePool.count(buffer)) {
        std::fprintf(stderr, "fake firmware: FreePool of a buffer that is not live\n");
        std::abort();
    }
    UINTN size = F().PoolSizes[buffer];
    auto* bytes = static_cast<UINT8*>(buffer);
    if (F().KeepFreedContents) {
        F().FreedContents.emplace_back(bytes, bytes + size);
    }
    F().LivePool.erase(buffer);
    F().PoolSizes.erase(buffer);
    std::free(buffer);
    return EFI_SUCCESS;
}

void EFIAPI SetMem(void* buffer, UINTN size, UINT8 value)
{
    std::memset(buffer, value, size);
}
void EFIAPI CopyMem(void* d, const void* s, UINTN n)
{
    std::memmove(d, s, n);
}

EFI_TPL EFIAPI RaiseTPL(EFI_TPL tpl)
{
    EFI_TPL old = F().CurrentTpl;
    F().CurrentTpl = tpl;
    return old;
}
void EFIAPI RestoreTPL(EFI_TPL tpl)
{
    F().CurrentTpl = tpl;
}

EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, void* context, EFI_EVENT* event)
{
    if ((type & EVT_NOTIFY_SIGNAL) && !notify) {
        return EFI_INVALID_PARAMETER;
    }
    auto* e = new CFakeFirmware::EVENT{type, tpl, notify, context};
    F().Events.push_back(e);
    *event = e;
    return EFI_SUCCESS;
}

CFakeFirmware::EVENT* Live(EFI_EVENT event)
{
    auto* e = static_cast<CFakeFirmware::EVENT*>(event);
    for (auto* known : F().Events) {
        if (known == e && !e->Closed) {
            return e;
        }
    }
    std::fprintf(stderr, "fake firmware: use of an event that is closed or unknown\n");
    std::abort();
}

EFI_STATUS EFIAPI SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 period)
{
    auto* e = Live(event);
    e->TimerType = type;
    e->Period = period;
    e->Deadline = F().Now100ns + period;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event)
{
    Live(event)->Closed = true;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event)
{
    auto* e = Live(event);
    if ((e->Type & EVT_NOTIFY_SIGNAL) && e->Notify) {
        e->Notify(e, e->Context);
    } else {
        e->Signalled = true;
    }
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index)
{
    if (F().CurrentTpl != TPL_APPLICATION) {
        return EFI_UNSUPPORTED;
    }
    for (UINTN round = 0; round < EMPTY_POLL_LIMIT; ++round) {
        for (UINTN i = 0; i < count; ++i) {
            if (events[i] == F().KeyEvent && !F().Keys.empty()) {
                *index = i;
                return EFI_SUCCESS;
            }
            auto* e = Live(events[i]);
            if (e->Signalled) {
                e->Signalled = false;
                *index = i;
                return EFI_SUCCESS;
            }
        }
        NoteEmptyPoll();
    }
    std::abort();
}

EFI_STATUS EFIAPI CheckEvent(EFI_EVENT event)
{
    if (event == F().KeyEvent) {
        return F().Keys.empty() ? EFI_NOT_READY : EFI_SUCCESS;
    }
    auto* e = Live(event);
    if (e->Signalled) {
        e->Signalled = false;
        return EFI_SUCCESS;
    }
    return EFI_NOT_READY;
}

EFI_STATUS EFIAPI Stall(UINTN microseconds)
{
    F().AdvanceTime(microseconds * 10);
    return EFI_SUCCESS;
}

void SignalNotifies(const EFI_GUID& guid)
{
    auto notifies = F().Notifies;
    for (auto& [g, event] : notifies) {
        if (g == guid) {
            (void)SignalEvent(event);
        }
    }
}

EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* guid, EFI_INTERFACE_TYPE,
                                           void* interface)
{
    if (!*handle) {
        *handle = F().NewHandle();
    }
    for (auto& p : F().Protocols) {
        if (p.Handle == *handle && p.Guid == *guid) {
            return EFI_INVALID_PARAMETER;
        }
    }
    F().Install(*handle, *guid, interface);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid, void* interface)
{
    auto& list = F().Protocols;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->Handle == handle && it->Guid == *guid && it->Interface == interface) {
            list.erase(it);
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* guid, void* oldInterface,
                                             void* newInterface)
{
    for (auto& p : F().Protocols) {
        if (p.Handle == handle && p.Guid == *guid && p.Interface == oldInterface) {
            p.Interface = newInterface;
            F().InstalledGuidHistory.push_back(*guid);
            SignalNotifies(*guid);
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* guid, void** interface)
{
    for (auto& p : F().Protocols) {
        if (p.Handle == handle && p.Guid == *guid) {
            *interface = p.Interface;
            return EFI_SUCCESS;
        }
    }
    return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE handle, const EFI_GUID* guid, void** interface, EFI_HANDLE, EFI_HANDLE,
                               UINT32)
{
    EFI_STATUS status = HandleProtocol(handle, guid, interface);
    return status == EFI_UNSUPPORTED ? EFI_UNSUPPORTED : status;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* guid, void*, void** interface)
{
    for (auto& p : F().Protocols) {
        if (p.Guid == *guid) {
            *interface = p.Interface;
            return EFI_SUCCESS;
        }
    }
    return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* guid, EFI_EVENT event, void** registration)
{
    F().Notifies.push_back({*guid, event});
    *registration = event;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* guid, void* searchKey, UINTN* count,
                                     EFI_HANDLE** buffer)
{
    std::vector<EFI_HANDLE> found;
    EFI_GUID wanted{};
    if (type == ByRegisterNotify) {
        // The registration is the event; report the handles of its protocol installed since the last ask.
        bool known = false;
        for (auto& [g, event] : F().Notifies) {
            if (event == searchKey) {
                wanted = g;
                known = true;
            }
        }
        if (!known) {
            return EFI_INVALID_PARAMETER;
        }
        auto& seen = F().Reported[searchKey];
        for (auto& p : F().Protocols) {
            if (p.Guid == wanted && !seen.count(p.Handle)) {
                seen.insert(p.Handle);
                found.push_back(p.Handle);
            }
        }
    } else if (guid) {
        wanted = *guid;
    }
    for (auto& p : F().Protocols) {
        if (type == ByRegisterNotify) {
            break;
        }
        if (type == AllHandles || p.Guid == wanted) {
            bool seen = false;
            for (auto h : found) {
                seen = seen || h == p.Handle;
            }
            if (!seen) {
                found.push_back(p.Handle);
            }
        }
    }
    if (found.empty()) {
        return EFI_NOT_FOUND;
    }
    void* pool = nullptr;
    EFI_STATUS status = AllocatePool(EfiBootServicesData, found.size() * sizeof(EFI_HANDLE), &pool);
    if (EFI_ERROR(status)) {
        return status;
    }
    std::memcpy(pool, found.data(), found.size() * sizeof(EFI_HANDLE));
    *buffer = static_cast<EFI_HANDLE*>(pool);
    *count = found.size();
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ConnectController(EFI_HANDLE, EFI_HANDLE*, EFI_DEVICE_PATH_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size, void* data)
{
    auto it = F().Variables.find({std::u16string(name), CFakeFirmware::GuidKey(*guid)});
    if (it == F().Variables.end()) {
        return EFI_NOT_FOUND;
    }
    if (attributes) {
        *attributes = it->second.Attributes;
    }
    if (*size < it->second.Data.size()) {
        *size = it->second.Data.size();
        return EFI_BUFFER_TOO_SMALL;
    }
    *size = it->second.Data.size();
    std::memcpy(data, it->second.Data.data(), *size);
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN size, const void* data)
{
    auto key = std::make_pair(std::u16string(name), CFakeFirmware::GuidKey(*guid));
    if (size == 0) {
        F().Variables.erase(key);
        return EFI_SUCCESS;
    }
    if (attributes == 0) {
        return EFI_INVALID_PARAMETER;
    }
    auto* bytes = static_cast<const UINT8*>(data);
    F().Variables[key] = {attributes, std::vector<UINT8>(bytes, bytes + size)};
    return EFI_SUCCESS;
}

// Console output.

void PutOutput(CHAR16 c)
{
    auto& f = F();
    UINTN col = f.OutMode.CursorColumn;
    UINTN row = f.OutMode.CursorRow;
    if (c == u'\r') {
        f.OutMode.CursorColumn = 0;
        return;
    }
    if (c == u'\n') {
        f.OutMode.CursorRow = INT32(row + 1 < f.Rows ? row + 1 : row);
        return;
    }
    if (row < f.Rows && col < f.Columns) {
        f.Cells[row * f.Columns + col] = c;
        f.CellAttributes[row * f.Columns + col] = UINT8(f.OutMode.Attribute);
        f.WrittenCells.push_back({col, row});
    }
    ++col;
    if (col >= f.Columns) {
        col = 0;
        ++row;
    }
    f.OutMode.CursorColumn = INT32(col);
    f.OutMode.CursorRow = INT32(row);
}

EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* text)
{
    ++F().Calls.OutputString;
    F().Transcript += text;
    F().Transcript += u'\n';
    for (UINTN i = 0; text[i]; ++i) {
        PutOutput(text[i]);
    }
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16*)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN mode, UINTN* columns, UINTN* rows)
{
    if (F().QueryModeFails || mode >= F().Modes.size()) {
        return EFI_UNSUPPORTED;
    }
    *columns = F().Modes[mode].first;
    *rows = F().Modes[mode].second;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN mode)
{
    if (mode >= F().Modes.size()) {
        return EFI_UNSUPPORTED;
    }
    F().OutMode.Mode = INT32(mode);
    F().Columns = F().Modes[mode].first;
    F().Rows = F().Modes[mode].second;
    F().Cells.assign(F().Columns * F().Rows, u' ');
    F().CellAttributes.assign(F().Columns * F().Rows, 0);
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN attribute)
{
    ++F().Calls.SetAttribute;
    F().OutMode.Attribute = INT32(attribute);
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ClearScreenOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*)
{
    ++F().Calls.ClearScreen;
    F().Cells.assign(F().Columns * F().Rows, u' ');
    F().CellAttributes.assign(F().Columns * F().Rows, UINT8(F().OutMode.Attribute));
    F().OutMode.CursorColumn = F().OutMode.CursorRow = 0;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN column, UINTN row)
{
    ++F().Calls.SetCursorPosition;
    if (column >= F().Columns || row >= F().Rows) {
        return EFI_UNSUPPORTED;
    }
    F().OutMode.CursorColumn = INT32(column);
    F().OutMode.CursorRow = INT32(row);
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, BOOLEAN visible)
{
    F().OutMode.CursorVisible = visible;
    return EFI_SUCCESS;
}

// Keys.

bool PopKey(VENDOR_KEY_RECORD* key)
{
    if (F().Keys.empty()) {
        NoteEmptyPoll();
        return false;
    }
    *key = F().Keys.front();
    F().Keys.pop_front();
    return true;
}

EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, BOOLEAN)
{
    ++F().ConInResets;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key)
{
    VENDOR_KEY_RECORD record;
    if (!PopKey(&record)) {
        return EFI_NOT_READY;
    }
    *key = record.Key.Key;
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI KeyCodeReset(VENDOR_KEY_CODE_PROTOCOL*, BOOLEAN)
{
    return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReadKeyCode(VENDOR_KEY_CODE_PROTOCOL*, VENDOR_KEY_RECORD* key)
{
    return PopKey(key) ? EFI_SUCCESS : EFI_NOT_READY;
}

} // namespace

CFakeFirmware::CFakeFirmware(UINTN columns, UINTN rows) : Columns(columns), Rows(rows)
{
    gCurrent = this;
    Modes = {{80, 25}, {80, 50}, {100, 31}};
    BootServices.AllocatePool = AllocatePool;
    BootServices.FreePool = FreePool;
    BootServices.SetMem = SetMem;
    BootServices.CopyMem = CopyMem;
    BootServices.RaiseTPL = RaiseTPL;
    BootServices.RestoreTPL = RestoreTPL;
    BootServices.CreateEvent = CreateEvent;
    BootServices.SetTimer = SetTimer;
    BootServices.CloseEvent = CloseEvent;
    BootServices.SignalEvent = SignalEvent;
    BootServices.WaitForEvent = WaitForEvent;
    BootServices.CheckEvent = CheckEvent;
    BootServices.Stall = Stall;
    BootServices.InstallProtocolInterface = InstallProtocolInterface;
    BootServices.UninstallProtocolInterface = UninstallProtocolInterface;
    BootServices.ReinstallProtocolInterface = ReinstallProtocolInterface;
    BootServices.HandleProtocol = HandleProtocol;
    BootServices.OpenProtocol = OpenProtocol;
    BootServices.LocateProtocol = LocateProtocol;
    BootServices.RegisterProtocolNotify = RegisterProtocolNotify;
    BootServices.LocateHandleBuffer = LocateHandleBuffer;
    BootServices.ConnectController = ConnectController;
    RuntimeServices.GetVariable = GetVariable;
    RuntimeServices.SetVariable = SetVariable;

    ConOut = {OutReset,     OutputString,   TestString,        QueryMode,    SetMode,
              SetAttribute, ClearScreenOut, SetCursorPosition, EnableCursor, &OutMode};
    OutMode.MaxMode = INT32(Modes.size());
    for (UINTN i = 0; i < Modes.size(); ++i) {
        if (Modes[i].first == columns && Modes[i].second == rows) {
            OutMode.Mode = INT32(i);
        }
    }
    Cells.assign(columns * rows, u' ');
    CellAttributes.assign(columns * rows, 0);

    (void)CreateEvent(0, TPL_NOTIFY, nullptr, nullptr, &KeyEvent);
    ConIn = {InReset, ReadKeyStroke, KeyEvent};
    KeyCode = {KeyCodeReset, ReadKeyCode, KeyEvent};

    SystemTable.BootServices = &BootServices;
    SystemTable.RuntimeServices = &RuntimeServices;
    SystemTable.ConOut = &ConOut;
    SystemTable.ConIn = &ConIn;
    SystemTable.ConsoleInHandle = NewHandle();
    SystemTable.ConsoleOutHandle = NewHandle();
    Install(SystemTable.ConsoleInHandle, VENDOR_KEY_CODE_PROTOCOL_GUID, &KeyCode);
    gST = &SystemTable;
    gBS = &BootServices;
    gRT = &RuntimeServices;
    gImageHandle = NewHandle();
}

CFakeFirmware::~CFakeFirmware()
{
    for (auto* e : Events) {
        delete e;
    }
    for (void* p : LivePool) {
        std::free(p);
    }
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

EFI_HANDLE CFakeFirmware::NewHandle()
{
    static UINTN next = 0x1000;
    return reinterpret_cast<EFI_HANDLE>(next += 0x10);
}

void CFakeFirmware::Install(EFI_HANDLE handle, const EFI_GUID& guid, void* interface)
{
    Protocols.push_back({handle, guid, interface});
    InstalledGuidHistory.push_back(guid);
    SignalNotifies(guid);
}

std::string CFakeFirmware::GuidKey(const EFI_GUID& g)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1]);
    std::string key(text);
    for (int i = 2; i < 8; ++i) {
        std::snprintf(text, sizeof text, "%02X", g.Data4[i]);
        key += text;
    }
    return key;
}

void CFakeFirmware::AdvanceTime(UINT64 delta)
{
    UINT64 target = Now100ns + delta;
    // Timers fire in deadline order; a notify function runs only when the TPL lets it.
    while (true) {
        EVENT* next = nullptr;
        for (auto* e : Events) {
            if (!e->Closed && e->TimerType != TimerCancel && e->Deadline <= target &&
                (!next || e->Deadline < next->Deadline)) {
                next = e;
            }
        }
        if (!next) {
            break;
        }
        Now100ns = next->Deadline;
        if (next->TimerType == TimerPeriodic) {
            next->Deadline += next->Period ? next->Period : 1;
        } else {
            next->TimerType = TimerCancel;
        }
        if ((next->Type & EVT_NOTIFY_SIGNAL) && next->Notify) {
            if (CurrentTpl < next->Tpl) {
                EFI_TPL saved = CurrentTpl;
                CurrentTpl = next->Tpl;
                next->Notify(next, next->Context);
                CurrentTpl = saved;
            }
        } else {
            next->Signalled = true;
        }
    }
    Now100ns = target;
}

UINTN CFakeFirmware::OpenEventCount() const
{
    UINTN n = 0;
    for (auto* e : Events) {
        n += (!e->Closed && e != KeyEvent) ? 1 : 0;
    }
    return n;
}

void CFakeFirmware::PressKey(UINT16 scan, CHAR16 c, UINT32 shift, UINT8 toggle, UINT32 vendorCode)
{
    VENDOR_KEY_RECORD key{};
    key.Key.Key.ScanCode = scan;
    key.Key.Key.UnicodeChar = c;
    key.Key.KeyState.KeyShiftState = shift;
    key.Key.KeyState.KeyToggleState = toggle;
    std::memcpy(key.VendorData, &vendorCode, sizeof vendorCode);
    Script.push_back(key);
}

void CFakeFirmware::Type(const std::u16string& text)
{
    for (CHAR16 c : text) {
        PressKey(0, c);
    }
}

std::u16string CFakeFirmware::Row(UINTN row) const
{
    return std::u16string(Cells.begin() + row * Columns, Cells.begin() + (row + 1) * Columns);
}

UINT8 CFakeFirmware::AttributeAt(UINTN column, UINTN row) const
{
    return CellAttributes[row * Columns + column];
}

bool CFakeFirmware::ScreenContains(const std::u16string& text) const
{
    for (UINTN r = 0; r < Rows; ++r) {
        if (Row(r).find(text) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

bool CFakeFirmware::FreedPoolContains(const std::u16string& text) const
{
    const auto* needle = reinterpret_cast<const UINT8*>(text.data());
    const UINTN n = text.size() * 2;
    for (const auto& block : FreedContents) {
        if (block.size() >= n && std::search(block.begin(), block.end(), needle, needle + n) != block.end()) {
            return true;
        }
    }
    return false;
}

bool CFakeFirmware::FreedPoolContainsBytes(const std::string& bytes) const
{
    for (const auto& block : FreedContents) {
        if (std::search(block.begin(), block.end(), bytes.begin(), bytes.end()) != block.end()) {
            return true;
        }
    }
    return false;
}
