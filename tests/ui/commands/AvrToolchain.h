#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <string>

#include "core/TempDir.h"

namespace telvari::test {

// Fixtures made by the AVR GNU toolchain, so that the ELF and combined hex
// loaders are checked against files that none of our code wrote. The tools run
// in real time whatever clock the test installed.
inline bool HaveAvrToolchain() {
    return !QStandardPaths::findExecutable("avr-gcc").isEmpty() &&
           !QStandardPaths::findExecutable("avr-objcopy").isEmpty();
}

inline bool RunAvrTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Compiles and links one C source file; the ELF's path, empty when that failed.
// `options` go to avr-gcc before the rest.
inline std::string BuildAvrElf(const TempDir& dir, const std::string& name, const std::string& source,
                               const std::string& mmcu = "atmega328p", const QStringList& options = {}) {
    const std::string sourceFile = dir.File(name + ".c");
    WriteBytes(sourceFile, source);
    const std::string elf = dir.File(name);
    if (!RunAvrTool("avr-gcc", options + QStringList{QString::fromStdString("-mmcu=" + mmcu), "-Os", "-o",
                                                     QString::fromStdString(elf), QString::fromStdString(sourceFile)}))
        return {};
    return elf;
}

// Every section of the ELF file in one Intel HEX file, each section at the address
// its marker names: the combined hex layout.
inline std::string AvrElfToHex(const std::string& elf, const std::string& hex) {
    if (!RunAvrTool("avr-objcopy", {"-O", "ihex", QString::fromStdString(elf), QString::fromStdString(hex)}))
        return {};
    return hex;
}

// A main program that does nothing, for sources that add sections to it.
inline constexpr const char* AvrIdleMain = "int main(void) { for (;;) { } }\n";

// An ELF file with 2 KiB of EEPROM data: more than an ATmega328 has. The linker
// holds each device to its own EEPROM, so it is linked for a larger one.
inline std::string BuildOversizedEepromElf(const TempDir& dir, const std::string& name) {
    const std::string eeprom =
        "__attribute__((section(\".eeprom\"))) unsigned char ee[2048] = {0x11, [2047] = 0x5A};\n";
    return BuildAvrElf(dir, name, eeprom + AvrIdleMain, "atmega2560");
}

}  // namespace telvari::test
