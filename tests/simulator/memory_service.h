// Pool and page allocation of the simulated firmware. Every block is tracked, so a double free,
// a free of a pointer the pool never gave out, or a block left behind is caught.
#pragma once

#include "uefi.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

struct POOL_BLOCK {
    size_t size = 0;
    EFI_MEMORY_TYPE type = EfiBootServicesData;
    uint64_t serial = 0; // allocation order, compared with Mark()
};

struct PAGE_RANGE {
    UINTN pages = 0;
    EFI_MEMORY_TYPE type = EfiBootServicesData;
    uint64_t serial = 0;
};

class CMemoryService {
public:
    CMemoryService() = default;
    CMemoryService(const CMemoryService&) = delete;
    CMemoryService& operator=(const CMemoryService&) = delete;
    ~CMemoryService();

    void Install(EFI_BOOT_SERVICES& bs);

    // A mark and the blocks allocated after it that are still alive: the leak check of a test.
    [[nodiscard]] uint64_t Mark() const { return m_serial; }
    [[nodiscard]] std::vector<std::pair<const void*, POOL_BLOCK>> LiveBlocksSince(uint64_t mark) const;
    [[nodiscard]] size_t LiveBlockCount() const { return m_blocks.size(); }
    [[nodiscard]] size_t LivePageRangeCount() const { return m_pages.size(); }
    [[nodiscard]] size_t LivePageRangesSince(uint64_t mark) const;
    [[nodiscard]] bool IsPoolBlock(const void* p) const { return m_blocks.count(const_cast<void*>(p)) != 0; }
    [[nodiscard]] UINTN MapKey() const { return m_mapKey; }
    // Bytes held in pool blocks and page ranges now, and the most held at once since the last
    // ResetPeak(): what a driver costs the machine's memory.
    [[nodiscard]] size_t LiveBytes() const { return m_liveBytes; }
    [[nodiscard]] size_t PeakBytes() const { return m_peakBytes; }
    void ResetPeak() { m_peakBytes = m_liveBytes; }

    // What freed pool blocks held, so that a test can look for a secret that was not wiped.
    // The newest blocks are kept, up to a total size.
    [[nodiscard]] bool FreedPoolContains(std::span<const uint8_t> bytes) const;
    [[nodiscard]] bool FreedPoolContainsText(std::u16string_view text) const;
    [[nodiscard]] bool FreedPoolContainsAscii(std::string_view text) const;

    // Pool blocks handed out by the firmware itself (LocateHandleBuffer, config strings...).
    [[nodiscard]] void* AllocateForCaller(size_t size);

    static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE poolType, UINTN size, void** buffer);
    static EFI_STATUS EFIAPI FreePool(void* buffer);
    static EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                           EFI_PHYSICAL_ADDRESS* memory);
    static EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
    static EFI_STATUS EFIAPI GetMemoryMap(UINTN* mapSize, EFI_MEMORY_DESCRIPTOR* map, UINTN* mapKey,
                                          UINTN* descriptorSize, UINT32* descriptorVersion);

private:
    EFI_STATUS Allocate(EFI_MEMORY_TYPE poolType, UINTN size, void** buffer);
    EFI_STATUS Free(void* buffer);
    void Hold(size_t bytes);

    std::map<void*, POOL_BLOCK> m_blocks;
    std::set<void*> m_freed; // freed and not handed out again: a second free is a double free
    std::deque<std::vector<uint8_t>> m_freedContents;
    size_t m_freedBytes = 0;
    std::map<EFI_PHYSICAL_ADDRESS, PAGE_RANGE> m_pages;
    uint64_t m_serial = 0;
    UINTN m_mapKey = 1;
    size_t m_liveBytes = 0;
    size_t m_peakBytes = 0;
};
