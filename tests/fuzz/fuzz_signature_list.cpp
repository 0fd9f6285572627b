/*
 * Checks the chain validator against the header reader: data that the validator accepts is walked
 * again list by list, and any disagreement between the two aborts the run.
 */
#include <cstdlib>

#include "board/secure_boot/signature_list.h"

// Secure-boot key variables: a chain that passes must be whole lists, each inside the data.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    UINT64 count = 0;
    if (EFI_ERROR(ValidateSignatureListChain(data, size, &count))) {
        return 0;
    }
    const std::span<const UINT8> chain(data, size);
    UINTN offset = 0;
    UINT64 lists = 0;
    while (offset < size) {
        SIGNATURE_LIST_HEADER header{};
        // The list size is compared with what remains before the offset moves, so size - offset
        // cannot wrap.
        if (!ReadSignatureListHeader(chain.subspan(offset), header) || header.ListSize > size - offset ||
            header.SignatureSize < SIGNATURE_OWNER_SIZE) {
            std::abort();
        }
        offset += header.ListSize;
        ++lists;
    }
    // The lists must end exactly at the end of the data, with at least one signature counted for
    // each.
    if (offset != size || count < lists) {
        std::abort();
    }
    return 0;
}
