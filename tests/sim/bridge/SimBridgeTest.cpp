#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ScriptedHost.h"
#include "sim/bridge/SimBridge.h"
#include "sim/bridge/SimInstall.h"

namespace telvari::sim {
namespace {

// Answers every byte with the byte plus one, and counts its resets.
class TEchoFirmware final : public TFirmwareModel {
public:
    void OnWrite(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& reply) override {
        for (std::uint8_t b : data) reply.push_back(static_cast<std::uint8_t>(b + 1));
    }
    void OnReset() override { ++Resets; }
    int Resets = 0;
};

class SimBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUsbBridge();
        SetBridgeBackend(&bus);
        SetBridgeHost(&host);
        UsbBridge().UsbReportErrors = false;
        foreign = bus.AddForeignDevice("USB Serial Converter", "FT1234");
        first = bus.AddProgrammer("QT000001", echo);
        second = bus.AddProgrammer("QT000002");
    }
    void TearDown() override { ResetUsbBridge(); }

    std::vector<std::string> Listing() {
        std::vector<std::string> listing;
        EXPECT_EQ(GetFTDeviceCount(), BRIDGE_OK);
        for (std::uint32_t i = 0; i < UsbBridge().UsbDeviceCount; ++i) {
            EXPECT_EQ(GetFTDeviceDescription(i), BRIDGE_OK);
            std::string entry = UsbBridge().UsbDeviceString;
            EXPECT_EQ(GetFTDeviceSerialNo(i), BRIDGE_OK);
            listing.push_back(entry + "/" + UsbBridge().UsbDeviceString);
        }
        return listing;
    }

    std::string Exchange(const std::string& bytes) {
        std::copy(bytes.begin(), bytes.end(), UsbBridge().UsbOutBuffer.begin());
        EXPECT_EQ(WriteFTDevice(static_cast<std::uint32_t>(bytes.size())), bytes.size());
        EXPECT_EQ(GetFTQueueStatus(), BRIDGE_OK);
        const std::uint32_t n = ReadFTDevice(UsbBridge().UsbQueueCount);
        return std::string(UsbBridge().UsbInBuffer.begin(), UsbBridge().UsbInBuffer.begin() + n);
    }

    TSimBridge bus;
    std::shared_ptr<TEchoFirmware> echo = std::make_shared<TEchoFirmware>();
    test::TScriptedHost host;
    std::size_t foreign = 0, first = 0, second = 0;
};

TEST_F(SimBridgeTest, ListsProgrammersAndForeignBridgesUntilUnplugged) {
    EXPECT_EQ(Listing(), (std::vector<std::string>{"USB Serial Converter/FT1234", "Quorvane TELVARI/QT000001",
                                                   "Quorvane TELVARI/QT000002"}));
    bus.Unplug(foreign);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Quorvane TELVARI/QT000001", "Quorvane TELVARI/QT000002"}));
    EXPECT_EQ(GetFTDeviceDescription(2), BRIDGE_DEVICE_NOT_FOUND);
    bus.Plug(foreign);
    EXPECT_EQ(Listing().size(), 3u);
}

TEST_F(SimBridgeTest, OpensBySerialNumberOnly) {
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("QT000009"), BRIDGE_DEVICE_NOT_FOUND);
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    EXPECT_TRUE(bus.Device(first).Open);
    EXPECT_FALSE(bus.Device(second).Open);
    // A programmer in use cannot be opened a second time.
    TBridgeHandle other = 0;
    EXPECT_EQ(bus.OpenBySerialNumber("QT000001", other), BRIDGE_DEVICE_NOT_OPENED);
    EXPECT_EQ(CloseFTDevice(), BRIDGE_OK);
    // Closed once, there is nothing left to close.
    EXPECT_EQ(CloseFTDevice(), BRIDGE_DEVICE_NOT_OPENED);
}

TEST_F(SimBridgeTest, PassesBytesBothWaysThroughTheFirmware) {
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    EXPECT_EQ(Exchange("ABC"), "BCD");

    // A read asking for more than waits gets what waits.
    std::copy_n("xyzw", 4, UsbBridge().UsbOutBuffer.begin());
    WriteFTDevice(4);
    EXPECT_EQ(ReadFTDevice(10), 4u);
    EXPECT_EQ(std::string(UsbBridge().UsbInBuffer.begin(), UsbBridge().UsbInBuffer.begin() + 4), "yz{x");

    // Left-over bytes are drained.
    WriteFTDevice(4);
    DrainFTReceive();
    GetFTQueueStatus();
    EXPECT_EQ(UsbBridge().UsbQueueCount, 0u);
}

TEST_F(SimBridgeTest, ProgrammerWithoutFirmwareAnswersNothing) {
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000002"), BRIDGE_OK);
    EXPECT_EQ(Exchange("S"), "");
}

TEST_F(SimBridgeTest, UnpluggingFailsTheOpenHandleForGood) {
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    const TBridgeHandle old = UsbBridge().UsbHandle;
    bus.Unplug(first);
    EXPECT_EQ(GetFTQueueStatus(), BRIDGE_DEVICE_NOT_FOUND);
    EXPECT_EQ(WriteFTDevice(1), 0u);
    EXPECT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_DEVICE_NOT_FOUND);

    // Plugged in again it is a new device: the old handle stays dead, a new open works.
    bus.Plug(first);
    UsbBridge().UsbHandle = old;
    EXPECT_EQ(GetFTQueueStatus(), BRIDGE_DEVICE_NOT_FOUND);
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    EXPECT_NE(UsbBridge().UsbHandle, old);
    EXPECT_EQ(Exchange("A"), "B");
    // The dead handle is let go without touching the device opened since.
    EXPECT_EQ(bus.Close(old), BRIDGE_OK);
    EXPECT_TRUE(bus.Device(first).Open);
    EXPECT_EQ(bus.Close(old), BRIDGE_INVALID_HANDLE);
}

