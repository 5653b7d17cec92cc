// What a user pays for one object file: a fresh process loads the file once and
// saves it once, as File > Load and File > Save do, so nothing is warm.
//
//   FirstLoadSave make <image size> <data extent> <file>
//     writes the Intel HEX file of an image with holes to load later;
//   FirstLoadSave run <image size> <in> <out> <save format>
//     loads <in> into an image of that size and saves it to <out>, then prints
//     the elapsed and processor microseconds of the load and save and the
//     process's peak resident kilobytes.
// first-call.py runs it beside srec_cat and avr-objcopy.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageWithHoles.h"
#include "core/FileLoader.h"

using namespace telvari;

namespace {

double ProcessCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

std::uint32_t Number(const char* text) { return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)); }

int Usage() {
    std::fputs("usage: FirstLoadSave make <image size> <data extent> <file>\n"
               "       FirstLoadSave run <image size> <in> <out> <save format>\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "make" && argc == 5) {
        THexList image = bench::ImageWithHoles(Number(argv[2]), Number(argv[3]));
        return TFileLoader::SaveToFile(argv[4], image, sfIntelHex);
    }
    if (mode != "run" || argc != 6) return Usage();
    // The project's images are sized when the device is chosen, before any load.
    THexList image;
    image.SetSize(Number(argv[2]));
    const auto start = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuMicroseconds();
    if (TFileLoader::LoadFromFile(argv[3], image) != 0) {
        std::fputs("load failed\n", stderr);
        return 1;
    }
    if (TFileLoader::SaveToFile(argv[4], image, static_cast<int>(Number(argv[5]))) != 0) {
        std::fputs("save failed\n", stderr);
        return 1;
    }
    const double cpuUsed = ProcessCpuMicroseconds() - cpu;
    const double elapsed =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.1f %ld\n", elapsed, cpuUsed, usage.ru_maxrss);
    return 0;
}
