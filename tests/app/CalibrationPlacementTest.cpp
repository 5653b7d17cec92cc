#include <gtest/gtest.h>

#include "app/CalibrationPlacement.h"
#include "app/CommandsFakeProgrammer.h"
#include "core/Device.h"
#include "core/Exceptions.h"
#include "core/Project.h"
#include "core/Settings.h"

namespace telvari {
namespace {

using Where = TCalibrationLocation;

class CalibrationPlacementTest : public ::testing::Test {
protected:
    test::CommandsFakeProgrammer programmer;
    TVorlaProject project;

    bool Place(const char* deviceName, Where where) {
        project.SetDevice(*DeviceList().FindByName(deviceName));
        return PlaceCalibrationBytes(programmer, project, ModeIsp, where);
    }
};

TEST_F(CalibrationPlacementTest, OneByteGoesToTheLocationOfItsImage) {
    ASSERT_TRUE(Place("ATmega328", {Where::EndOfFlash, 0x7FFF}));
    EXPECT_EQ(project.Flash.GetValue(0x7FFF), 0xA1);
    EXPECT_EQ(project.Flash.GetValue(0x7FFE), 0xFF);

    ASSERT_TRUE(Place("ATmega328", {Where::CustomEeprom, 0x10}));
    EXPECT_EQ(project.EEPROM.GetValue(0x10), 0xA1);
    EXPECT_EQ(project.Flash.GetValue(0x10), 0xFF);
}

TEST_F(CalibrationPlacementTest, FourBytesEndAtTheLocationInTheOrderRead) {
    ASSERT_TRUE(Place("ATmega8", {Where::EndOfFlash, 0x1FFF}));
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(project.Flash.GetValue(0x1FFC + i), programmer.Calibration[i]);
    EXPECT_EQ(project.Flash.GetValue(0x1FFB), 0xFF);

    ASSERT_TRUE(Place("ATmega8", {Where::EndOfEeprom, 0x1FF}));
    EXPECT_EQ(project.EEPROM.GetValue(0x1FC), 0xA1);
    EXPECT_EQ(project.EEPROM.GetValue(0x1FF), 0xD4);
}

TEST_F(CalibrationPlacementTest, FourBytesRaiseALowLocation) {
    ASSERT_TRUE(Place("ATmega8", {Where::CustomFlash, 1}));
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(project.Flash.GetValue(i), programmer.Calibration[i]);
}

TEST_F(CalibrationPlacementTest, LoadImmediateHoldsTheByteAsOperand) {
    programmer.Calibration[0] = 0x9C;
    ASSERT_TRUE(Place("ATmega328", {Where::LoadImmediate, 0x100}));
    EXPECT_EQ(project.Flash.GetValue(0x100), 0x0C);
    EXPECT_EQ(project.Flash.GetValue(0x101), 0xE9);
}

TEST_F(CalibrationPlacementTest, NotChosenWritesNothing) {
    ASSERT_TRUE(Place("ATmega328", {Where::NotChosen, 0x10}));
    EXPECT_EQ(project.Flash.GetUsedSize(), 0u);
    EXPECT_EQ(project.EEPROM.GetUsedSize(), 0u);
}

// An EEPROM mode on a device without EEPROM, or a mode with no address chosen,
// must not fall back to the start of Flash.
TEST_F(CalibrationPlacementTest, NoValidLocationWritesNothing) {
    project.SetDevice(*DeviceList().FindByName("ATtiny10"));
    for (Where where : {Where{Where::EndOfEeprom, 0}, Where{Where::CustomEeprom, 0x3F}, Where{Where::EndOfFlash, -1},
                        Where{Where::LoadImmediate, -1}}) {
        SCOPED_TRACE(where.Mode);
        EXPECT_FALSE(PlaceCalibrationBytes(programmer, project, ModeTpi, where));
    }
    EXPECT_EQ(project.Flash.GetUsedSize(), 0u);
    EXPECT_TRUE(programmer.Log.empty()) << "the target is not asked";
}

TEST_F(CalibrationPlacementTest, AddressOutsideTheImageRaises) {
    EXPECT_THROW(Place("ATmega328", {Where::CustomEeprom, 0x400}), EISPException);
}

TEST(CalibrationSettings, StoredWithTheProjectAndReadWithDefaults) {
    TISPSettings settings("/nonexistent");
    const Where none = ReadCalibrationLocation(settings);
    EXPECT_EQ(none.Mode, Where::NotChosen);
    EXPECT_EQ(none.Location, -1);

    StoreCalibrationLocation(settings, {Where::CustomFlash, 0x1234});
    const Where stored = ReadCalibrationLocation(settings);
    EXPECT_EQ(stored.Mode, Where::CustomFlash);
    EXPECT_EQ(stored.Location, 0x1234);
    for (const auto& entry : settings.Entries()) EXPECT_EQ(entry.Group, 0) << entry.Ident;
}

}  // namespace
}  // namespace telvari
