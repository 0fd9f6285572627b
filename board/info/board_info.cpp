#include "board/info/board_info.h"

#include <iterator>

#include "board/fan/fan_control.h"
#include "board/info/board_text.h"
#include "board/memory/memory_readings.h"
#include "board/storage/storage_ports.h"
#include "efi_globals.h"
#include "engine/library/pool.h"
#include "engine/library/wide_string.h"
#include "engine/variables/variable_cache.h"
#include "pool_buffer.h"
#include "vendor/board_variables.h"
#include "vendor/setup_extension.h"

namespace {

constexpr UINT64 TEMPERATURE_TENTHS = 10;
constexpr UINT8 OC_MODE_CHOICES = 4;
constexpr UINT8 OC_MODE_CUSTOM = 3;
constexpr UINT8 OC_UNKNOWN = 0xFF;

// Limits beyond which the overview marks a reading.
constexpr INT64 CORE_VOLTAGE_HIGH = 1630;
constexpr INT64 CPU_TEMPERATURE_HIGH = 84;
constexpr INT64 BOARD_TEMPERATURE_HIGH = 59;
constexpr INT64 DRAM_VOLTAGE_HIGH = 2000;
struct RAIL_LIMITS {
    INT64 Low;
    INT64 High;
};
constexpr RAIL_LIMITS RAIL_3V3 = {2970, 3630};
constexpr RAIL_LIMITS RAIL_5V = {4500, 5500};
constexpr RAIL_LIMITS RAIL_12V = {10800, 13200};

constexpr UINT64 FAN_LIMIT_STEP_RPM = 100;
constexpr UINTN CPU_NAME_BREAK_SEARCH_START = 37;
constexpr UINTN CPU_NAME_BREAK_LENGTH = 38;
constexpr UINTN CPU_NAME_MAX_SIZE = 1024;

constexpr const CHAR16* DIMM_SLOT_NAMES[] = {u"DIMM_A1", u"DIMM_B1"};

struct OC_PRESET {
    UINT8 OcmrSwitch;
    UINT8 CpuVoltageMode;
};
constexpr OC_PRESET OC_PRESETS[] = {{1, 0}, {0, 0}, {0, 1}};

VEXA_SETUP_EXTENSION_PROTOCOL* gSetupExtension = nullptr;
UINT8 gCachedOcmrSwitch = OC_UNKNOWN;
UINT8 gCachedCpuVoltageMode = OC_UNKNOWN;

VEXA_SETUP_EXTENSION_PROTOCOL* SetupExtension()
{
    if (gSetupExtension == nullptr) {
        void* interface = nullptr;
        if (!EFI_ERROR(gBS->LocateProtocol(&VEXA_SETUP_EXTENSION_PROTOCOL_GUID, nullptr, &interface))) {
            gSetupExtension = static_cast<VEXA_SETUP_EXTENSION_PROTOCOL*>(interface);
        }
    }
    return gSetupExtension;
}

template <typename T>
T* Locate(const EFI_GUID& guid)
{
    void* interface = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&guid, nullptr, &interface))) {
        return nullptr;
    }
    return static_cast<T*>(interface);
}

UINT64 SignExtended(INT32 reading)
{
    return static_cast<UINT64>(static_cast<INT64>(reading));
}

UINT64 ClockValue(UINTN index)
{
    const auto* clocks = Locate<BOARD_CLOCKS_PROTOCOL>(BOARD_CLOCKS_PROTOCOL_GUID);
    if (clocks == nullptr) {
        return 0;
    }
    switch (index) {
    case BoardValueCpuClock:
        return clocks->CpuClockMhz;
    case BoardValueReferenceClock:
        return clocks->ReferenceClockTenthMhz;
    case BoardValueCpuMultiplier:
        return clocks->CpuMultiplierThousandths;
    case BoardValueMemoryClock:
        return clocks->MemoryClockMhz;
    default:
        return clocks->MemorySizeMb;
    }
}

enum SENSOR_KIND : UINT8 {
    SensorKindTemperature,
    SensorKindVoltage,
    SensorKindFan
};

