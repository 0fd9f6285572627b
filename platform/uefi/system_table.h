// The system table with the boot and runtime services, and the text consoles that it carries.
// Slot order is the published one: the firmware and other drivers index these tables.
#pragma once

#include "uefi/base.h"

struct EFI_DEVICE_PATH_PROTOCOL;

enum EFI_ALLOCATE_TYPE : UINT32 {
    AllocateAnyPages,
    AllocateMaxAddress,
    AllocateAddress,
};

enum EFI_MEMORY_TYPE : UINT32 {
    EfiReservedMemoryType,
    EfiLoaderCode,
    EfiLoaderData,
    EfiBootServicesCode,
    EfiBootServicesData,
    EfiRuntimeServicesCode,
    EfiRuntimeServicesData,
    EfiConventionalMemory,
    EfiUnusableMemory,
    EfiACPIReclaimMemory,
    EfiACPIMemoryNVS,
    EfiMemoryMappedIO,
    EfiMemoryMappedIOPortSpace,
    EfiPalCode,
    EfiPersistentMemory,
};

enum EFI_TIMER_DELAY : UINT32 {
    TimerCancel,
    TimerPeriodic,
    TimerRelative,
};

enum EFI_INTERFACE_TYPE : UINT32 {
    EFI_NATIVE_INTERFACE,
};

enum EFI_LOCATE_SEARCH_TYPE : UINT32 {
    AllHandles,
    ByRegisterNotify,
    ByProtocol,
};

enum EFI_RESET_TYPE : UINT32 {
    EfiResetCold,
    EfiResetWarm,
    EfiResetShutdown,
    EfiResetPlatformSpecific,
};

struct EFI_MEMORY_DESCRIPTOR {
    UINT32 Type;
    EFI_PHYSICAL_ADDRESS PhysicalStart;
    EFI_VIRTUAL_ADDRESS VirtualStart;
    UINT64 NumberOfPages;
    UINT64 Attribute;
};

struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
    EFI_HANDLE AgentHandle;
    EFI_HANDLE ControllerHandle;
    UINT32 Attributes;
    UINT32 OpenCount;
};

struct EFI_CAPSULE_HEADER {
    EFI_GUID CapsuleGuid;
    UINT32 HeaderSize;
    UINT32 Flags;
    UINT32 CapsuleImageSize;
};
static_assert(sizeof(EFI_CAPSULE_HEADER) == 28);

constexpr UINT32 EVT_TIMER = 0x80000000;
constexpr UINT32 EVT_RUNTIME = 0x40000000;
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;

constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x01;
constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x02;
constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x04;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x08;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x10;
constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x20;

using EFI_EVENT_NOTIFY = void(EFIAPI*)(EFI_EVENT event, void* context);

// Text consoles.

struct EFI_INPUT_KEY {
    UINT16 ScanCode;
    CHAR16 UnicodeChar;
};

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
    EFI_STATUS(EFIAPI* Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, BOOLEAN extendedVerification);
    EFI_STATUS(EFIAPI* ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* self, EFI_INPUT_KEY* key);
    EFI_EVENT WaitForKey;
};

struct SIMPLE_TEXT_OUTPUT_MODE {
    INT32 MaxMode;
    INT32 Mode;
    INT32 Attribute;
    INT32 CursorColumn;
    INT32 CursorRow;
    BOOLEAN CursorVisible;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
    EFI_STATUS(EFIAPI* Reset)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, BOOLEAN extendedVerification);
    EFI_STATUS(EFIAPI* OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
    EFI_STATUS(EFIAPI* TestString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, const CHAR16* text);
    EFI_STATUS(EFIAPI* QueryMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN mode, UINTN* columns, UINTN* rows);
    EFI_STATUS(EFIAPI* SetMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN mode);
    EFI_STATUS(EFIAPI* SetAttribute)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN attribute);
    EFI_STATUS(EFIAPI* ClearScreen)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self);
    EFI_STATUS(EFIAPI* SetCursorPosition)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, UINTN column, UINTN row);
    EFI_STATUS(EFIAPI* EnableCursor)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* self, BOOLEAN visible);
    SIMPLE_TEXT_OUTPUT_MODE* Mode;
};

