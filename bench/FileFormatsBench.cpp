// Load and save speed of each object-file format. GB/s counts the file's
// text, 10^9 characters read or written per second of the benchmark thread's
// processor time, which a busy machine disturbs less than the clock.
//
// Load takes the file of an image with holes into the image the last load of
// the same file left, as a reload does: the file is checked against what the
// image holds. LoadCleared takes it into a cleared image, as choosing a device
// leaves one, where the file is checked as it is read. LoadOverData takes it
// into an image holding other data, which changes only once the file is
// checked whole: a check, then the reading. The argument is how far the data
// reaches into a 256 KB image; the file grows with it, and the fitted
// complexity shows that reading and writing stay linear. Tektronix and Atmel
// generic 8-bit addresses end at 64 KB, so their data does. Atmel BST has no
// writer: its file is made here, a line for every byte of the image.
//
// The 16MB loads take a 16 MB image, larger than any device's memory, whose
// file holds the records of as much of the image as the format addresses,
// repeated until the file holds 16 MB of text.
//
// Save writes the file of the image, as File > Save does, replacing the file in
// one rename; Write makes the same text in memory through the writer alone,
// the memory kept from run to run so that each run does not take fresh pages
// from the system.
//
// LoadAndSave and VersusSrecCat take the whole 256 KB image of an ATmega2560's
// Flash with holes, load its Intel HEX or S-record file and save it again, in
// process. VersusSrecCat runs srec_cat's conversion of the same file beside each
// load and save and reports the medians of the paired runs: srec_cat's time with
// its process start-up taken off (the time of converting a one-record file) and
// the ratio of that to ours. Files go to $TELVARI_BENCH_DIR, or the temporary folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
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
#include <iterator>
#include <vector>

#include "ImageWithHoles.h"
#include "core/FileLoader.h"

extern char** environ;

using namespace telvari;

