#include <algorithm>
#include <functional>

#include "programmers/tpi/TpiRig.h"

namespace telvari::test {
namespace {

TEST_F(TpiRig, ClockIndexIsKeptBesideTheUsbSettings) {
    tpi->LoadSettings();
    EXPECT_EQ(tpi->UpdiClock, 1);

    tpi->UpdiClock = 3;
    tpi->Pulse12V = true;
    tpi->Need12V = true;
    tpi->LastLowFuse = 0xFE;
    tpi->SaveSettings();
    EXPECT_EQ(settings.GetInt("MORVEX TPI", "UPDICLOCK", -1), 3);
    EXPECT_TRUE(settings.GetBool("MORVEX TPI", "PULSE12V", false));
    EXPECT_EQ(settings.GetInt("MORVEX TPI", "LOWFUSE", -1), 0xFE);

    tpi->UpdiClock = 0;
    tpi->Pulse12V = false;
    tpi->LoadSettings();
    EXPECT_EQ(tpi->UpdiClock, 3);
    EXPECT_TRUE(tpi->Pulse12V);
    EXPECT_EQ(host.Label12V, "12V On");
}

TEST_F(TpiRig, SetupDialogIsFilledFromTheDriver) {
    Open("ATtiny10");
    tpi->UpdiClock = 2;
    tpi->Has12VGenerator = true;
    tpi->Pulse12V = true;
    ProgrammerGlobals().PowerSetting = 2;
    ProgrammerGlobals().UsbLatency = 7;
    TUpdiSetupValues shown;
    host.ExpectUpdiSetup([&](TUpdiSetupValues& values) {
        shown = values;
        return false;
    });
    EXPECT_THROW(tpi->SetupDialog(), EAbort);
    EXPECT_EQ(shown.HardwareName, "MORVEX TPI");
    EXPECT_EQ(shown.ClockIndex, 2);
    EXPECT_EQ(shown.PowerIndex, 2);
    EXPECT_EQ(shown.UsbLatencyText, "7");
    EXPECT_TRUE(shown.Pulse12V);
    EXPECT_TRUE(shown.Has12VGenerator);
    // Cancel changes nothing.
    EXPECT_EQ(tpi->UpdiClock, 2);
    EXPECT_EQ(settings.GetInt("MORVEX TPI", "UPDICLOCK", -1), -1);
    EXPECT_TRUE(TakeWrites().empty());
}

struct TSetupCase {
    const char* Name;
    std::function<void(TUpdiSetupValues&)> Operator;
    bool Reopens;
    bool ReEnters;
    bool Pulse12V;
    bool Need12V;
    int Latency;
    bool LatencyRefused = false;
};

TEST_F(TpiRig, SetupDialogTakesTheValuesBack) {
    const TSetupCase cases[] = {
        {"untouched", [](TUpdiSetupValues&) {}, false, false, false, false, 5},
        {"clock changed",
         [](TUpdiSetupValues& v) {
             v.ClockIndex = 0;
             v.ClockChanged = true;
         },
         true, false, false, false, 5},
        {"latency changed",
         [](TUpdiSetupValues& v) {
             v.UsbLatencyText = "9";
             v.LatencyChanged = true;
         },
         true, false, false, false, 9},
        {"latency not a number",
         [](TUpdiSetupValues& v) {
             v.UsbLatencyText = "9x";
             v.LatencyChanged = true;
         },
         true, false, false, false, 5, true},
        {"12 V pulse switched on",
         [](TUpdiSetupValues& v) {
             v.Pulse12V = true;
             v.Box12VEnabled = true;
             v.Box12VVisible = true;
         },
         false, true, true, true, 5},
        {"12 V box checked but disabled",
         [](TUpdiSetupValues& v) {
             v.Pulse12V = true;
             v.Box12VVisible = true;
         },
         false, false, false, false, 5},
    };
    for (const TSetupCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshBus();
        Open("ATtiny10");
        tpi->Pulse12V = false;
        tpi->Need12V = false;
        ProgrammerGlobals().UsbLatency = 5;
        host.ExpectUpdiSetup([&](TUpdiSetupValues& values) {
            c.Operator(values);
            return true;
        });
        if (c.LatencyRefused)
            host.ExpectMessage(TMessageIcon::Error, "USB latency must be a number. Value not changed");
        tpi->SetupDialog();

        const std::vector<Bytes> writes = TakeWrites();
        const bool reopened = std::find(writes.begin(), writes.end(), Bytes{'S'}) != writes.end();
        const bool reentered = std::find(writes.begin(), writes.end(), Bytes{'<'}) != writes.end();
        EXPECT_EQ(reopened, c.Reopens);
        EXPECT_EQ(reentered, c.ReEnters);
        EXPECT_EQ(tpi->Pulse12V, c.Pulse12V);
        EXPECT_EQ(tpi->Need12V, c.Need12V);
        EXPECT_EQ(ProgrammerGlobals().UsbLatency, c.Latency);
        EXPECT_EQ(settings.GetBool("MORVEX TPI", "PULSE12V", true), c.Pulse12V);
        EXPECT_TRUE(host.ScriptDone());
        tpi->CloseProgrammer();
    }
}

}  // namespace
}  // namespace telvari::test
