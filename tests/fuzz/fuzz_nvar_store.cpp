// Arbitrary bytes as a defaults image: every lookup ends and stays inside the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/defaults/nvar_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr EFI_GUID kGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
    static constexpr const CHAR16* kNames[] = {u"Setup", u"A", u""};
    NVAR_STORE store;
    InitNvarStore(store, std::span<const UINT8>(data, size), 0);
    for (const CHAR16* name : kNames) {
        size_t bytes = 0;
        // The call without a buffer asks for the size. The second call then gets exactly that many
        // bytes, so that a write past them is seen.
        if (GetNvarVariable(store, name, &kGuid, &bytes, nullptr) == EFI_BUFFER_TOO_SMALL) {
            std::vector<UINT8> buffer(bytes);
            (void)GetNvarVariable(store, name, &kGuid, &bytes, buffer.data());
        }
    }
    // The walk relies on each step coming nearer to the end marker; a step that stayed on its
    // record would show up as a hang.
    for (size_t record = FirstNvarRecord(store); record != NVAR_NO_RECORD; record = NextNvarRecord(store, record)) {
        std::span<const UINT8> found;
        (void)FindNvarData(store, record, 0, found);
    }
    return 0;
}