namespace {

constexpr std::uint32_t ImageSize = 256 * 1024;
constexpr std::uint32_t LargeImageSize = 16 * 1024 * 1024;

THexList ImageWithHoles(std::uint32_t extent) { return bench::ImageWithHoles(ImageSize, extent); }

std::filesystem::path BenchFolder() {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

std::string BenchFile(const std::string& name) {
    return (BenchFolder() / ("telvari-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string BenchFile(int format) { return BenchFile(std::to_string(format)); }

// The save format that stands for Atmel BST, which has none.
constexpr int AtmelBST = 0;

// The highest address + 1 that each format's writer reaches.
std::uint64_t AddressRange(int format) {
    switch (format) {
    case sfTektronix:
    case sfAtmelGeneric8:
        return 0x10000;
    case sfExtTektronix:
        return 0x100000;
    default:
        return std::uint64_t{1} << 32;
    }
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of the file of an image, less its end record, and the end record.
struct TFileText {
    std::string records;
    std::string end;
};

TFileText FileText(const THexList& image, int format) {
    TFileText text;
    if (format == AtmelBST) {
        for (std::uint8_t byte : image.Values()) {
            for (int bit = 7; bit >= 0; --bit) text.records += (byte >> bit & 1) != 0 ? '1' : '0';
            text.records += "\r\n";
        }
        return text;
    }
    const std::string path = BenchFile("text");
    THexList copy = image;
    if (TFileLoader::SaveToFile(path, copy, format) != 0) return text;
    text.records = ReadWhole(path);
    std::filesystem::remove(path);
    // The Atmel generic formats have no end record.
    if (format != sfAtmelGeneric16 && format != sfAtmelGeneric8) {
        const std::size_t last = text.records.rfind('\n', text.records.size() - 2) + 1;
        text.end = text.records.substr(last);
        text.records.resize(last);
    }
    return text;
}

// Writes the file to load, of `size` bytes of text at least: the records of
// the image with holes as far as the format addresses it, repeated. Atmel BST
// lines have no address: its file holds a line for each byte of as much of the
// image as `size` allows, or of all of it. False when the save failed.
bool MakeFile(const std::string& path, int format, std::uint32_t imageSize, std::uint32_t extent,
              std::size_t size = 0) {
    auto held = static_cast<std::uint32_t>(std::min<std::uint64_t>(imageSize, AddressRange(format)));
    if (format == AtmelBST && size != 0) held = static_cast<std::uint32_t>(size / 10);
    const TFileText text = FileText(bench::ImageWithHoles(held, std::min(extent, held)), format);
    if (text.records.empty()) return false;
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    do {
        out << text.records;
        written += text.records.size();
    } while (written < size);
    out << text.end;
    return static_cast<bool>(out);
}

// Each run took `size` characters of text.
void CountText(benchmark::State& state, std::uintmax_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
    state.counters["GB/s"] =
        benchmark::Counter(static_cast<double>(size) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// What the image holds before each load.
enum class TBefore { LastLoad, Cleared, OtherData };

// Loads the file into the image as often as the benchmark asks. Making the
// image hold what it should before each load, which choosing a device or
// loading another file does, is not timed.
void LoadRepeatedly(benchmark::State& state, const std::string& path, int format, THexList& image, TBefore before) {
    for (auto _ : state) {
        if (before != TBefore::LastLoad) {
            state.PauseTiming();
            image.Clear();
            if (before == TBefore::OtherData) image.SetValue(0, 0x42);
            state.ResumeTiming();
        }
        const int result =
            format == sfBinary ? TFileLoader::LoadBinary(path, image) : TFileLoader::LoadFromFile(path, image);
        if (result != 0) state.SkipWithError("load failed");
    }
    CountText(state, std::filesystem::file_size(path));
}

void BM_Save(benchmark::State& state, int format) {
    THexList image = ImageWithHoles(static_cast<std::uint32_t>(state.range(0)));
    const std::string path = BenchFile(format);
    for (auto _ : state) {
        if (TFileLoader::SaveToFile(path, image, format) != 0) state.SkipWithError("save failed");
    }
    CountText(state, std::filesystem::file_size(path));
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}

void BM_Write(benchmark::State& state, int format) {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const THexList image = ImageWithHoles(static_cast<std::uint32_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        std::optional<std::string> text;
        switch (format) {
        case sfIntelHex:
            text = TFileLoader::WriteIntelHex(image);
            break;
        case sfMotorola:
            text = TFileLoader::WriteMotorola(image);
            break;
        case sfExtTektronix:
            text = TFileLoader::WriteExtTektronix(image);
            break;
        case sfTektronix:
            text = TFileLoader::WriteTektronix(image);
            break;
        default:
            text = TFileLoader::WriteAtmelGeneric(image, format == sfAtmelGeneric16);
            break;
        }
        if (!text) state.SkipWithError("the format cannot hold the image");
        size = text ? text->size() : 0;
        benchmark::DoNotOptimize(text);
    }
    CountText(state, size);
}

void LoadBench(benchmark::State& state, int format, TBefore before) {
    const std::string path = BenchFile(format);
    const auto extent = static_cast<std::uint32_t>(state.range(0));
    THexList image = ImageWithHoles(extent);
    const bool made = format == sfBinary ? TFileLoader::SaveToFile(path, image, format) == 0
                                         : MakeFile(path, format, ImageSize, extent);
    if (!made) {
        state.SkipWithError("save failed");
        return;
    }
    THexList loaded;
    loaded.SetSize(ImageSize);
    LoadRepeatedly(state, path, format, loaded, before);
    state.SetComplexityN(state.range(0));
    std::filesystem::remove(path);
}

void LoadBench16MB(benchmark::State& state, int format, TBefore before) {
    const std::string path = BenchFile(format);
    if (!MakeFile(path, format, LargeImageSize, LargeImageSize, LargeImageSize)) {
        state.SkipWithError("save failed");
        return;
    }
    THexList loaded;
    loaded.SetSize(LargeImageSize);
    LoadRepeatedly(state, path, format, loaded, before);
    std::filesystem::remove(path);
}

void BM_Load(benchmark::State& state, int format) { LoadBench(state, format, TBefore::LastLoad); }
void BM_LoadCleared(benchmark::State& state, int format) { LoadBench(state, format, TBefore::Cleared); }
void BM_LoadOverData(benchmark::State& state, int format) { LoadBench(state, format, TBefore::OtherData); }
void BM_Load16MB(benchmark::State& state, int format) { LoadBench16MB(state, format, TBefore::LastLoad); }
void BM_LoadCleared16MB(benchmark::State& state, int format) { LoadBench16MB(state, format, TBefore::Cleared); }
void BM_LoadOverData16MB(benchmark::State& state, int format) { LoadBench16MB(state, format, TBefore::OtherData); }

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

#define TELVARI_LOAD_BENCH(name, format, extent)                                       \
    BENCHMARK_CAPTURE(BM_LoadCleared, name, format)->Arg(extent);                       \
    BENCHMARK_CAPTURE(BM_LoadOverData, name, format)->Arg(extent);                      \
    BENCHMARK_CAPTURE(BM_Load16MB, name, format)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(BM_LoadCleared16MB, name, format)->Unit(benchmark::kMillisecond);  \
    BENCHMARK_CAPTURE(BM_LoadOverData16MB, name, format)->Unit(benchmark::kMillisecond)

#define TELVARI_FORMAT_BENCH(name, format, extent)                                                       \
    BENCHMARK_CAPTURE(BM_Save, name, format)->RangeMultiplier(4)->Range(extent / 16, extent)->Complexity(); \
    BENCHMARK_CAPTURE(BM_Write, name, format)->Arg(extent);                                                \
    BENCHMARK_CAPTURE(BM_Load, name, format)->RangeMultiplier(4)->Range(extent / 16, extent)->Complexity(); \
    TELVARI_LOAD_BENCH(name, format, extent)

TELVARI_FORMAT_BENCH(IntelHex, sfIntelHex, Full);
TELVARI_FORMAT_BENCH(Motorola, sfMotorola, Full);
TELVARI_FORMAT_BENCH(ExtendedTektronix, sfExtTektronix, Full);
TELVARI_FORMAT_BENCH(Tektronix, sfTektronix, Short);
TELVARI_FORMAT_BENCH(AtmelGeneric16, sfAtmelGeneric16, Full);
TELVARI_FORMAT_BENCH(AtmelGeneric8, sfAtmelGeneric8, Short);
// A BST file holds the whole image, erased bytes too, whatever the data's reach.
BENCHMARK_CAPTURE(BM_Load, AtmelBST, AtmelBST)->Arg(Full);
TELVARI_LOAD_BENCH(AtmelBST, AtmelBST, Full);
// A binary file always holds the whole image.
BENCHMARK_CAPTURE(BM_Save, Binary, sfBinary)->Arg(Full);
BENCHMARK_CAPTURE(BM_Load, Binary, sfBinary)->Arg(Full);

BENCHMARK_CAPTURE(BM_LoadAndSave, IntelHex, IntelHex)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndSave, Motorola, Motorola)->Unit(benchmark::kMillisecond);
// Paired runs; srec_cat takes tens of milliseconds each, so a fixed count keeps
// the run short.
BENCHMARK_CAPTURE(BM_VersusSrecCat, IntelHex, IntelHex)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VersusSrecCat, Motorola, Motorola)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);
