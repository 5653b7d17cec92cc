#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace telvari::bench {

// Reports the most memory the iterations held at once above what was held before
// the first ("peak"), and that per byte of the file measured ("peak/byte"). The
// count comes from every allocation of the benchmark program, which links
// PeakMemory.cpp for its operator new and delete.
class TPeak {
public:
    explicit TPeak(benchmark::State& state);
    ~TPeak();
    TPeak(const TPeak&) = delete;
    TPeak& operator=(const TPeak&) = delete;
    void File(const std::filesystem::path& file) { fileBytes_ = std::filesystem::file_size(file); }
    void File(std::uintmax_t bytes) { fileBytes_ = bytes; }

private:
    benchmark::State& state_;
    std::size_t base_;
    std::uintmax_t fileBytes_ = 0;
};

}  // namespace telvari::bench
