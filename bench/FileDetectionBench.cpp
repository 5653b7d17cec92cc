// What a load command does with a file without line breaks, such as an image
// dump of zeros: detect its format and try it as a binary file, which is larger
// than the memory. The argument is the file's size in MB. Detection reads the
// file to its end, since a record after the long line would make it a text
// file, so the time grows with the size, no more than linearly; the growth of
// the process's peak memory should not. The zeros are a sparse file, so that
// making it costs neither time nor memory. Files go to $TELVARI_BENCH_DIR, or
// the temporary folder.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/FileLoader.h"

using namespace telvari;

namespace {

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

long PeakMemoryKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_LoadFileWithoutLineBreaks(benchmark::State& state) {
    const std::uintmax_t size = static_cast<std::uintmax_t>(state.range(0)) * 1024 * 1024;
    const std::filesystem::path path = BenchFolder() / ("telvari-bench-" + std::to_string(::getpid()) + "-zeros");
    {
        std::ofstream create(path, std::ios::binary);
    }
    std::filesystem::resize_file(path, size);
    THexList image;
    image.SetSize(256 * 1024);
    const long peakBefore = PeakMemoryKB();
    for (auto _ : state) {
        if (TFileLoader::GetFileType(path.string()) > 0 || TFileLoader::LoadBinary(path.string(), image) != -1)
            state.SkipWithError("the file was not answered as larger than the memory");
    }
    state.counters["PeakMemoryGrowthKB"] = static_cast<double>(PeakMemoryKB() - peakBefore);
    std::filesystem::remove(path);
}

}  // namespace

// Largest last: the peak memory of the process only ever rises.
BENCHMARK(BM_LoadFileWithoutLineBreaks)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
