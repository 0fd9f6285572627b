#include <cstring>
#include <new>

#include "update/flash/capsule_image.h"

namespace {

// Opens every compressed and guided section by copying what follows its header, so that the
// fuzzer reaches the nested walks without the firmware's decoders.
class CCopyExpander : public CSectionExpander {
public:
    EFI_STATUS Decompress(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out) override
    {
        return Copy(data, limit, out);
    }
    EFI_STATUS DecompressLzma(std::span<const UINT8> data, size_t outputSize, EXPANDED_BYTES& out) override
    {
        return Copy(data.subspan(13), outputSize, out);
    }
    EFI_STATUS Extract(const EFI_GUID&, std::span<const UINT8> section, size_t limit, EXPANDED_BYTES& out) override
    {
        return section.size() > 20 && section[20] < section.size() ? Copy(section.subspan(section[20]), limit, out)
                                                                   : EFI_VOLUME_CORRUPTED;
    }

private:
    static EFI_STATUS Copy(std::span<const UINT8> data, size_t limit, EXPANDED_BYTES& out)
    {
        if (data.size() > limit) {
            return EFI_BAD_BUFFER_SIZE;
        }
        out.Bytes.reset(new (std::nothrow) UINT8[data.size() + 1]);
        if (!out.Bytes) {
            return EFI_OUT_OF_RESOURCES;
        }
        std::memcpy(out.Bytes.get(), data.data(), data.size());
        out.Size = data.size();
        return EFI_SUCCESS;
    }
};

} // namespace

// A capsule file as it comes from a stick, a download or a HOB: its header, then the walk
// through volumes, files and sections for the flash driver.
extern "C" int LLVMFuzzerTestOneInput(const UINT8* data, size_t size)
{
    const std::span<const UINT8> buffer(data, size);
    size_t romOffset = 0;
    if (ClassifyCapsule(buffer, romOffset) == CAPSULE_KIND::DAMAGED) {
        return 0;
    }
    CCopyExpander expander;
    CImageSearch search(expander);
    std::span<const UINT8> section;
    if (search.FindSectionInImage(buffer.subspan(romOffset), &FLASH_DRIVER_FILE_GUID, 0x10, section) == EFI_SUCCESS) {
        volatile UINT8 first = section.empty() ? 0 : section[section.size() - 1];
        (void)first;
    }
    (void)search.FindSectionInImage(buffer, nullptr, 0x19, section);
    return 0;
}