// Scan codes of EFI_INPUT_KEY.
constexpr UINT16 SCAN_NULL = 0x00;
constexpr UINT16 SCAN_UP = 0x01;
constexpr UINT16 SCAN_DOWN = 0x02;
constexpr UINT16 SCAN_RIGHT = 0x03;
constexpr UINT16 SCAN_LEFT = 0x04;
constexpr UINT16 SCAN_HOME = 0x05;
constexpr UINT16 SCAN_END = 0x06;
constexpr UINT16 SCAN_INSERT = 0x07;
constexpr UINT16 SCAN_DELETE = 0x08;
constexpr UINT16 SCAN_PAGE_UP = 0x09;
constexpr UINT16 SCAN_PAGE_DOWN = 0x0A;
constexpr UINT16 SCAN_F1 = 0x0B;
constexpr UINT16 SCAN_F2 = 0x0C;
constexpr UINT16 SCAN_F3 = 0x0D;
constexpr UINT16 SCAN_F4 = 0x0E;
constexpr UINT16 SCAN_F5 = 0x0F;
constexpr UINT16 SCAN_F6 = 0x10;
constexpr UINT16 SCAN_F7 = 0x11;
constexpr UINT16 SCAN_F8 = 0x12;
constexpr UINT16 SCAN_F9 = 0x13;
constexpr UINT16 SCAN_F10 = 0x14;
constexpr UINT16 SCAN_F11 = 0x15;
constexpr UINT16 SCAN_F12 = 0x16;
constexpr UINT16 SCAN_ESC = 0x17;

// Text attributes: foreground in bits 0-3, background in bits 4-6.
constexpr UINTN EFI_BLACK = 0x00;
constexpr UINTN EFI_BLUE = 0x01;
constexpr UINTN EFI_GREEN = 0x02;
constexpr UINTN EFI_CYAN = 0x03;
constexpr UINTN EFI_RED = 0x04;
constexpr UINTN EFI_MAGENTA = 0x05;
constexpr UINTN EFI_BROWN = 0x06;
constexpr UINTN EFI_LIGHTGRAY = 0x07;
constexpr UINTN EFI_DARKGRAY = 0x08;
constexpr UINTN EFI_LIGHTBLUE = 0x09;
constexpr UINTN EFI_LIGHTGREEN = 0x0A;
constexpr UINTN EFI_LIGHTCYAN = 0x0B;
constexpr UINTN EFI_LIGHTRED = 0x0C;
constexpr UINTN EFI_LIGHTMAGENTA = 0x0D;
constexpr UINTN EFI_YELLOW = 0x0E;
constexpr UINTN EFI_WHITE = 0x0F;
constexpr UINTN EfiTextAttribute(UINTN foreground, UINTN background) { return foreground | (background << 4); }

