// Fault injection: make the Nth allocation, variable write, file write or packet from now fail,
// or every one that a predicate picks. Each kind keeps a count of the operations it has seen.
#pragma once

#include "uefi.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

enum class FAULT_KIND : size_t {
    Allocation,
    VariableWrite,
    FileWrite,
    Packet,
};
inline constexpr size_t FAULT_KIND_COUNT = 4;

// What the failing operation is about: the variable or file name, the allocation or write size.
struct FAULT_SITE {
    std::u16string name;
    size_t size = 0;
};

using FAULT_PREDICATE = std::function<bool(const FAULT_SITE&)>;

class CFaultInjector {
public:
    // nth = 1 fails the very next operation of that kind.
    void FailNth(FAULT_KIND kind, size_t nth, EFI_STATUS status = EFI_DEVICE_ERROR);
    // Fails every operation for which the predicate holds, until Clear.
    void FailWhen(FAULT_KIND kind, FAULT_PREDICATE predicate, EFI_STATUS status = EFI_DEVICE_ERROR);
    void Clear(FAULT_KIND kind);
    void ClearAll();

    // Operations seen since construction, and those failed on purpose.
    [[nodiscard]] size_t Count(FAULT_KIND kind) const { return Slot(kind).seen; }
    [[nodiscard]] size_t Injected(FAULT_KIND kind) const { return Slot(kind).injected; }

    // Called by the services: counts the operation; EFI_SUCCESS lets it go ahead.
    [[nodiscard]] EFI_STATUS Check(FAULT_KIND kind, const FAULT_SITE& site);

private:
    struct PLAN {
        size_t countdown = 0; // 0: no pending Nth failure
        EFI_STATUS nthStatus = EFI_DEVICE_ERROR;
        std::vector<std::pair<FAULT_PREDICATE, EFI_STATUS>> predicates;
        size_t seen = 0;
        size_t injected = 0;
    };
    PLAN& Slot(FAULT_KIND kind) { return m_plans[static_cast<size_t>(kind)]; }
    const PLAN& Slot(FAULT_KIND kind) const { return m_plans[static_cast<size_t>(kind)]; }

    std::array<PLAN, FAULT_KIND_COUNT> m_plans;
};
