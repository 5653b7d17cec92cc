// Load and save of a per-user settings file that has grown large: the argument is
// the number of entries, spread over sections of 50 keys. The fitted complexity
// shows whether start-up (the load) and shutdown (the save) stay linear in the
// size of the file. Files go to $TELVARI_BENCH_DIR, or the temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Settings.h"

using namespace telvari;

namespace {

const std::string GlobalKey = "Software\\Vorla\\TELVARI\\GLOBAL";

std::filesystem::path BenchRoot() {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    const std::filesystem::path base =
        folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return base / ("telvari-bench-settings-" + std::to_string(::getpid()));
}

// Written directly rather than through a store, so that the set-up does not
// depend on the code it measures.
void WriteLargeFile(const std::filesystem::path& root, long entries) {
    const std::filesystem::path file = TISPSettings(root).RegistryFile(GlobalKey);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (long i = 0; i < entries; ++i) {
        if (i % 50 == 0) out << "[SECTION" << i / 50 << "]\r\n";
        out << "KEY" << i % 50 << "=value " << i << "\r\n";
    }
}

void BM_LoadGlobal(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    WriteLargeFile(root, state.range(0));
    for (auto _ : state) {
        TISPSettings settings(root);
        settings.Load(GlobalKey, false, 1);
        benchmark::DoNotOptimize(settings.Entries().data());
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(root);
}

void BM_SaveGlobal(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    WriteLargeFile(root, state.range(0));
    TISPSettings settings(root);
    settings.Load(GlobalKey, false, 1);
    for (auto _ : state) settings.Save(GlobalKey, false, 1);
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(root);
}

}  // namespace

BENCHMARK(BM_LoadGlobal)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveGlobal)->Arg(10'000)->Arg(40'000)->Arg(160'000)->Unit(benchmark::kMillisecond)->Complexity();
