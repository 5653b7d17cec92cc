// What the ELF and combined hex load reads of its file before anything of it is
// taken: a combined file of every size up to the largest it reads, and the
// refusal of a file far beyond that, such as a 3 GiB file chosen by mistake.
// Each benchmark reports the text it read in GB/s and the most memory it held at
// once ("peak", from a count of every allocation) and that per byte of the file.
// The large file is sparse, so that making it costs neither time nor disk. Files
// go to $TELVARI_BENCH_DIR, or the temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CombinedHex.h"
#include "core/TextFile.h"
#include "support/PeakMemory.h"

using namespace telvari;
using telvari::bench::TPeak;

namespace {

std::filesystem::path BenchFile(const char* name) {
    const char* folder = std::getenv("TELVARI_BENCH_DIR");
    const std::filesystem::path base =
        folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
    return base / ("telvari-bench-" + std::to_string(::getpid()) + "-" + name);
}

// One Intel HEX record, written here rather than by the code measured.
std::string Record(unsigned type, unsigned address, const std::uint8_t* data, unsigned count) {
    char text[16];
    std::string line = ":";
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(text, sizeof text, "%02X%04X%02X", count, address & 0xFFFF, type);
    line += text;
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%02X", data[i]);
        line += text;
        sum += data[i];
    }
    std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// A combined file of about `bytes` characters: Flash records of 16 bytes over
// the 256 KiB of the largest Flash, again and again, then the EEPROM, fuse, lock
// and signature sections. Above 1 MB the size measures the reading, not a real
// file; the Flash stays below the addresses of the other sections.
void WriteCombined(const std::filesystem::path& file, std::uintmax_t bytes) {
    std::ofstream out(file, std::ios::binary);
    std::uint8_t data[16];
    std::uintmax_t written = 0;
    for (unsigned address = 0; written < bytes; address = (address + 16) % 0x40000) {
        if (address % 0x10000 == 0) {
            const std::uint8_t page[2] = {static_cast<std::uint8_t>(address >> 24),
                                          static_cast<std::uint8_t>(address >> 16)};
            const std::string line = Record(4, 0, page, 2);
            out << line;
            written += line.size();
        }
        for (unsigned i = 0; i < 16; ++i) data[i] = static_cast<std::uint8_t>(address * 7 + i);
        const std::string line = Record(0, address, data, 16);
        out << line;
        written += line.size();
    }
    const std::uint8_t fuses[3] = {0x62, 0xD9, 0xFF};
    const std::uint8_t lock[1] = {0xFF};
    const std::uint8_t signature[3] = {0x0F, 0x95, 0x1E};
    out << ":02000004008179\r\n" << Record(0, 0, data, 16) << ":02000004008278\r\n" << Record(0, 0, fuses, 3)
        << ":02000004008377\r\n" << Record(0, 0, lock, 1) << ":02000004008476\r\n" << Record(0, 0, signature, 3)
        << ":00000001FF\r\n";
}

void Count(benchmark::State& state, std::uintmax_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["GB/s"] =
        benchmark::Counter(static_cast<double>(bytes) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// The argument is the file's size in MB.
void BM_ReadCombinedHex(benchmark::State& state) {
    const std::filesystem::path file = BenchFile("combined.hex");
    WriteCombined(file, static_cast<std::uintmax_t>(state.range(0)) * 1000 * 1000);
    {
        TPeak peak(state);
        peak.File(file);
        for (auto _ : state) {
            const TCombinedSplit split = ReadCombinedHex(file.string());
            benchmark::DoNotOptimize(split.Flash.data());
        }
    }
    Count(state, std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

// A file of 3 GiB, refused before it is read.
void BM_RefuseOversizedCombinedHex(benchmark::State& state) {
    const std::filesystem::path file = BenchFile("huge.hex");
    WriteCombined(file, 1000);
    std::filesystem::resize_file(file, 3ull << 30);
    {
        TPeak peak(state);
        for (auto _ : state) {
            try {
                ReadCombinedHex(file.string());
                state.SkipWithError("the file was read");
            } catch (const EFileTooLarge&) {
                // The refusal is what is measured.
            }
        }
    }
    std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(BM_ReadCombinedHex)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversizedCombinedHex)->Unit(benchmark::kMicrosecond);
