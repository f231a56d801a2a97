/*
 * Reference counting for shared objects, with a process-wide tally of the live ones. The tally
 * uses relaxed atomics because no other data depends on its order.
 */
#include "platform/gui/cbaseobject.h"

#include <cmath>

namespace VSTGUI {

namespace {
std::atomic<int64_t> g_liveObjects{0};
}

CBaseObject::CBaseObject() {
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

// A copy is one more live object; the source's reference count is not taken over.
CBaseObject::CBaseObject(const CBaseObject&) {
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

CBaseObject::~CBaseObject() {
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void CBaseObject::forget() {
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CBaseObject::remember() {
    m_references.fetch_add(1, std::memory_order_relaxed);
}

CMessageResult CBaseObject::notify(CBaseObject*, IdStringPtr) {
    return kMessageUnknown;
}

int64_t CBaseObject::liveObjects() {
    return g_liveObjects.load(std::memory_order_relaxed);
}

CRect& CRect::makeIntegral() {
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    return *this;
}

} // namespace VSTGUI
