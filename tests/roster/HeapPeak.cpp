/*
 * Replaces the global operator new and delete to count the heap bytes held, so that a HeapPeak can
 * tell how far they rose above their level at its construction.
 */
#include "roster/HeapPeak.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> held{0};
std::atomic<long long> peak{0};

}  // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const long long now = held += static_cast<long long>(malloc_usable_size(block));
    long long highest = peak.load();
    // A failed exchange reloads highest, so the loop ends once an equal or higher peak stands.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    held -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace mossbright::test {

HeapPeak::HeapPeak() : start_(held.load()) {
    // The peak is shared, so a new HeapPeak also restarts the measurement of one still alive.
    peak = start_;
}

std::size_t HeapPeak::bytes() const {
    return static_cast<std::size_t>(std::max(0LL, peak.load() - start_));
}

}  // namespace mossbright::test
