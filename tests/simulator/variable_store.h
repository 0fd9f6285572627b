// The variable store of the simulated firmware, with the attribute and size rules of the real
// one. It outlives a reset: a test hands the same store to the next boot.
#pragma once

#include "uefi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The platform's limits: name and data of one variable, and the non-volatile store.
inline constexpr size_t SIM_MAX_VARIABLE_SIZE = 33'732;
inline constexpr size_t SIM_NV_STORE_SIZE = 256 * 1024;
inline constexpr size_t SIM_VOLATILE_STORE_SIZE = 64 * 1024;
// What each variable costs in the store besides its name and data.
inline constexpr size_t SIM_VARIABLE_HEADER_SIZE = 60;

struct SIM_VARIABLE {
    std::u16string name;
    EFI_GUID vendor{};
    UINT32 attributes = 0;
    std::vector<uint8_t> data;
};

class CVariableStore {
public:
    // Direct access for tests: no attribute rules, no faults.
    void Put(std::u16string_view name, const EFI_GUID& vendor, UINT32 attributes, std::vector<uint8_t> data);
    [[nodiscard]] const SIM_VARIABLE* Find(std::u16string_view name, const EFI_GUID& vendor) const;
    [[nodiscard]] std::optional<std::vector<uint8_t>> Data(std::u16string_view name, const EFI_GUID& vendor) const;
    bool Erase(std::u16string_view name, const EFI_GUID& vendor);
    [[nodiscard]] const std::vector<SIM_VARIABLE>& All() const { return m_variables; }

    // A locked name refuses every write with EFI_WRITE_PROTECTED.
    void Lock(std::u16string_view name, const EFI_GUID& vendor);
    [[nodiscard]] bool IsLocked(std::u16string_view name, const EFI_GUID& vendor) const;

    // What a reset keeps: the non-volatile variables.
    void DropVolatile();
    [[nodiscard]] size_t UsedBytes(bool nonVolatile) const;

    // Successful writes through SetVariable, in order (name only), for tests that count saves.
    std::vector<std::u16string> writeLog;
    // The battery-backed CMOS bytes, which a reset keeps as it keeps the store.
    std::array<uint8_t, 256> cmos{};

    SIM_VARIABLE* FindMutable(std::u16string_view name, const EFI_GUID& vendor);
    std::vector<SIM_VARIABLE>& Mutable() { return m_variables; }

private:
    std::vector<SIM_VARIABLE> m_variables; // storage order
    std::vector<std::pair<std::u16string, EFI_GUID>> m_locks;
};

// The runtime variable services over a store.
class CVariableService {
public:
    static EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32* attributes,
                                         UINTN* dataSize, void* data);
    static EFI_STATUS EFIAPI GetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* vendor);
    static EFI_STATUS EFIAPI SetVariable(const CHAR16* name, const EFI_GUID* vendor, UINT32 attributes, UINTN dataSize,
                                         const void* data);
    static EFI_STATUS EFIAPI QueryVariableInfo(UINT32 attributes, UINT64* maximumStorage, UINT64* remainingStorage,
                                               UINT64* maximumVariableSize);
};