UINT64 SensorValue(SENSOR_KIND kind, UINT16 sensor)
{
    const auto* sensors = Locate<SENSOR_READ_PROTOCOL>(SENSOR_READ_PROTOCOL_GUID);
    if (sensors == nullptr) {
        return 0;
    }
    switch (kind) {
    case SensorKindTemperature:
        // Tenths of a degree, divided as a signed number: -5.0 degrees is -5.
        return SignExtended(sensors->ReadTemperature(sensor) / static_cast<INT32>(TEMPERATURE_TENTHS));
    case SensorKindVoltage:
        return SignExtended(sensors->ReadVoltage(sensor));
    default:
        return SignExtended(sensors->ReadFanSpeed(sensor));
    }
}

UINT64 RailValue(const EFI_GUID& rail)
{
    const auto* protocol = Locate<VOLTAGE_RAIL_PROTOCOL>(rail);
    UINT64 millivolts = 0;
    if (protocol == nullptr || EFI_ERROR(protocol->ReadMillivolts(&millivolts))) {
        return 0;
    }
    return millivolts;
}

INT64 Value(UINTN index)
{
    UINT64 value = 0;
    (void)BoardValueByIndex(index, &value);
    return static_cast<INT64>(value);
}

void AppendVoltage(CHAR16* text, INT64 millivolts, bool marked)
{
    if (marked) {
        AppendBoardText(text, BOARD_TEXT_MARKED);
    }
    const INT64 magnitude = millivolts < 0 ? -millivolts : millivolts;
    AppendBoardText(text, u"%s%d.%03d V", millivolts < 0 ? u"-" : u"", static_cast<INT32>(magnitude / 1000),
                    static_cast<INT32>(magnitude % 1000));
}

void AppendTemperature(CHAR16* text, INT64 degrees, INT64 high)
{
    if (degrees > high) {
        AppendBoardText(text, BOARD_TEXT_MARKED);
    }
    AppendBoardText(text, u"%d\u00B0C", static_cast<INT32>(degrees));
}

// 8250 thousandths is 8.25x: the fraction with up to three digits, trailing zeros dropped.
void AppendMultiplier(CHAR16* text, UINT64 thousandths)
{
    const UINT32 whole = static_cast<UINT32>(thousandths / 1000);
    UINT32 fraction = static_cast<UINT32>(thousandths % 1000);
    if (fraction == 0) {
        AppendBoardText(text, u"%dx", whole);
        return;
    }
    UINT32 digits = 3;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    AppendBoardText(text, u"%d.%0*dx", whole, digits, fraction);
}

void AppendCpuName(CHAR16* text)
{
    auto* names = Locate<CPU_NAME_PROTOCOL>(CPU_NAME_PROTOCOL_GUID);
    CPoolBuffer<CHAR8> name;
    UINTN allocated = BOARD_TEXT_CHARS;
    UINTN size = allocated;
    EFI_STATUS status = EFI_NOT_FOUND;
    if (names != nullptr && name.AllocateZeroed(allocated + 1)) {
        status = names->GetName(name.Get(), &size);
        // A longer name is read whole, then cut to the text.
        if (status == EFI_BUFFER_TOO_SMALL && size <= CPU_NAME_MAX_SIZE && name.AllocateZeroed(size + 1)) {
            allocated = size;
            status = names->GetName(name.Get(), &size);
        }
    }
    if (EFI_ERROR(status)) {
        AppendBoardText(text, u" ");
        return;
    }
    // The buffer has one byte more than the driver was told: the name always ends.
    name[allocated] = 0;
    AppendBoardText(text, u"%a", name.Get());
    const UINTN length = WideStringLength(text);
    if (length < CPU_NAME_BREAK_LENGTH) {
        return;
    }
    for (UINTN i = CPU_NAME_BREAK_SEARCH_START + 1; i-- > 0;) {
        if (text[i] == u' ') {
            text[i] = u'\n';
            return;
        }
    }
}

// A fan's speed; marked when at or below its lower limit, unless it has none.
void AppendFanSpeed(CHAR16* text, UINT64 rpm, UINT8 limitByte, UINT64* rawValue)
{
    if (rawValue != nullptr) {
        *rawValue = rpm;
    }
    if (rpm == 0) {
        AppendBoardText(text, u"%sN/A", BOARD_TEXT_LABEL);
        return;
    }
    const UINT64 limit = (static_cast<UINT64>(limitByte) + 1) * FAN_LIMIT_STEP_RPM;
    if (limitByte != 0 && rpm <= limit) {
        AppendBoardText(text, BOARD_TEXT_MARKED);
    }
    AppendBoardText(text, u"%ld RPM", rpm);
}

