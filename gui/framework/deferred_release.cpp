#include "gui/framework/deferred_release.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct PENDING_RELEASE {
    void (*Release)(void*);
    void* Object;
};

int32_t gDispatchDepth = 0;
std::vector<PENDING_RELEASE> gPendingReleases;

// Each batch is taken off the queue before it runs, so a release that asks for more is served too.
void RunPendingReleases()
{
    while (!gPendingReleases.empty()) {
        std::vector<PENDING_RELEASE> batch = std::exchange(gPendingReleases, {});
        for (const PENDING_RELEASE& pending : batch) {
            pending.Release(pending.Object);
        }
    }
}

} // namespace

CDispatchScope::CDispatchScope()
{
    ++gDispatchDepth;
}

CDispatchScope::~CDispatchScope()
{
    if (--gDispatchDepth == 0) {
        RunPendingReleases();
    }
}

bool InEventDispatch()
{
    return gDispatchDepth > 0;
}

void ReleaseAfterDispatch(void (*release)(void* object), void* object)
{
    if (release == nullptr || object == nullptr) {
        return;
    }
    if (gDispatchDepth == 0) {
        release(object);
        return;
    }
    gPendingReleases.push_back({release, object});
}
