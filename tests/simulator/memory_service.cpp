#include "tests/simulator/memory_service.h"

#include "tests/simulator/simulated_firmware.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t PAGE_SIZE = 4096;
// Above this an allocation is refused as the real firmware would refuse it for lack of memory.
constexpr size_t LARGEST_ALLOCATION = 512u * 1024 * 1024;
// Fresh pool memory is not zero on real firmware either.
constexpr uint8_t FRESH_POOL_PATTERN = 0xAF;
constexpr uint32_t MEMORY_DESCRIPTOR_VERSION = 1;
// How much of what freed blocks held is kept for the secret checks.
constexpr size_t FREED_CONTENTS_KEPT = 16u * 1024 * 1024;

bool IsAllocatableType(EFI_MEMORY_TYPE type)
{
    switch (type) {
    case EfiLoaderCode:
    case EfiLoaderData:
    case EfiBootServicesCode:
    case EfiBootServicesData:
    case EfiRuntimeServicesCode:
    case EfiRuntimeServicesData:
    case EfiACPIReclaimMemory:
    case EfiACPIMemoryNVS:
    case EfiReservedMemoryType:
        return true;
    default:
        return static_cast<UINT32>(type) >= 0x80000000u; // OEM and OS ranges
    }
}

CSimulatedFirmware& Fw()
{
    return CSimulatedFirmware::Current();
}

} // namespace

CMemoryService::~CMemoryService()
{
    for (auto& [p, block] : m_blocks) {
        std::free(p);
    }
    for (auto& [address, range] : m_pages) {
        std::free(reinterpret_cast<void*>(address));
    }
}

void CMemoryService::Install(EFI_BOOT_SERVICES& bs)
{
    bs.AllocatePool = AllocatePool;
    bs.FreePool = FreePool;
    bs.AllocatePages = AllocatePages;
    bs.FreePages = FreePages;
    bs.GetMemoryMap = GetMemoryMap;
}

std::vector<std::pair<const void*, POOL_BLOCK>> CMemoryService::LiveBlocksSince(uint64_t mark) const
{
    std::vector<std::pair<const void*, POOL_BLOCK>> live;
    for (const auto& [p, block] : m_blocks) {
        if (block.serial > mark) {
            live.emplace_back(p, block);
        }
    }
    return live;
}

size_t CMemoryService::LivePageRangesSince(uint64_t mark) const
{
    size_t live = 0;
    for (const auto& [address, range] : m_pages) {
        live += range.serial > mark ? 1 : 0;
    }
    return live;
}

bool CMemoryService::FreedPoolContains(std::span<const uint8_t> bytes) const
{
    if (bytes.empty()) {
        return false;
    }
    for (const std::vector<uint8_t>& block : m_freedContents) {
        if (std::search(block.begin(), block.end(), bytes.begin(), bytes.end()) != block.end()) {
            return true;
        }
    }
    return false;
}

bool CMemoryService::FreedPoolContainsText(std::u16string_view text) const
{
    return FreedPoolContains(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size() * sizeof(char16_t)));
}