// Boot services.

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;

    EFI_TPL(EFIAPI* RaiseTPL)(EFI_TPL newTpl);
    void(EFIAPI* RestoreTPL)(EFI_TPL oldTpl);

    EFI_STATUS(EFIAPI* AllocatePages)(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                      EFI_PHYSICAL_ADDRESS* memory);
    EFI_STATUS(EFIAPI* FreePages)(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
    EFI_STATUS(EFIAPI* GetMemoryMap)(UINTN* mapSize, EFI_MEMORY_DESCRIPTOR* map, UINTN* mapKey, UINTN* descriptorSize,
                                     UINT32* descriptorVersion);
    EFI_STATUS(EFIAPI* AllocatePool)(EFI_MEMORY_TYPE poolType, UINTN size, void** buffer);
    EFI_STATUS(EFIAPI* FreePool)(void* buffer);

    EFI_STATUS(EFIAPI* CreateEvent)(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, void* context,
                                    EFI_EVENT* event);
    EFI_STATUS(EFIAPI* SetTimer)(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime100ns);
    EFI_STATUS(EFIAPI* WaitForEvent)(UINTN count, EFI_EVENT* events, UINTN* index);
    EFI_STATUS(EFIAPI* SignalEvent)(EFI_EVENT event);
    EFI_STATUS(EFIAPI* CloseEvent)(EFI_EVENT event);
    EFI_STATUS(EFIAPI* CheckEvent)(EFI_EVENT event);

    EFI_STATUS(EFIAPI* InstallProtocolInterface)(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                 EFI_INTERFACE_TYPE type, void* interface);
    EFI_STATUS(EFIAPI* ReinstallProtocolInterface)(EFI_HANDLE handle, const EFI_GUID* protocol, void* oldInterface,
                                                   void* newInterface);
    EFI_STATUS(EFIAPI* UninstallProtocolInterface)(EFI_HANDLE handle, const EFI_GUID* protocol, void* interface);
    EFI_STATUS(EFIAPI* HandleProtocol)(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface);
    void* Reserved;
    EFI_STATUS(EFIAPI* RegisterProtocolNotify)(const EFI_GUID* protocol, EFI_EVENT event, void** registration);
    EFI_STATUS(EFIAPI* LocateHandle)(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol, void* searchKey,
                                     UINTN* bufferSize, EFI_HANDLE* buffer);
    EFI_STATUS(EFIAPI* LocateDevicePath)(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath,
                                         EFI_HANDLE* device);
    EFI_STATUS(EFIAPI* InstallConfigurationTable)(const EFI_GUID* guid, void* table);

    EFI_STATUS(EFIAPI* LoadImage)(BOOLEAN bootPolicy, EFI_HANDLE parentImage, EFI_DEVICE_PATH_PROTOCOL* devicePath,
                                  void* sourceBuffer, UINTN sourceSize, EFI_HANDLE* imageHandle);
    EFI_STATUS(EFIAPI* StartImage)(EFI_HANDLE imageHandle, UINTN* exitDataSize, CHAR16** exitData);
    EFI_STATUS(EFIAPI* Exit)(EFI_HANDLE imageHandle, EFI_STATUS exitStatus, UINTN exitDataSize, CHAR16* exitData);
    EFI_STATUS(EFIAPI* UnloadImage)(EFI_HANDLE imageHandle);
    EFI_STATUS(EFIAPI* ExitBootServices)(EFI_HANDLE imageHandle, UINTN mapKey);

    EFI_STATUS(EFIAPI* GetNextMonotonicCount)(UINT64* count);
    EFI_STATUS(EFIAPI* Stall)(UINTN microseconds);
    EFI_STATUS(EFIAPI* SetWatchdogTimer)(UINTN timeout, UINT64 watchdogCode, UINTN dataSize, CHAR16* watchdogData);

    EFI_STATUS(EFIAPI* ConnectController)(EFI_HANDLE controller, EFI_HANDLE* driverImages,
                                          EFI_DEVICE_PATH_PROTOCOL* remainingPath, BOOLEAN recursive);
    EFI_STATUS(EFIAPI* DisconnectController)(EFI_HANDLE controller, EFI_HANDLE driverImage, EFI_HANDLE child);

    EFI_STATUS(EFIAPI* OpenProtocol)(EFI_HANDLE handle, const EFI_GUID* protocol, void** interface, EFI_HANDLE agent,
                                     EFI_HANDLE controller, UINT32 attributes);
    EFI_STATUS(EFIAPI* CloseProtocol)(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                      EFI_HANDLE controller);
    EFI_STATUS(EFIAPI* OpenProtocolInformation)(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count);

    EFI_STATUS(EFIAPI* ProtocolsPerHandle)(EFI_HANDLE handle, EFI_GUID*** protocols, UINTN* count);
    EFI_STATUS(EFIAPI* LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE searchType, const EFI_GUID* protocol,
                                           void* searchKey, UINTN* count, EFI_HANDLE** buffer);
    EFI_STATUS(EFIAPI* LocateProtocol)(const EFI_GUID* protocol, void* registration, void** interface);
    // Variadic: (handle*, guid*, interface*, ..., nullptr). Use the typed helpers of platform/efi_call.h.
    EFI_STATUS(EFIAPI* InstallMultipleProtocolInterfaces)(EFI_HANDLE* handle, ...);
    EFI_STATUS(EFIAPI* UninstallMultipleProtocolInterfaces)(EFI_HANDLE handle, ...);

    EFI_STATUS(EFIAPI* CalculateCrc32)(const void* data, UINTN size, UINT32* crc);

    void(EFIAPI* CopyMem)(void* destination, const void* source, UINTN length);
    void(EFIAPI* SetMem)(void* buffer, UINTN size, UINT8 value);
    EFI_STATUS(EFIAPI* CreateEventEx)(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const void* context,
                                      const EFI_GUID* eventGroup, EFI_EVENT* event);
};