TEST_F(SimBridgeTest, BitBangDrivesOutputPinsAndReleasingResetRestartsTheFirmware) {
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    const int resetsAtOpen = echo->Resets;
    bus.Device(first).InputPins = 0x46;  // levels on the input pins 1, 2 and 6
    ASSERT_EQ(SetFTBitMode(0xB9, BRIDGE_MODE_ASYNC_BITBANG), BRIDGE_OK);
    UsbBridge().UsbOutBuffer[0] = 0x00;
    WriteFTDevice(1);
    std::uint8_t pins = 0;
    ASSERT_EQ(GetFTBitMode(pins), BRIDGE_OK);
    EXPECT_EQ(pins, 0x46 & ~0xB9);
    EXPECT_EQ(echo->Resets, resetsAtOpen);
    UsbBridge().UsbOutBuffer[0] = 0xFF;
    WriteFTDevice(1);
    ASSERT_EQ(GetFTBitMode(pins), BRIDGE_OK);
    EXPECT_EQ(pins, 0xB9 | (0x46 & ~0xB9));
    EXPECT_EQ(echo->Resets, resetsAtOpen + 1);
    EXPECT_EQ(bus.Device(first).PinWrites, (std::vector<std::uint8_t>{0x00, 0xFF}));
    // Bit-bang bytes never reach the serial firmware.
    GetFTQueueStatus();
    EXPECT_EQ(UsbBridge().UsbQueueCount, 0u);

    ASSERT_EQ(SetFTBitMode(0xB9, BRIDGE_MODE_RESET), BRIDGE_OK);
    EXPECT_EQ(Exchange("A"), "B");
}

TEST_F(SimBridgeTest, ReadsTheUserAreaAndKeepsTheSettings) {
    bus.Device(first).UserArea[0] = '+';
    bus.Device(first).UserArea[63] = 0x5A;
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    ASSERT_EQ(ReadFTUserArea(), BRIDGE_OK);
    EXPECT_EQ(UsbBridge().UsbUserArea[0], '+');
    EXPECT_EQ(UsbBridge().UsbUserArea[63], 0x5A);

    UsbBridge().UsbBaudRate = 921600;
    EXPECT_EQ(SetFTBaudRate(), BRIDGE_OK);
    EXPECT_EQ(SetFTLatencyTimer(5), BRIDGE_OK);
    EXPECT_EQ(SetFTUSBParameters(8192, 8192), BRIDGE_OK);
    EXPECT_EQ(bus.Device(first).BaudRate, 921600u);
    EXPECT_EQ(bus.Device(first).Latency, 5);
    EXPECT_EQ(bus.Device(first).InTransferSize, 8192u);
    UsbBridge().UsbBaudRate = 0;
    EXPECT_EQ(SetFTBaudRate(), BRIDGE_INVALID_BAUD_RATE);
}

TEST_F(SimBridgeTest, ResetsRestartTheFirmwareAndDropReceivedBytes) {
    ASSERT_EQ(Open_USB_Device_By_Serial_Number("QT000001"), BRIDGE_OK);
    const int resets = echo->Resets;
    UsbBridge().UsbOutBuffer[0] = 'A';
    WriteFTDevice(1);
    EXPECT_EQ(ResetFTDevice(), BRIDGE_OK);
    EXPECT_EQ(ResetFTPort(), BRIDGE_OK);
    EXPECT_EQ(echo->Resets, resets + 2);
    GetFTQueueStatus();
    EXPECT_EQ(UsbBridge().UsbQueueCount, 0u);
}

TEST(SimInstallTest, EnvironmentSelectsTheSimulatedBus) {
    ResetUsbBridge();
    std::vector<std::string> devices;
    SetSimFirmwareFactory([&devices](const std::string& name) {
        devices.push_back(name);
        return std::make_shared<TEchoFirmware>();
    });

    unsetenv("TELVARI_BRIDGE");
    EXPECT_FALSE(InstallBridgeFromEnvironment(SetBridgeBackend));
    EXPECT_EQ(UsbBridge().Backend, nullptr);

    setenv("TELVARI_BRIDGE", "sim", 1);
    setenv("TELVARI_SIM_DEVICE", "ATtiny85", 1);
    setenv("TELVARI_SIM_PROGRAMMERS", "2", 1);
    ASSERT_TRUE(InstallBridgeFromEnvironment(SetBridgeBackend));
    EXPECT_EQ(UsbBridge().Backend, InstalledSimBridge());
    EXPECT_EQ(devices, (std::vector<std::string>{"ATtiny85", "ATtiny85"}));
    GetFTDeviceCount();
    EXPECT_EQ(UsbBridge().UsbDeviceCount, 2u);
    GetFTDeviceSerialNo(1);
    EXPECT_EQ(UsbBridge().UsbDeviceString, SimSerialNumber(1));

    unsetenv("TELVARI_SIM_DEVICE");
    unsetenv("TELVARI_SIM_PROGRAMMERS");
    devices.clear();
    ASSERT_TRUE(InstallBridgeFromEnvironment(SetBridgeBackend));
    EXPECT_EQ(devices, (std::vector<std::string>{"ATmega328"}));

    unsetenv("TELVARI_BRIDGE");
    SetSimFirmwareFactory(nullptr);
    ResetUsbBridge();
}

}  // namespace
}  // namespace telvari::sim
