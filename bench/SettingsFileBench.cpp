// Load and save of settings and project files that have grown large, up to the
// largest size they are read at, and the refusal of a file far beyond it. The
// argument of the key benchmarks is the number of entries, spread over sections of
// 50 keys; the fitted complexity shows whether start-up (the load) and shutdown
// (the save) stay linear. Each benchmark reports the most memory it held at once
// ("peak") and that per byte of the file, from a count of every allocation.
// Files go to $TELVARI_BENCH_DIR, or the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ProjectFile.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/TextFile.h"
#include "support/PeakMemory.h"

using namespace telvari;
using telvari::bench::TPeak;

namespace {

const std::string GlobalKey = "Software\\Vorla\\TELVARI\\GLOBAL";

std::filesystem::path BenchRoot() {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    const std::filesystem::path base =
        folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return base / ("telvari-bench-settings-" + std::to_string(::getpid()));
}

std::filesystem::path GlobalFile(const std::filesystem::path& root) {
    const std::filesystem::path file = TISPSettings(root).RegistryFile(GlobalKey);
    std::filesystem::create_directories(file.parent_path());
    return file;
}

// Written directly rather than through a store, so that the set-up does not
// depend on the code it measures.
void WriteKeys(const std::filesystem::path& file, long entries, const char* firstSection) {
    std::ofstream out(file, std::ios::binary);
    out << "[" << firstSection << "]\r\nHARDWARE=MORVEX ISP\r\nDEVICE=ATmega328\r\n";
    for (long i = 0; i < entries; ++i) {
        if (i % 50 == 0) out << "[SECTION" << i / 50 << "]\r\n";
        out << "KEY" << i % 50 << "=value " << i << "\r\n";
    }
}

// Line breaks before the first section, which a save keeps, and as many again in
// it, which a save drops.
void WriteLineBreaks(const std::filesystem::path& file, std::uint64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    const std::string chunk(64 * 1024, '\n');
    const auto lineBreaks = [&](std::uint64_t count) {
        for (std::uint64_t left = count; left > 0; left -= std::min<std::uint64_t>(left, chunk.size()))
            out.write(chunk.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, chunk.size())));
    };
    lineBreaks(bytes / 2);
    out << "[ENVIRONMENT]\nLASTDEVICE=ATtiny85\n";
    lineBreaks(bytes / 2);
}

void BM_LoadGlobal(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    const std::filesystem::path file = GlobalFile(root);
    WriteKeys(file, state.range(0), "ENVIRONMENT");
    {
        TPeak peak(state);
        peak.File(file);
        for (auto _ : state) {
            TISPSettings settings(root);
            settings.Load(GlobalKey, false, 1);
            benchmark::DoNotOptimize(settings.Entries().data());
        }
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(root);
}

void BM_SaveGlobal(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    const std::filesystem::path file = GlobalFile(root);
    WriteKeys(file, state.range(0), "ENVIRONMENT");
    TISPSettings settings(root);
    settings.Load(GlobalKey, false, 1);
    {
        TPeak peak(state);
        peak.File(file);
        for (auto _ : state) settings.Save(GlobalKey, false, 1);
    }
    state.SetComplexityN(state.range(0));
    std::filesystem::remove_all(root);
}

// Start-up and shutdown with a GLOBAL.ini of line breaks as large as is read.
void BM_LoadAndSaveLineBreaks(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    const std::filesystem::path file = GlobalFile(root);
    {
        TPeak peak(state);
        for (auto _ : state) {
            state.PauseTiming();
            WriteLineBreaks(file, TIniFile::SizeLimit - 64);
            peak.File(file);
            state.ResumeTiming();
            TISPSettings settings(root);
            settings.Load(GlobalKey, false, 1);
            settings.Save(GlobalKey, false, 1);
        }
        if (std::filesystem::file_size(file) > TIniFile::SizeLimit / 2 + 64) state.SkipWithError("the file grew");
    }
    std::filesystem::remove_all(root);
}

// The check and the load of a project as large as is read.
void BM_LoadProject(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    std::filesystem::create_directories(root);
    const std::filesystem::path file = root / "large.prj";
    WriteKeys(file, state.range(0), "CONFIG");
    {
        TPeak peak(state);
        peak.File(file);
        for (auto _ : state) {
            TISPSettings settings(root);
            settings.Load(ReadProjectFile(file.string()), 0);
            benchmark::DoNotOptimize(settings.Entries().data());
        }
    }
    std::filesystem::remove_all(root);
}

// A GLOBAL.ini of 50 MB is refused without being read.
void BM_RefuseOversized(benchmark::State& state) {
    const std::filesystem::path root = BenchRoot();
    const std::filesystem::path file = GlobalFile(root);
    WriteLineBreaks(file, 50 * 1024 * 1024);
    {
        TPeak peak(state);
        peak.File(file);
        for (auto _ : state) {
            TISPSettings settings(root);
            try {
                settings.Load(GlobalKey, false, 1);
                state.SkipWithError("the file was read");
            } catch (const EFileTooLarge&) {
                // The refusal is what is measured.
            }
        }
    }
    std::filesystem::remove_all(root);
}

}  // namespace

// 40000 entries come close to the size limit.
BENCHMARK(BM_LoadGlobal)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_SaveGlobal)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadAndSaveLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProject)->Arg(40'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversized)->Unit(benchmark::kMicrosecond);