// Runtime services.

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;

    EFI_STATUS(EFIAPI* GetTime)(EFI_TIME* time, EFI_TIME_CAPABILITIES* capabilities);
    EFI_STATUS(EFIAPI* SetTime)(EFI_TIME* time);
    EFI_STATUS(EFIAPI* GetWakeupTime)(BOOLEAN* enabled, BOOLEAN* pending, EFI_TIME* time);
    EFI_STATUS(EFIAPI* SetWakeupTime)(BOOLEAN enable, EFI_TIME* time);

    EFI_STATUS(EFIAPI* SetVirtualAddressMap)(UINTN mapSize, UINTN descriptorSize, UINT32 descriptorVersion,
                                             EFI_MEMORY_DESCRIPTOR* virtualMap);
    EFI_STATUS(EFIAPI* ConvertPointer)(UINTN debugDisposition, void** address);

    EFI_STATUS(EFIAPI* GetVariable)(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes, UINTN* dataSize,
                                    void* data);
    EFI_STATUS(EFIAPI* GetNextVariableName)(UINTN* nameSize, CHAR16* name, EFI_GUID* vendor);
    EFI_STATUS(EFIAPI* SetVariable)(const CHAR16* name, const EFI_GUID* vendor, UINT32 attributes, UINTN dataSize,
                                    const void* data);

    EFI_STATUS(EFIAPI* GetNextHighMonotonicCount)(UINT32* highCount);
    void(EFIAPI* ResetSystem)(EFI_RESET_TYPE type, EFI_STATUS status, UINTN dataSize, void* data);

    EFI_STATUS(EFIAPI* UpdateCapsule)(EFI_CAPSULE_HEADER** capsules, UINTN count, EFI_PHYSICAL_ADDRESS scatterList);
    EFI_STATUS(EFIAPI* QueryCapsuleCapabilities)(EFI_CAPSULE_HEADER** capsules, UINTN count, UINT64* maximumSize,
                                                 EFI_RESET_TYPE* resetType);
    EFI_STATUS(EFIAPI* QueryVariableInfo)(UINT32 attributes, UINT64* maximumStorage, UINT64* remainingStorage,
                                          UINT64* maximumVariableSize);
};

struct EFI_CONFIGURATION_TABLE {
    EFI_GUID VendorGuid;
    void* VendorTable;
};

struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    CHAR16* FirmwareVendor;
    UINT32 FirmwareRevision;
    EFI_HANDLE ConsoleInHandle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
    EFI_HANDLE ConsoleOutHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
    EFI_HANDLE StandardErrorHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};

static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0x170);
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 0x80);
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70);

using EFI_IMAGE_ENTRY_POINT = EFI_STATUS(EFIAPI*)(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable);