bool CMemoryService::FreedPoolContainsAscii(std::string_view text) const
{
    return FreedPoolContains(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void* CMemoryService::AllocateForCaller(size_t size)
{
    void* p = nullptr;
    if (Allocate(EfiBootServicesData, size, &p) != EFI_SUCCESS) {
        return nullptr;
    }
    return p;
}

EFI_STATUS CMemoryService::Allocate(EFI_MEMORY_TYPE poolType, UINTN size, void** buffer)
{
    if (buffer == nullptr || !IsAllocatableType(poolType)) {
        return EFI_INVALID_PARAMETER;
    }
    if (size > LARGEST_ALLOCATION) {
        return EFI_OUT_OF_RESOURCES;
    }
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::Allocation, {u"", size}); fault != EFI_SUCCESS) {
        return fault;
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    std::memset(p, FRESH_POOL_PATTERN, size);
    m_blocks[p] = POOL_BLOCK{size, poolType, ++m_serial};
    Hold(size);
    m_freed.erase(p);
    ++m_mapKey;
    *buffer = p;
    return EFI_SUCCESS;
}

void CMemoryService::Hold(size_t bytes)
{
    m_liveBytes += bytes;
    m_peakBytes = std::max(m_peakBytes, m_liveBytes);
}

EFI_STATUS CMemoryService::Free(void* buffer)
{
    if (buffer == nullptr) {
        Fw().Violation("FreePool(NULL)");
        return EFI_INVALID_PARAMETER;
    }
    auto it = m_blocks.find(buffer);
    if (it == m_blocks.end()) {
        Fw().Violation(m_freed.count(buffer) != 0 ? "FreePool: double free"
                                                  : "FreePool: pointer was never allocated from the pool");
        return EFI_INVALID_PARAMETER;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    m_freedContents.emplace_back(bytes, bytes + it->second.size);
    m_freedBytes += it->second.size;
    while (m_freedBytes > FREED_CONTENTS_KEPT) {
        m_freedBytes -= m_freedContents.front().size();
        m_freedContents.pop_front();
    }
    std::free(buffer);
    m_liveBytes -= it->second.size;
    m_blocks.erase(it);
    m_freed.insert(buffer);
    ++m_mapKey;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CMemoryService::AllocatePool(EFI_MEMORY_TYPE poolType, UINTN size, void** buffer)
{
    if (!Fw().CheckBootServices("AllocatePool") || !Fw().CheckTpl("AllocatePool", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Memory().Allocate(poolType, size, buffer);
}

EFI_STATUS EFIAPI CMemoryService::FreePool(void* buffer)
{
    if (!Fw().CheckBootServices("FreePool") || !Fw().CheckTpl("FreePool", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    return Fw().Memory().Free(buffer);
}

EFI_STATUS EFIAPI CMemoryService::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                                EFI_PHYSICAL_ADDRESS* memory)
{
    if (!Fw().CheckBootServices("AllocatePages") || !Fw().CheckTpl("AllocatePages", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (memory == nullptr || !IsAllocatableType(memoryType) || type > AllocateAddress) {
        return EFI_INVALID_PARAMETER;
    }
    if (type == AllocateAddress) {
        return EFI_NOT_FOUND; // the host cannot place memory at a chosen address
    }
    if (pages == 0 || pages > LARGEST_ALLOCATION / PAGE_SIZE) {
        return EFI_OUT_OF_RESOURCES;
    }
    CMemoryService& self = Fw().Memory();
    if (EFI_STATUS fault = Fw().Faults().Check(FAULT_KIND::Allocation, {u"", pages * PAGE_SIZE});
        fault != EFI_SUCCESS) {
        return fault;
    }
    void* p = std::aligned_alloc(PAGE_SIZE, pages * PAGE_SIZE);
    if (p == nullptr) {
        return EFI_OUT_OF_RESOURCES;
    }
    auto address = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(p);
    if (type == AllocateMaxAddress && address + pages * PAGE_SIZE - 1 > *memory) {
        std::free(p);
        return EFI_NOT_FOUND;
    }
    std::memset(p, FRESH_POOL_PATTERN, pages * PAGE_SIZE);
    self.m_pages[address] = PAGE_RANGE{pages, memoryType, ++self.m_serial};
    self.Hold(pages * PAGE_SIZE);
    ++self.m_mapKey;
    *memory = address;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CMemoryService::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages)
{
    if (!Fw().CheckBootServices("FreePages") || !Fw().CheckTpl("FreePages", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    CMemoryService& self = Fw().Memory();
    auto it = self.m_pages.find(memory);
    if (it == self.m_pages.end()) {
        Fw().Violation("FreePages: address was not allocated by AllocatePages");
        return EFI_NOT_FOUND;
    }
    if (it->second.pages != pages) {
        Fw().Violation("FreePages: page count differs from the allocation");
        return EFI_INVALID_PARAMETER;
    }
    std::free(reinterpret_cast<void*>(memory));
    self.m_liveBytes -= pages * PAGE_SIZE;
    self.m_pages.erase(it);
    ++self.m_mapKey;
    return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CMemoryService::GetMemoryMap(UINTN* mapSize, EFI_MEMORY_DESCRIPTOR* map, UINTN* mapKey,
                                               UINTN* descriptorSize, UINT32* descriptorVersion)
{
    if (!Fw().CheckBootServices("GetMemoryMap") || !Fw().CheckTpl("GetMemoryMap", TPL_NOTIFY)) {
        return EFI_UNSUPPORTED;
    }
    if (mapSize == nullptr) {
        return EFI_INVALID_PARAMETER;
    }
    CMemoryService& self = Fw().Memory();
    const UINTN needed = self.m_pages.size() * sizeof(EFI_MEMORY_DESCRIPTOR);
    if (descriptorSize != nullptr) {
        *descriptorSize = sizeof(EFI_MEMORY_DESCRIPTOR);
    }
    if (descriptorVersion != nullptr) {
        *descriptorVersion = MEMORY_DESCRIPTOR_VERSION;
    }
    if (*mapSize < needed) {
        *mapSize = needed;
        return EFI_BUFFER_TOO_SMALL;
    }
    if (map == nullptr && needed != 0) {
        return EFI_INVALID_PARAMETER;
    }
    size_t i = 0;
    for (const auto& [address, range] : self.m_pages) {
        map[i++] = EFI_MEMORY_DESCRIPTOR{range.type, address, 0, range.pages, 0};
    }
    *mapSize = needed;
    if (mapKey != nullptr) {
        *mapKey = self.m_mapKey;
    }
    return EFI_SUCCESS;
}
