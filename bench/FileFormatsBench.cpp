// Load and save speed of each object-file format for a 256 KB image with holes.
// The argument is how far the data reaches into the image; the file grows with
// it, and the fitted complexity shows that reading and writing stay linear.
// Tektronix and Atmel generic 8-bit addresses end at 64 KB, so their data does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

#include "core/FileLoader.h"

using namespace telvari;

namespace {

constexpr std::uint32_t ImageSize = 256 * 1024;

THexList ImageWithHoles(std::uint32_t extent) {
    THexList image;
    image.SetSize(ImageSize);
    std::mt19937 random(1);
    for (std::uint32_t a = 0; a < extent; ++a) {
        // Every fourth 256-byte block stays erased.
        if ((a / 256) % 4 != 3) image.SetValue(a, static_cast<std::uint8_t>(random()));
    }
    return image;
}

std::string BenchFile(int format) {
    return (std::filesystem::temp_directory_path() /
            ("telvari-bench-" + std::to_string(::getpid()) + "-" + std::to_string(format)))
        .string();
}

void BM_Save(benchmark::State& state, int format) {
    THexList image = ImageWithHoles(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = BenchFile(format);
    for (auto _ : state) {
        if (TFileLoader::SaveToFile(path, image, format) != 0) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}

void BM_Load(benchmark::State& state, int format) {
    THexList image = ImageWithHoles(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = BenchFile(format);
    if (TFileLoader::SaveToFile(path, image, format) != 0) {
        state.SkipWithError("save failed");
        return;
    }
    THexList loaded;
    loaded.SetSize(ImageSize);
    for (auto _ : state) {
        const int result = format == sfBinary ? TFileLoader::LoadBinary(path, loaded)
                                              : TFileLoader::LoadFromFile(path, loaded);
        if (result != 0) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}

constexpr std::int64_t Full = ImageSize;
constexpr std::int64_t Short = 64 * 1024;

}  // namespace

#define TELVARI_FORMAT_BENCH(name, format, extent)                                                       \
    BENCHMARK_CAPTURE(BM_Save, name, format)->RangeMultiplier(4)->Range(extent / 16, extent)->Complexity(); \
    BENCHMARK_CAPTURE(BM_Load, name, format)->RangeMultiplier(4)->Range(extent / 16, extent)->Complexity()

TELVARI_FORMAT_BENCH(IntelHex, sfIntelHex, Full);
TELVARI_FORMAT_BENCH(Motorola, sfMotorola, Full);
TELVARI_FORMAT_BENCH(ExtendedTektronix, sfExtTektronix, Full);
TELVARI_FORMAT_BENCH(Tektronix, sfTektronix, Short);
TELVARI_FORMAT_BENCH(AtmelGeneric16, sfAtmelGeneric16, Full);
TELVARI_FORMAT_BENCH(AtmelGeneric8, sfAtmelGeneric8, Short);
// A binary file always holds the whole image.
BENCHMARK_CAPTURE(BM_Save, Binary, sfBinary)->Arg(Full);
BENCHMARK_CAPTURE(BM_Load, Binary, sfBinary)->Arg(Full);
