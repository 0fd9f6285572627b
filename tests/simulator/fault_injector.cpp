#include "tests/simulator/fault_injector.h"

void CFaultInjector::FailNth(FAULT_KIND kind, size_t nth, EFI_STATUS status)
{
    PLAN& plan = Slot(kind);
    plan.countdown = nth;
    plan.nthStatus = status;
}

void CFaultInjector::FailWhen(FAULT_KIND kind, FAULT_PREDICATE predicate, EFI_STATUS status)
{
    Slot(kind).predicates.emplace_back(std::move(predicate), status);
}

void CFaultInjector::Clear(FAULT_KIND kind)
{
    PLAN& plan = Slot(kind);
    plan.countdown = 0;
    plan.predicates.clear();
}

void CFaultInjector::ClearAll()
{
    for (size_t i = 0; i < FAULT_KIND_COUNT; ++i) {
        Clear(static_cast<FAULT_KIND>(i));
    }
}

EFI_STATUS CFaultInjector::Check(FAULT_KIND kind, const FAULT_SITE& site)
{
    PLAN& plan = Slot(kind);
    ++plan.seen;
    if (plan.countdown != 0 && --plan.countdown == 0) {
        ++plan.injected;
        return plan.nthStatus;
    }
    for (const auto& [predicate, status] : plan.predicates) {
        if (predicate(site)) {
            ++plan.injected;
            return status;
        }
    }
    return EFI_SUCCESS;
}