bool IsOutside(INT64 value, RAIL_LIMITS limits)
{
    return value < limits.Low || value > limits.High;
}

// The item's text into a new buffer; false for an unknown item.
bool ComposeBoardInfo(UINTN item, CHAR16* text, const UINT8* fan, UINT64* rawValue)
{
    switch (item) {
    case BoardInfoModel:
        AppendBoardText(text, u"%a    BIOS Ver. %a%a", "VORNI M900K-L", "56", "02");
        return true;
    case BoardInfoCpuName:
        AppendCpuName(text);
        return true;
    case BoardInfoCpuClock:
        AppendBoardText(text, u"%ld MHz", Value(BoardValueCpuClock));
        return true;
    case BoardInfoReferenceClock: {
        const INT64 clock = Value(BoardValueReferenceClock);
        AppendBoardText(text, u"%ld.%ld MHz", clock / 10, clock % 10);
        return true;
    }
    case BoardInfoMultiplier:
        AppendMultiplier(text, static_cast<UINT64>(Value(BoardValueCpuMultiplier)));
        return true;
    case BoardInfoCoreVoltage: {
        const INT64 millivolts = Value(BoardValueCoreVoltage);
        AppendVoltage(text, millivolts, millivolts > CORE_VOLTAGE_HIGH);
        return true;
    }
    case BoardInfoCpuTemperature:
        AppendTemperature(text, Value(BoardValueCpuTemperature), CPU_TEMPERATURE_HIGH);
        return true;
    case BoardInfoBoardTemperature:
        AppendTemperature(text, Value(BoardValueBoardTemperature), BOARD_TEMPERATURE_HIGH);
        return true;
    case BoardInfoMemory:
        AppendBoardText(text, u"%ld MB (DDR4 %ldMHz)", Value(BoardValueMemorySize), Value(BoardValueMemoryClock));
        return true;
    case BoardInfoMemoryClock:
        AppendBoardText(text, u"%ld MHz", Value(BoardValueMemoryClock));
        return true;
    case BoardInfoDramVoltage: {
        const INT64 millivolts = Value(BoardValueDramVoltage);
        AppendVoltage(text, millivolts, millivolts > DRAM_VOLTAGE_HIGH);
        return true;
    }
    case BoardInfoUnmeasured:
        AppendVoltage(text, 0, false);
        return true;
    case BoardInfoMemorySize:
        AppendBoardText(text, u"%ld MB", Value(BoardValueMemorySize));
        return true;
    case BoardInfo3v3Rail:
        AppendVoltage(text, Value(BoardValue3v3Rail), IsOutside(Value(BoardValue3v3Rail), RAIL_3V3));
        return true;
    case BoardInfo5vRail:
        AppendVoltage(text, Value(BoardValue5vRail), IsOutside(Value(BoardValue5vRail), RAIL_5V));
        return true;
    case BoardInfo12vRail:
        AppendVoltage(text, Value(BoardValue12vRail), IsOutside(Value(BoardValue12vRail), RAIL_12V));
        return true;
    case BoardInfoCpuFan:
        AppendFanSpeed(text, static_cast<UINT64>(Value(BoardValueCpuFan)), fan[DaxFanLowerLimit], rawValue);
        return true;
    case BoardInfoChassisFan:
        AppendFanSpeed(text, static_cast<UINT64>(Value(BoardValueChassisFan)),
                       fan[DAX_FAN_BLOCK_SIZE + DaxFanLowerLimit], rawValue);
        return true;
    case BoardInfoSpareFan:
        // The spare header has no limit of its own and shares the CPU fan's.
        AppendFanSpeed(text, static_cast<UINT64>(Value(BoardValueNoFanLast)), fan[DaxFanLowerLimit], rawValue);
        return true;
    default:
        return false;
    }
}

UINT8* WorkingSetup()
{
    return FindBoardWorkingVariable(BOARD_SETUP_NAME, BOARD_SETUP_GUID, BOARD_SETUP_SIZE);
}

UINT8* WorkingOcmr()
{
    return FindBoardWorkingVariable(OCMR_SETTINGS_NAME, OCMR_SETTINGS_GUID, OcmrTuningSwitch + 1);
}

EFI_STATUS ReturnSuccessWithByte(UINT8)
{
    return EFI_SUCCESS;
}

void NoOverviewHook() {}

} // namespace

