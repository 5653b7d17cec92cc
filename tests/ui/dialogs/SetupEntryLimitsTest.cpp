#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "programmers/protocol/ProgrammerGlobals.h"
#include "ui/commands/CommandsWindowFixture.h"
#include "ui/dialogs/CalibrationDialog.h"
#include "ui/dialogs/IspSetupDialog.h"
#include "ui/dialogs/SerialNum.h"
#include "ui/dialogs/UpdiSetupDialog.h"
#include "ui/dialogs/UsbParametersDialog.h"
#include "ui/hexview/HexEdit.h"
#include "ui/window/ScriptedPrompter.h"

namespace telvari::test {
namespace {

TIspSetupValues IspValues() {
    TIspSetupValues values;
    values.LinkType = LinkUsbIsp;
    values.DeviceFlashDelay = 5;
    values.DeviceEepromDelay = 10;
    values.UsbLatencyText = "5";
    values.PlugAndProgDelay = 250;
    return values;
}

TUpdiSetupValues UpdiValues() {
    TUpdiSetupValues values;
    values.HardwareName = "MORVEX UPDI";
    values.UsbLatencyText = "5";
    return values;
}

// One number entry of a dialog, and the number its dialog hands over from it.
struct TEntry {
    QLineEdit* Field = nullptr;
    std::function<std::uint64_t()> Used;
};

class SetupEntryLimits : public CommandsWindowFixture {
protected:
    // The operator selects the entry's text and types over it.
    static void TypeOver(QLineEdit* field, const char* text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static std::uint64_t Shown(const QLineEdit* field) {
        const auto* number = qobject_cast<const THexEdit*>(field);
        return field->text().toULongLong(nullptr, number && number->NumBase() == ebHex ? 16 : 10);
    }

    TEntry Isp(const std::function<QLineEdit*(Tfbrenlow&)>& field,
               std::function<std::uint64_t(const TIspSetupValues&)> used) {
        auto* dialog = Own(std::make_unique<Tfbrenlow>());
        dialog->Fill(IspValues(), "QT000001");
        return {field(*dialog), [dialog, used] {
                    TIspSetupValues values = IspValues();
                    dialog->Take(values);
                    return used(values);
                }};
    }
    // The USB parameters dialog keeps what it is closed with by OK.
    TEntry UsbParameter(THexEdit* TUSBtestfrm::*field, std::function<std::uint64_t(const TUSBtestfrm&)> stored) {
        auto* dialog = Own(std::make_unique<TUSBtestfrm>());
        return {dialog->*field, [this, dialog, stored] {
                    runner.ExpectDialog([](QDialog&) { return QDialog::Accepted; });
                    EXPECT_TRUE(dialog->Execute(runner));
                    return stored(*dialog);
                }};
    }
    template <typename T>
    T* Own(std::unique_ptr<T> dialog) {
        T* raw = dialog.get();
        dialogs.push_back(std::move(dialog));
        return raw;
    }

    std::vector<std::unique_ptr<QDialog>> dialogs;
    // Runs the dialogs that hand their values over only when closed with OK.
    TScriptedPrompter runner;
};

// Every number entry of the setup dialogs, typed into at its limit and beyond:
// the limit is taken, a key that would go beyond is refused, and the number the
// dialog hands over is always the one the entry shows.
TEST_F(SetupEntryLimits, EveryEntryRefusesWhatItsSettingCannotHold) {
    Select("ATmega328", "MORVEX ISP");
    const auto latency = [](const auto& values) { return std::stoull(values.UsbLatencyText); };
    const struct {
        const char* name;
        std::function<TEntry()> entry;
        const char* limit;
        // Typed whole: its last key is refused.
        std::vector<const char*> beyond;
    } rows[] = {
        {"ISP flash time",
         [this] { return Isp([](auto& d) { return d.FlashTime; }, [](auto& v) { return v.FlashTime; }); }, "255",
         {"256", "2550"}},
        {"ISP EEPROM time",
         [this] { return Isp([](auto& d) { return d.EEPROMTime; }, [](auto& v) { return v.EepromTime; }); }, "255",
         {"256"}},
        {"ISP reset delay",
         [this] { return Isp([](auto& d) { return d.BODResetDelay; }, [](auto& v) { return v.ResetDelay; }); },
         "65535", {"65536", "70000", "999999"}},
        {"ISP latency", [&] { return Isp([](auto& d) { return d.USBLatency; }, latency); }, "255",
         {"256", "300", "0"}},
        {"ISP plug-and-program delay",
         [this] { return Isp([](auto& d) { return d.PandP; }, [](auto& v) { return v.PlugAndProgDelay; }); },
         "10000", {"10001"}},
        {"UPDI and TPI latency",
         [&] {
             auto* dialog = Own(std::make_unique<TUpdiForm>());
             dialog->Fill(UpdiValues(), DeviceList().FindByName("ATtiny1614"), ModeUpdi, "");
             return TEntry{dialog->USBLatency, [dialog, latency] {
                               TUpdiSetupValues values = UpdiValues();
                               dialog->Take(values);
                               return latency(values);
                           }};
         },
         "255", {"256", "300", "0"}},
        {"USB parameters latency",
         [this] { return UsbParameter(&TUSBtestfrm::LatencyTime, [](auto& d) { return d.LatencyValue; }); },
         "4294967295", {"4294967296"}},
        {"USB parameters in size",
         [this] { return UsbParameter(&TUSBtestfrm::InBuffSize, [](auto& d) { return d.InSizeValue; }); }, "65535",
         {"65536", "70000"}},
        {"USB parameters out size",
         [this] { return UsbParameter(&TUSBtestfrm::OutBuffSize, [](auto& d) { return d.OutSizeValue; }); },
         "65535", {"65536"}},
        {"USB parameters time-out",
         [this] { return UsbParameter(&TUSBtestfrm::Timeoutdelay, [](auto& d) { return d.TimeoutValue; }); },
         "4294967295", {"4294967296"}},
        // A custom location lies in the memory: the ATmega328's 32 KB of Flash.
        {"calibration location",
         [this] {
             auto* dialog = Own(std::make_unique<Tcalibrcform>(*DeviceList().FindByName("ATmega328")));
             dialog->Prepare(32768, 1024, 0x100, 3);
             return TEntry{dialog->HexEdit1, [dialog] {
                               int location = 0, mode = 0;
                               dialog->Accept(location, mode);
                               return static_cast<std::uint64_t>(location);
                           }};
         },
         "7FFF", {"8000", "FFFFF"}},
        {"serial number",
         [this] {
             return TEntry{window->SerialNum->heCurrentSerial,
                           [this] { return std::uint64_t{window->SerialNum->Values().CurrentSerial}; }};
         },
         "FFFFFFFF", {"100000000"}},
        {"serial number location",
         [this] {
             return TEntry{window->SerialNum->heSerialLocation,
                           [this] { return std::uint64_t{window->SerialNum->Values().SerialLocation}; }};
         },
         "FFFFFF", {"1000000"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TEntry entry = row.entry();
        TypeOver(entry.Field, row.limit);
        EXPECT_EQ(entry.Field->text(), row.limit);
        EXPECT_EQ(entry.Used(), Shown(entry.Field));
        for (const char* beyond : row.beyond) {
            SCOPED_TRACE(beyond);
            TypeOver(entry.Field, beyond);
            EXPECT_NE(entry.Field->text(), beyond);
            EXPECT_EQ(entry.Used(), Shown(entry.Field));
            // Leaving the entry rewrites nothing it shows.
            const QString shown = entry.Field->text();
            entry.Field->clearFocus();
            EXPECT_EQ(entry.Field->text(), shown);
            EXPECT_EQ(entry.Used(), Shown(entry.Field));
        }
    }
    EXPECT_TRUE(runner.Done());
}

// A latency stored before the entries held their limits shows as the nearest
// one the bridge takes, and that is what the dialog hands back.
TEST_F(SetupEntryLimits, AStoredLatencyBeyondTheBridgesRangeShowsAsWhatIsUsed) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"300", "255"}, {"-5", "1"}, {"0", "1"}, {"16", "16"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TIspSetupValues isp = IspValues();
        isp.UsbLatencyText = c.stored;
        Tfbrenlow ispDialog;
        ispDialog.Fill(isp, "");
        EXPECT_EQ(ispDialog.USBLatency->text(), c.shown);
        ispDialog.Take(isp);
        EXPECT_EQ(isp.UsbLatencyText, c.shown);

        TUpdiSetupValues updi = UpdiValues();
        updi.UsbLatencyText = c.stored;
        TUpdiForm updiDialog;
        updiDialog.Fill(updi, DeviceList().FindByName("ATtiny1614"), ModeUpdi, "");
        EXPECT_EQ(updiDialog.USBLatency->text(), c.shown);
        updiDialog.Take(updi);
        EXPECT_EQ(updi.UsbLatencyText, c.shown);
    }
}

}  // namespace
}  // namespace telvari::test
