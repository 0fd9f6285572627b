// A sample third-party driver, as another vendor would write one: a formset with a buffer
// store ("Sample", served through config access), an EFI store ("SampleEfi", in NVRAM) and a
// name/value store ("Foo"), and a callback on its interactive questions. It runs as a UEFI
// driver image loaded with ./run --driver and, the same sources, as a host library for tests.
#pragma once

#include "uefi.h"
#include "uefi/protocols/hii.h"

// What the driver's callback has seen, for tests and the debug log.
struct SAMPLE_DRIVER_LOG {
    UINTN Callbacks;
    EFI_BROWSER_ACTION LastAction;
    EFI_QUESTION_ID LastQuestion;
    UINT64 LastValue;
    UINTN RouteConfigs;
};

// Installs the driver's handle (device path and config access) and publishes its forms.
[[nodiscard]] EFI_STATUS StartSampleDriver(EFI_HII_HANDLE* hiiHandle);
void StopSampleDriver();

// The buffer store's bytes and the name/value store's value, as the driver holds them.
UINT8* SampleStoreBytes();
UINTN SampleStoreSize();
UINT16 SampleFooValue();
const SAMPLE_DRIVER_LOG& SampleDriverLog();
