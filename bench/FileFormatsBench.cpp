// Load and save speed of each object-file format for a 256 KB image with holes.
// The argument is how far the data reaches into the image; the file grows with
// it, and the fitted complexity shows that reading and writing stay linear.
// Tektronix and Atmel generic 8-bit addresses end at 64 KB, so their data does.
//
// LoadAndSave and VersusSrecCat take the whole 256 KB image of an ATmega2560's
// Flash with holes, load its Intel HEX or S-record file and save it again, in
// process. VersusSrecCat runs srec_cat's conversion of the same file beside each
// load and save and reports the medians of the paired runs: srec_cat's time with
// its process start-up taken off (the time of converting a one-record file) and
// the ratio of that to ours. Files go to $TELVARI_BENCH_DIR, or the temporary folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ImageWithHoles.h"
#include "core/FileLoader.h"

extern char** environ;

using namespace telvari;

namespace {

constexpr std::uint32_t ImageSize = 256 * 1024;

THexList ImageWithHoles(std::uint32_t extent) { return bench::ImageWithHoles(ImageSize, extent); }

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

std::string BenchFile(const std::string& name) {
    return (BenchFolder() / ("telvari-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string BenchFile(int format) { return BenchFile(std::to_string(format)); }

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

// The file of the full image in the format, and srec_cat's name for the format.
struct TConversion {
    int saveFormat;
    const char* srecFormat;
    // A file of one data record: srec_cat refuses a file without data.
    const char* oneRecord;
};

constexpr TConversion IntelHex{sfIntelHex, "-intel", ":0100000012ED\r\n:00000001FF\r\n"};
constexpr TConversion Motorola{sfMotorola, "-motorola", "S104000012E9\r\nS9030000FC\r\n"};

// One load of the file and one save of what it held: what File > Load and
// File > Save do with it. The image lives on, as the project's images do.
bool LoadAndSave(const std::string& in, const std::string& out, int format, THexList& image) {
    return TFileLoader::LoadFromFile(in, image) == 0 && TFileLoader::SaveToFile(out, image, format) == 0;
}

void BM_LoadAndSave(benchmark::State& state, TConversion conversion) {
    THexList image = ImageWithHoles(ImageSize);
    const std::string in = BenchFile("in");
    const std::string out = BenchFile("out");
    if (TFileLoader::SaveToFile(in, image, conversion.saveFormat) != 0) {
        state.SkipWithError("save failed");
        return;
    }
    THexList loaded;
    loaded.SetSize(ImageSize);
    for (auto _ : state) {
        if (!LoadAndSave(in, out, conversion.saveFormat, loaded)) state.SkipWithError("load or save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(in)));
    std::filesystem::remove(in);
    std::filesystem::remove(out);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct TRunTime {
    double elapsed = -1;
    double cpu = -1;
};

// Runs srec_cat on the search path with its output dropped; the time it took,
// or negative times when it could not run or failed.
TRunTime RunSrecCat(const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>("srec_cat")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "srec_cat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return {};
    }
    const double elapsed = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {elapsed, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_VersusSrecCat(benchmark::State& state, TConversion conversion) {
    THexList image = ImageWithHoles(ImageSize);
    const std::string in = BenchFile("in");
    const std::string out = BenchFile("out");
    const std::string tiny = BenchFile("tiny");
    if (TFileLoader::SaveToFile(in, image, conversion.saveFormat) != 0) {
        state.SkipWithError("save failed");
        return;
    }
    std::ofstream(tiny, std::ios::binary) << conversion.oneRecord;
    const std::vector<std::string> big{in, conversion.srecFormat, "-o", out, conversion.srecFormat};
    const std::vector<std::string> startUp{tiny, conversion.srecFormat, "-o", out, conversion.srecFormat};
    if (RunSrecCat(startUp).elapsed < 0 || RunSrecCat(big).elapsed < 0) {
        state.SkipWithError("srec_cat is not installed or failed");
        return;
    }
    // Elapsed and processor times of each kind of run, [0] elapsed, [1] processor.
    std::vector<double> ours[2];
    std::vector<double> theirs[2];
    std::vector<double> theirStartUp[2];
    THexList loaded;
    loaded.SetSize(ImageSize);
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = ThreadCpuSeconds();
        if (!LoadAndSave(in, out, conversion.saveFormat, loaded)) state.SkipWithError("load or save failed");
        ours[1].push_back(ThreadCpuSeconds() - cpu);
        ours[0].push_back(Seconds(start));
        state.SetIterationTime(ours[0].back());
        const TRunTime conversionRun = RunSrecCat(big);
        const TRunTime startUpRun = RunSrecCat(startUp);
        theirs[0].push_back(conversionRun.elapsed);
        theirs[1].push_back(conversionRun.cpu);
        theirStartUp[0].push_back(startUpRun.elapsed);
        theirStartUp[1].push_back(startUpRun.cpu);
    }
    for (int kind : {0, 1}) {
        const std::string suffix = kind == 0 ? "" : "_cpu";
        const double ourMedian = Median(ours[kind]);
        const double conversionMedian = Median(theirs[kind]) - Median(theirStartUp[kind]);
        state.counters["ours_ms" + suffix] = ourMedian * 1e3;
        state.counters["srec_cat_ms" + suffix] = conversionMedian * 1e3;
        state.counters["srec_cat_startup_ms" + suffix] = Median(theirStartUp[kind]) * 1e3;
        state.counters["ratio" + suffix] = ourMedian > 0 ? conversionMedian / ourMedian : 0;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(in)));
    for (const std::string& path : {in, out, tiny}) std::filesystem::remove(path);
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

BENCHMARK_CAPTURE(BM_LoadAndSave, IntelHex, IntelHex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndSave, Motorola, Motorola)->Unit(benchmark::kMillisecond);
// Paired runs; srec_cat takes tens of milliseconds each, so a fixed count keeps
// the run short.
BENCHMARK_CAPTURE(BM_VersusSrecCat, IntelHex, IntelHex)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusSrecCat, Motorola, Motorola)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
