#include "support/PeakMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Take(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    const std::size_t held = heldBytes += malloc_usable_size(block);
    for (std::size_t peak = peakBytes; held > peak && !peakBytes.compare_exchange_weak(peak, held);) {
    }
    return block;
}

void Give(void* block) {
    if (!block) return;
    heldBytes -= malloc_usable_size(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }

namespace telvari::bench {

TPeak::TPeak(benchmark::State& state) : state_(state), base_(heldBytes) { peakBytes = base_; }

TPeak::~TPeak() {
    const double peak = static_cast<double>(peakBytes - base_);
    state_.counters["peak"] = benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    if (fileBytes_ > 0) state_.counters["peak/byte"] = peak / static_cast<double>(fileBytes_);
}

}  // namespace telvari::bench
