/*
 * Checks the FTDI wrapper functions against a backend that returns whatever status a test picks,
 * so error paths run without hardware. SetUp resets the bridge, installs the fake backend and the
 * scripted host and opens one device; a test then sets Status or Text, calls a wrapper and looks
 * at its result, the shared UsbBridge() state or the expected messages. The last test alone drops
 * the fake and counts real devices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "programmers/bridge/AttachedBridges.h"
#include "programmers/bridge/UsbBridge.h"
#include "programmers/protocol/ScriptedHost.h"
#include "sim/bridge/SimBridge.h"

namespace telvari {
namespace {

// A bridge library whose every call answers one chosen status.
class TFailingBackend final : public TBridgeBackend {
public:
    TBridgeStatus Status = BRIDGE_OK;
    std::string Text;  // what the by-index queries deliver, without a terminating zero
    std::size_t LastReadSize = 0;

    TBridgeStatus DeviceCount(std::uint32_t& count) override {
        count = 7;
        return Status;
    }
    TBridgeStatus SerialNumberByIndex(std::uint32_t, std::span<char> buffer) override { return Fill(buffer); }
    TBridgeStatus DescriptionByIndex(std::uint32_t, std::span<char> buffer) override { return Fill(buffer); }
    TBridgeStatus OpenBySerialNumber(const char*, TBridgeHandle& handle) override {
        if (Status == BRIDGE_OK) handle = 1;
        return Status;
    }
    TBridgeStatus Close(TBridgeHandle) override { return Status; }
    TBridgeStatus Read(TBridgeHandle, std::span<std::uint8_t> dest, std::uint32_t& done) override {
        LastReadSize = dest.size();
        // Reports the full span as transferred even when Status is a failure, so the count a
        // wrapper returns shows how large a span it passed down.
        done = static_cast<std::uint32_t>(dest.size());
        return Status;
    }
    TBridgeStatus Write(TBridgeHandle, std::span<const std::uint8_t> data, std::uint32_t& done) override {
        done = static_cast<std::uint32_t>(data.size());
        return Status;
    }
    TBridgeStatus QueueStatus(TBridgeHandle, std::uint32_t&) override { return Status; }
    TBridgeStatus PurgeTransmit(TBridgeHandle) override { return Status; }
    TBridgeStatus ResetDevice(TBridgeHandle) override { return Status; }
    TBridgeStatus ResetPort(TBridgeHandle) override { return Status; }
    TBridgeStatus SetBaudRate(TBridgeHandle, std::uint32_t) override { return Status; }
    TBridgeStatus SetLatencyTimer(TBridgeHandle, std::uint8_t) override { return Status; }
    TBridgeStatus SetUsbParameters(TBridgeHandle, std::uint32_t, std::uint32_t) override { return Status; }
    TBridgeStatus SetBitMode(TBridgeHandle, std::uint8_t, std::uint8_t) override { return Status; }
    TBridgeStatus GetBitMode(TBridgeHandle, std::uint8_t&) override { return Status; }
    TBridgeStatus ReadUserArea(TBridgeHandle, std::span<std::uint8_t>, std::uint32_t&) override { return Status; }

private:
    // Mimics a library that may fill the buffer to its last byte. Text of 8 characters in a
    // 16-byte buffer gets a zero at index 8 and leaves 'z' in 9 to 15; text of 16 or more gets no
    // zero, and a caller looking for one would run past the end.
    TBridgeStatus Fill(std::span<char> buffer) {
        std::fill(buffer.begin(), buffer.end(), 'z');
        std::memcpy(buffer.data(), Text.data(), std::min(Text.size(), buffer.size()));
        if (Text.size() < buffer.size()) buffer[Text.size()] = '\0';
        return Status;
    }
};

class UsbBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetUsbBridge();
        // Has to follow the reset, which sets Backend to null.
        SetBridgeBackend(&backend);
        SetBridgeHost(&host);
        // The wrappers act on the one open bridge device.
        Open_USB_Device_By_Serial_Number("QT000001");
    }
    // The bridge still points at the backend member, so the pointer is dropped before the fixture
    // is destroyed.
    void TearDown() override { ResetUsbBridge(); }

    TFailingBackend backend;
    test::TScriptedHost host;
};

TEST_F(UsbBridgeTest, SerialBufferIsCutTo49CharactersAndTerminated) {
    const struct {
        std::string serial;
        std::size_t kept;
    } cases[] = {{std::string(60, 'S'), 49}, {"", 0}, {"QT000001", 8}, {std::string(49, 'A'), 49}};
    for (const auto& c : cases) {
        // The old content is non-zero, so the zero found at c.kept must have been written by the
        // call: index 49 for 60 characters, index 0 for an empty serial.
        UsbBridge().UsbSerialBuffer.fill('#');
        SetFTSerialBuffer(c.serial);
        const auto& buffer = UsbBridge().UsbSerialBuffer;
        EXPECT_EQ(std::string(buffer.data()), c.serial.substr(0, c.kept));
        EXPECT_EQ(buffer[c.kept], '\0');
    }
}

TEST_F(UsbBridgeTest, ByIndexTextsEndAtTheirZeroOrAtTheBufferEnd) {
    backend.Text = std::string(70, 'D');
    ASSERT_EQ(GetFTDeviceDescription(0), BRIDGE_OK);
    // Of the 70 characters offered, the description buffer takes 64 and the serial number buffer
    // below takes 16; both queries store their text in UsbDeviceString.
    EXPECT_EQ(UsbBridge().UsbDeviceString, std::string(64, 'D'));

    ASSERT_EQ(GetFTDeviceSerialNo(0), BRIDGE_OK);
    EXPECT_EQ(UsbBridge().UsbDeviceString, std::string(16, 'D'));

    backend.Text = "QT000003";
    ASSERT_EQ(GetFTDeviceSerialNo(0), BRIDGE_OK);
    EXPECT_EQ(UsbBridge().UsbDeviceString, "QT000003");

    // A failing query leaves the last good text.
    UsbBridge().UsbReportErrors = false;
    backend.Status = BRIDGE_DEVICE_NOT_FOUND;
    // The fake still writes this into the buffer while failing, so the old text survives only if
    // the status is checked before the buffer is taken over.
    backend.Text = "other";
    EXPECT_EQ(GetFTDeviceDescription(5), BRIDGE_DEVICE_NOT_FOUND);
    EXPECT_EQ(UsbBridge().UsbDeviceString, "QT000003");
}

TEST_F(UsbBridgeTest, EveryWrapperReportsWithItsLabel) {
    std::uint8_t pins = 0;
    const struct {
        std::function<void()> call;
        const char* label;
    } wrappers[] = {
        {[] { GetFTDeviceCount(); }, "GetFTDeviceCount"},
        {[] { GetFTDeviceSerialNo(0); }, "GetFTDeviceSerialNo"},
        {[] { GetFTDeviceDescription(0); }, "GetFTDeviceDescription"},
        {[] { Open_USB_Device_By_Serial_Number("QT000001"); }, "Open_USB_Device_By_Serial_Number"},
        {[] { CloseFTDevice(); }, "FT_Close"},
        {[] { ReadFTDevice(1); }, "FT_Read"},
        {[] { WriteFTDevice(1); }, "FT_Write"},
        {[] { ResetFTDevice(); }, "FT_ResetDevice"},
        {[] { SetFTBaudRate(); }, "FT_SetBaudRate"},
        {[] { PurgeFTTransmit(); }, "FT_Purge TX"},
        {[] { GetFTQueueStatus(); }, "FT_GetQueueStatus"},
        {[] { ResetFTPort(); }, "FT_ResetPort"},
        {[] { ReadFTUserArea(); }, "FT_EE_UARead "},
        {[] { SetFTLatencyTimer(5); }, "FT_SetLatencyTimer "},
        {[&pins] { GetFTBitMode(pins); }, "FT_GetBitMode "},
        {[] { SetFTBitMode(0xB9, 1); }, "FT_SetBitMode "},
        {[] { SetFTUSBParameters(8192, 8192); }, "FT_SetUSBParameters "},
    };
    // Both the failing open and the failing close in the table must leave the device from SetUp
    // open. A close without an open device returns quietly, so the FT_Close row, which follows the
    // open, would wait for a message that never comes.
    backend.Status = BRIDGE_INVALID_HANDLE;
    for (const auto& w : wrappers) {
        // Some labels end in a space, which puts two spaces before the dash.
        host.ExpectMessage(TMessageIcon::Error, std::string(w.label) + " - Invalid handle...");
        w.call();
        EXPECT_TRUE(host.ScriptDone()) << w.label;
    }
}

// The wording is irregular and pinned as it is: 8 and 9 have no dash after the label, and 17 to 19
// share one text with a space before its dots.
TEST_F(UsbBridgeTest, StatusTextsFollowTheStatusNumber) {
    const struct {
        TBridgeStatus status;
        const char* text;
    } cases[] = {
        {2, "FT_Close - Device not found..."},     {3, "FT_Close - Device not opened..."},
        {4, "FT_Close - General IO error..."},     {5, "FT_Close - Insufficient resources..."},
        {6, "FT_Close - Invalid parameter..."},    {7, "FT_Close - Invalid baud rate..."},
        {8, "FT_Close Device not opened for erase..."}, {9, "FT_Close Device not opened for write..."},
        {10, "FT_Close - Failed to write..."},     {11, "FT_Close - EEPROM read failed..."},
        {12, "FT_Close - EEPROM write failed..."}, {13, "FT_Close - EEPROM erase failed..."},
        {14, "FT_Close - EEPROM not present..."},  {15, "FT_Close - EEPROM not programmed..."},
        {16, "FT_Close - Invalid arguments..."},   {17, "FT_Close - Other error ..."},
        {18, "FT_Close - Other error ..."},        {19, "FT_Close - Other error ..."},
    };
    for (const auto& c : cases) {
        backend.Status = c.status;
        host.ExpectMessage(TMessageIcon::Error, c.text);
        // A failed close keeps the device open. If the first pass closed it, the second would
        // answer BRIDGE_DEVICE_NOT_OPENED without a box, whatever the status set here.
        EXPECT_EQ(CloseFTDevice(), c.status);
    }
}

TEST_F(UsbBridgeTest, NoBoxForSuccessOrOnceReportingIsOff) {
    EXPECT_EQ(CloseFTDevice(), BRIDGE_OK);
    Open_USB_Device_By_Serial_Number("QT000001");
    UsbBridge().UsbReportErrors = false;
    backend.Status = BRIDGE_IO_ERROR;
    EXPECT_EQ(CloseFTDevice(), BRIDGE_IO_ERROR);
    EXPECT_EQ(WriteFTDevice(3), 3u);  // the count still comes back
}

// A programmer that was selected but never opened is closed at exit; so is one
// closed before. Neither is an error for the operator.
TEST_F(UsbBridgeTest, ClosingWhatIsNotOpenIsQuiet) {
    EXPECT_EQ(CloseFTDevice(), BRIDGE_OK);
    backend.Status = BRIDGE_INVALID_HANDLE;
    // The wrapper answers by itself here: the backend would have said BRIDGE_INVALID_HANDLE, which
    // is reported to the operator when a device is open.
    EXPECT_EQ(CloseFTDevice(), BRIDGE_DEVICE_NOT_OPENED);
    ResetUsbBridge();
    SetBridgeBackend(&backend);
    SetBridgeHost(&host);
    EXPECT_EQ(CloseFTDevice(), BRIDGE_DEVICE_NOT_OPENED);
    EXPECT_TRUE(host.ScriptDone());
}

TEST_F(UsbBridgeTest, ReadAndWriteStayInsideTheBuffers) {
    EXPECT_EQ(ReadFTDevice(100000), UsbBufferSize);
    EXPECT_EQ(backend.LastReadSize, UsbBufferSize);
    EXPECT_EQ(WriteFTDevice(100000), UsbBufferSize);
}

TEST_F(UsbBridgeTest, ResetReturnsToTheStartOfTheProgram) {
    UsbBridge().UsbReportErrors = false;
    UsbBridge().UsbQueueCount = 9;
    UsbBridge().UsbInBuffer[0] = 1;
    ResetUsbBridge();
    EXPECT_TRUE(UsbBridge().UsbReportErrors);
    EXPECT_EQ(UsbBridge().UsbQueueCount, 0u);
    EXPECT_EQ(UsbBridge().UsbInBuffer[0], 0);
    EXPECT_EQ(UsbBridge().Backend, nullptr);
}

TEST_F(UsbBridgeTest, LibftdiBackendCountsTheAttachedBridges) {
    ResetUsbBridge();
    // A stale value, so a call that returned OK without storing a count would be noticed.
    UsbBridge().UsbDeviceCount = 99;
    EXPECT_EQ(GetFTDeviceCount(), BRIDGE_OK);
    // Depends on the machine: the expected number comes from sysfs, counting vendor 0403 with five
    // product ids, and is 0 where nothing is attached or the directory cannot be read.
    EXPECT_EQ(UsbBridge().UsbDeviceCount, test::AttachedFtdiBridges());
}

}  // namespace
}  // namespace telvari
