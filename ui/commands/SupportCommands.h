#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "app/SupportData.h"

namespace telvari {

class THexList;
class TMainWindow;

// The hidden Support menu: test data for the memory images, the programming
// self-test, the raw test command, the device list copy and the USB parameters.
class TSupportCommands : public QObject {
    Q_OBJECT

public:
    // Connects the menu's actions; the window owns the object.
    explicit TSupportCommands(TMainWindow& window);

    void RandomData1Click();
    void PagedTestFile1Click();
    void FillWithXPagesofData1Click();
    void Copydevicelisttoclipboard1Click();
    void Programming1Click();
    void NewZcommand1Click();
    void USBconfig1Click();

    // Replaces the generator, so tests get the same data on every run.
    void Seed(std::uint32_t seed) { data_ = TSupportData(seed); }

private:
    // The images the Flash and EEPROM views show; null before the start-up made them.
    THexList* FlashImage() const;
    THexList* EEPROMImage() const;
    void FillFlashAndEEPROM(std::uint32_t flashBytes);
    // Programs and verifies the memory; false on a verification error, whose bad
    // bytes are then added to badBytes.
    bool ProgramAndVerifyFlash(std::uint32_t& badBytes, bool verifyFlag = false);
    bool ProgramAndVerifyEEPROM(std::uint32_t& badBytes);
    // Prep3 and Prep5: ten random images each programmed and verified.
    void RandomPatterns(const std::string& stage, bool flash);
    // Prep4 and Prep6: the image as the stage before left it, after an erase.
    void StartAndEnd(const std::string& stage, const std::string& start, bool flash);

    TMainWindow& window_;
    TSupportData data_;
};

}  // namespace telvari