BOARD_UI_CONFIG gBoardUiConfig = {
    .FirstLayoutCount = 5,
    .SecondLayoutCount = 3,
    .ThirdLayoutCount = 3,
    .BoardValueByIndex = BoardValueByIndex,
    .FanCount = FAN_COUNT,
    .DimmSlotCount = 2,
    .ListDimmSlots = ListDimmSlots,
    .FormatBoardInfo = FormatBoardInfo,
    .OverviewItemCount = 2,
    .GetOcModeSelection = GetOcModeSelection,
    .SetOcModeSelection = SetOcModeSelection,
    .StoragePortCount = STORAGE_PORT_COUNT,
    .GetStoragePortText = GetStoragePortText,
    .OverviewHookPresent = 0,
    .OverviewHook = NoOverviewHook,
    .AdvancedPageByteHook = ReturnSuccessWithByte,
    .IsBoardTextControl = IsBoardTextControl,
    .GetBoardControlText = GetBoardControlText,
};

VEXA_BOARD_PROTOCOL* gBoardProtocol = nullptr;

UINT8* FindBoardWorkingVariable(const CHAR16* name, const EFI_GUID& guid, UINTN minimumSize)
{
    VEXA_SETUP_EXTENSION_PROTOCOL* extension = SetupExtension();
    void* buffer = nullptr;
    UINTN size = 0;
    if (extension == nullptr || EFI_ERROR(extension->FindWorkingVariable(name, &guid, &buffer, &size)) ||
        buffer == nullptr || size < minimumSize) {
        return nullptr;
    }
    return static_cast<UINT8*>(buffer);
}

EFI_STATUS BoardValueByIndex(UINTN index, UINT64* value)
{
    if (value == nullptr) {
        return EFI_SUCCESS;
    }
    switch (index) {
    case BoardValueCpuClock:
    case BoardValueReferenceClock:
    case BoardValueCpuMultiplier:
    case BoardValueMemoryClock:
    case BoardValueMemorySize:
        *value = ClockValue(index);
        break;
    case BoardValueCoreVoltage:
        *value = SensorValue(SensorKindVoltage, SensorCpuCoreVoltage);
        break;
    case BoardValueCpuTemperature:
        *value = SensorValue(SensorKindTemperature, SensorCpuTemperature);
        break;
    case BoardValueBoardTemperature:
        *value = SensorValue(SensorKindTemperature, SensorBoardTemperature);
        break;
    case BoardValueDramVoltage:
        *value = RailValue(RAIL_DRAM_GUID);
        break;
    case BoardValue12vRail:
        *value = SensorValue(SensorKindVoltage, Sensor12vRail);
        break;
    case BoardValue5vRail:
        *value = SensorValue(SensorKindVoltage, Sensor5vRail);
        break;
    case BoardValue3v3Rail:
        *value = SensorValue(SensorKindVoltage, Sensor3v3Rail);
        break;
    case BoardValueCpuFan:
        *value = SensorValue(SensorKindFan, SensorCpuFan);
        break;
    case BoardValueChassisFan:
        *value = SensorValue(SensorKindFan, SensorChassisFan);
        break;
    default:
        *value =
            index >= BoardValueNoFanFirst && index <= BoardValueNoFanLast ? SensorValue(SensorKindFan, SensorNone) : 0;
        break;
    }
    return EFI_SUCCESS;
}

EFI_STATUS FormatBoardInfo(UINTN item, CHAR16** text, UINT64* rawValue)
{
    const UINT8* fan = FindBoardWorkingVariable(DAX_FAN_NAME, BOARD_SETUP_GUID, DAX_FAN_MINIMUM_SIZE);
    if (text == nullptr || WorkingSetup() == nullptr || fan == nullptr) {
        return EFI_SUCCESS;
    }
    (void)FreeAndClear(text);
    CHAR16* composed = NewBoardText();
    if (composed == nullptr) {
        return EFI_SUCCESS;
    }
    if (!ComposeBoardInfo(item, composed, fan, rawValue)) {
        (void)FreeAndClear(&composed);
    }
    *text = composed;
    return EFI_SUCCESS;
}

void ListDimmSlots(UINTN slot, CHAR16** text)
{
    if (text == nullptr || *text != nullptr || slot >= std::size(DIMM_SLOT_NAMES)) {
        return;
    }
    CHAR16* line = NewBoardText();
    if (line == nullptr) {
        return;
    }
    AppendBoardText(line, u"%s%s: %s", BOARD_TEXT_LABEL, DIMM_SLOT_NAMES[slot], BOARD_TEXT_VALUE);
    auto* dimms = Locate<VEXA_DIMM_INFO_PROTOCOL>(VEXA_DIMM_INFO_PROTOCOL_GUID);
    if (dimms != nullptr) {
        DIMM_INFO_RECORD record{};
        if (EFI_ERROR(dimms->GetSlotInfo(static_cast<UINT8>(slot), &record))) {
            AppendBoardText(line, u"N/A");
        } else {
            // The maker's text is another driver's: it is read no further than its field.
            record.Manufacturer[DIMM_MANUFACTURER_CHARS - 1] = 0;
            AppendBoardText(line, u"%s %ldMB %ldMHz", record.Manufacturer, record.SizeMb, record.SpeedMhz);
        }
    }
    *text = line;
}

EFI_STATUS GetOcModeSelection(UINT8* mode, UINT8* choices)
{
    if (SetupExtension() == nullptr) {
        return EFI_NOT_FOUND;
    }
    const UINT8* setup = WorkingSetup();
    if (setup == nullptr) {
        return EFI_NOT_FOUND;
    }
    if (mode != nullptr) {
        *mode = setup[SetupTuningMode];
    }
    if (choices != nullptr) {
        *choices = OC_MODE_CHOICES;
    }
    return EFI_SUCCESS;
}

void SetOcModeSelection(UINT8 mode)
{
    UINT8* setup = WorkingSetup();
    if (setup == nullptr || mode >= OC_MODE_CHOICES || setup[SetupTuningMode] == mode) {
        return;
    }
    // A preset that could not be applied in full is not chosen at all.
    if (mode < std::size(OC_PRESETS) && WorkingOcmr() == nullptr) {
        return;
    }
    setup[SetupTuningMode] = mode;
    ApplyOcModeSelection();
    gResetRequired = 1;
}

void ApplyOcModeSelection()
{
    UINT8* setup = WorkingSetup();
    UINT8* ocmr = WorkingOcmr();
    // Without the tuning store the preset would be half applied: nothing is changed.
    if (setup == nullptr || ocmr == nullptr || setup[SetupTuningMode] >= std::size(OC_PRESETS)) {
        return;
    }
    const OC_PRESET& preset = OC_PRESETS[setup[SetupTuningMode]];
    ocmr[OcmrTuningSwitch] = preset.OcmrSwitch;
    setup[SetupCpuVoltageMode] = preset.CpuVoltageMode;
    gCachedOcmrSwitch = preset.OcmrSwitch;
    gCachedCpuVoltageMode = preset.CpuVoltageMode;
}

void CacheOcModeSelection()
{
    const UINT8* setup = WorkingSetup();
    const UINT8* ocmr = WorkingOcmr();
    if (setup == nullptr || ocmr == nullptr) {
        return;
    }
    gCachedOcmrSwitch = ocmr[OcmrTuningSwitch];
    gCachedCpuVoltageMode = setup[SetupCpuVoltageMode];
}

void SyncOcModeSelection()
{
    UINT8* setup = WorkingSetup();
    const UINT8* ocmr = WorkingOcmr();
    if (setup == nullptr || ocmr == nullptr) {
        return;
    }
    if (gCachedOcmrSwitch == OC_UNKNOWN || gCachedCpuVoltageMode == OC_UNKNOWN) {
        CacheOcModeSelection();
    }
    if (ocmr[OcmrTuningSwitch] != gCachedOcmrSwitch || setup[SetupCpuVoltageMode] != gCachedCpuVoltageMode) {
        setup[SetupTuningMode] = OC_MODE_CUSTOM;
    }
}

bool IsSetupByte457Clear()
{
    const UINT8* setup = WorkingSetup();
    return setup != nullptr && setup[SetupPageSlideOff] == 0;
}

void InitBoardInfo()
{
    if (SetupExtension() == nullptr) {
        return;
    }
    gBoardProtocol = Locate<VEXA_BOARD_PROTOCOL>(VEXA_BOARD_PROTOCOL_GUID);
    LoadFanSettings();
    ListStoragePorts();
}

void ResetBoardInfoState()
{
    gSetupExtension = nullptr;
    gBoardProtocol = nullptr;
    gCachedOcmrSwitch = OC_UNKNOWN;
    gCachedCpuVoltageMode = OC_UNKNOWN;
}
