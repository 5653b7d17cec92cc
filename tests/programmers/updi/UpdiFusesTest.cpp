#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "programmers/updi/UpdiRig.h"

namespace telvari::test {
namespace {

using Fault = sim::TFirmwareFault;
using UpdiFusesTest = UpdiRig;

TUpdiFuseValues Fuses(std::uint8_t sysCfg0, std::uint8_t lock) {
    TUpdiFuseValues fuses;
    for (std::size_t i = 0; i < UpdiFuseCount; ++i) fuses[i] = static_cast<std::uint8_t>(0x10 + i);
    fuses[5] = sysCfg0;
    fuses[UpdiLockFuse] = lock;
    return fuses;
}

TEST_F(UpdiFusesTest, FusesGoToTheFuseBlockOfTheFamilyAndALockLeavesProgrammingMode) {
    const struct {
        const char* device;
        std::uint8_t sysCfg0, lock;
        Bytes header;
        bool lockKey;
        bool stays;
    } cases[] = {
        {"ATtiny1614", 0xF6, 0xC5, {')', 0x80, 0x12, 0x00, 10}, false, true},
        {"ATtiny1614", 0xF6, 0x5C, {')', 0x80, 0x12, 0x00, 10}, false, true},
        {"ATtiny1614", 0xF6, 0x00, {')', 0x80, 0x12, 0x00, 11}, false, false},
        {"ATmega4809", 0xE6, 0xC5, {')', 0x80, 0x12, 0x00, 10}, false, false},
        {"AVR128DA28", 0xD8, 0xC5, {')', 0x50, 0x10, 0x00, 9}, false, true},
        {"AVR128DA28", 0xD8, 0x3A, {')', 0x50, 0x10, 0x00, 9}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.lock));
        StartOver();
        Connect(c.device);
        updi->UpdiFuses = Fuses(c.sysCfg0, c.lock);
        updi->ProgramUpdiFuses();
        const std::vector<Bytes> writes = Commands(')');
        ASSERT_EQ(writes.size(), c.lockKey ? 2u : 1u);
        const std::size_t count = c.header[4];
        EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 5), c.header);
        EXPECT_EQ(Bytes(writes[0].begin() + 5, writes[0].end()),
                  Bytes(updi->UpdiFuses.Fuse.begin(), updi->UpdiFuses.Fuse.begin() + count));
        if (c.lockKey) {
            EXPECT_EQ(writes[1], (Bytes{')', 0x40, 0x10, 0x00, 4, 0xA3, 0x3A, 0x3A, 0xA3}));
        }
        EXPECT_EQ(Bytes(Target().Fuses().begin(), Target().Fuses().begin() + count),
                  Bytes(updi->UpdiFuses.Fuse.begin(), updi->UpdiFuses.Fuse.begin() + count));
        EXPECT_EQ(Target().Locked(), c.lock != 0xC5 && c.lock != 0x5C);
        EXPECT_EQ(updi->InProgMode, c.stays);
        EXPECT_EQ(Firmware().InProgMode(), c.stays);
    }
}

// The fuses written are read back while the device can still be read: before the
// lock key that follows them, but not where the lock byte went out with them. A
// fuse the part did not keep fails the write before any lock; FUSE3 and FUSE9
// name no fuse, so what they read back proves nothing.
TEST_F(UpdiFusesTest, FusesAreReadBackWhileTheDeviceCanStillBeRead) {
    using TReadBack = TUpdiFuseReadBack;
    const struct {
        const char* device;
        std::uint8_t lock;
        std::uint32_t lost;  // 0: every byte kept
        bool fails;
        TReadBack readBack;
        bool lockedAfter;
    } cases[] = {
        {"ATtiny1614", 0xC5, 0, false, TReadBack::AllWritten, false},
        {"ATtiny1614", 0xC5, 0x1285, true, TReadBack::AllWritten, false},
        {"ATtiny1614", 0xC5, 0x1283, false, TReadBack::AllWritten, false},
        {"ATtiny1614", 0xC5, 0x1289, false, TReadBack::AllWritten, false},
        {"ATtiny1614", 0x00, 0x1285, false, TReadBack::Nothing, true},
        {"AVR128DA28", 0xC5, 0, false, TReadBack::AllWritten, false},
        {"AVR128DA28", 0x3A, 0, false, TReadBack::FusesOnly, true},
        {"AVR128DA28", 0x3A, 0x1055, true, TReadBack::FusesOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " lock " + std::to_string(c.lock) + " lost " + std::to_string(c.lost));
        StartOver();
        Connect(c.device);
        if (c.lost != 0) Target().LoseWrites(c.lost);
        // Every byte the chip holds differs from the one written, so that a write
        // it does not keep shows.
        for (std::size_t i = 0; i < Target().Fuses().size() && i < UpdiLockFuse; ++i) Target().Fuses()[i] = 0xEE;
        updi->UpdiFuses = Fuses(0xF6, c.lock);
        const TRaised raised = Raised([&] { updi->ProgramUpdiFuses(); });
        EXPECT_EQ(raised.Message, c.fails ? "Fuses: Verification Failed" : "");
        EXPECT_EQ(updi->UpdiFusesReadBack, c.readBack);
        // An AVR Dx left open has its key read back as well.
        const std::size_t reads = c.readBack == TReadBack::Nothing                          ? 0
                                  : c.readBack == TReadBack::AllWritten && c.lock == 0xC5 &&
                                            std::string(c.device) == "AVR128DA28"
                                      ? 2
                                      : 1;
        EXPECT_EQ(Commands('(').size(), reads);
        EXPECT_EQ(Target().Locked(), c.lockedAfter);
    }
}

// A fuse is compared in the bits the device implements: a megaAVR 0 reads its
// reserved SYSCFG0 bit 2 as 1 whatever was written. A lock byte or key meant to
// leave the device open is read back with the fuses: a device that holds another
// locks at its next reset.
TEST_F(UpdiFusesTest, TheReadBackComparesImplementedBitsAndAnOpenLock) {
    const struct {
        const char* device;
        std::uint8_t sysCfg0, lock;
        // What the chip holds before the write, which it then does not take.
        std::uint8_t heldSysCfg0;
        // The lock byte, or the key; empty: as the device left the factory.
        Bytes heldLock;
        bool fails;
    } cases[] = {
        {"ATmega4809", 0xC9, 0xC5, 0, {}, false},
        {"ATmega4809", 0xC0, 0xC5, 0, {}, false},
        // RSTPINCFG as it was.
        {"ATmega4809", 0xC9, 0xC5, 0xC5, {}, true},
        {"ATtiny1614", 0xF6, 0xC5, 0, {0x00}, true},
        {"ATtiny1614", 0xF6, 0x5C, 0, {}, false},
        {"AVR128DA28", 0xC0, 0xC5, 0, {0x00, 0xC5, 0xC5, 0x5C}, true},
        {"AVR128DA28", 0xC0, 0xC5, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.sysCfg0) + " " + std::to_string(c.heldLock.size()));
        StartOver();
        Connect(c.device);
        if (c.heldSysCfg0 != 0) {
            Target().Fuses()[5] = c.heldSysCfg0;
            Target().LoseWrites(UpdiFuseBlock + 5);
        }
        std::vector<std::uint8_t>& lock = Target().LockKey().empty() ? Target().Fuses() : Target().LockKey();
        std::copy(c.heldLock.begin(), c.heldLock.end(), lock.end() - static_cast<std::ptrdiff_t>(c.heldLock.size()));
        updi->UpdiFuses = Fuses(c.sysCfg0, c.lock);
        const TRaised raised = Raised([&] { updi->ProgramUpdiFuses(); });
        EXPECT_EQ(raised.Message, c.fails ? "Fuses: Verification Failed" : "");
    }
}

// The fuses are read back once the write has had its pause; the read-back
// itself needs none.
TEST_F(UpdiFusesTest, TheReadBackAddsNoPauseOfItsOwn) {
    Connect("ATtiny1614");
    updi->UpdiFuses = Fuses(0xF6, 0xC5);
    const std::int64_t before = clock.Peek();
    updi->ProgramUpdiFuses();
    EXPECT_LT(clock.Peek() - before, UpdiFuseWaitUs + UpdiFuseWaitUs / 5);
}

TEST_F(UpdiFusesTest, FusesAreWrittenWithoutAConnectDuringAutoProgram) {
    Connect("ATtiny1614");
    updi->InAutoProgram = true;
    updi->UpdiFuses = Fuses(0xF6, 0xC5);
    updi->ProgramUpdiFuses();
    const std::vector<Bytes> writes = TakeWrites();
    // Written and read back, with no entry of its own.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][0], ')');
    EXPECT_EQ(writes[1][0], '(');
}

TEST_F(UpdiFusesTest, ReadingTakesTheFuseBlockAndOnAvrDxTheLockKey) {
    const struct {
        const char* device;
        bool locked;
        std::size_t count;
        std::uint8_t lockRead;
    } cases[] = {
        {"ATtiny1614", false, 11, 0xC5},
        {"ATmega4809", false, 11, 0xC5},
        {"AVR128DA28", false, 9, 0xC5},
        {"AVR16EB14", true, 9, 0x3A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        StartOver();
        Connect(c.device);
        for (std::size_t i = 0; i < c.count; ++i) Target().Fuses()[i] = static_cast<std::uint8_t>(0x40 + i);
        if (c.locked) Target().Lock();
        TUpdiFuseValues fuses;
        fuses[9] = 0x77;
        updi->ReadUpdiFuses(fuses);
        for (std::size_t i = 0; i < c.count && i < UpdiLockFuse; ++i) EXPECT_EQ(fuses[i], 0x40 + i) << i;
        EXPECT_EQ(fuses[UpdiLockFuse], c.count == 11 ? 0x4A : c.lockRead);
        // The AVR Dx parts have no FUSE9; the record keeps its value.
        if (c.count == 9) {
            EXPECT_EQ(fuses[9], 0x77);
        }
        const std::vector<Bytes> reads = Commands('(');
        ASSERT_EQ(reads.size(), c.count == 9 ? 2u : 1u);
        EXPECT_EQ(reads[0][4], c.count);
        if (c.count == 9) {
            EXPECT_EQ(reads[1], (Bytes{'(', 0x40, 0x10, 0x00, 4}));
        }
    }
}

// The window's fuse read connects first; a read that finds the target out of
// programming mode, after Run or after the programmer was opened again,
// connects on its own.
TEST_F(UpdiFusesTest, ReadingOutOfProgrammingModeConnectsFirst) {
    for (const TOutOfProgMode& route : OutOfProgModeRoutes) {
        SCOPED_TRACE(route.Name);
        StartOver();
        Connect("ATtiny1614");
        Target().Fuses()[5] = 0xE4;
        TakeOutOfProgMode(*updi, route);
        ASSERT_FALSE(Firmware().InProgMode());

        TUpdiFuseValues fuses;
        const TRaised raised = Raised([&] { updi->ReadUpdiFuses(fuses); });
        EXPECT_EQ(raised.Kind, TRaised::None) << raised.Message;
        EXPECT_EQ(fuses[5], 0xE4);
        EXPECT_TRUE(updi->InProgMode);
    }
}

TEST_F(UpdiFusesTest, ASilentFuseReadTimesOutAfterTheReplyWait) {
    const struct {
        std::uint16_t replyTimeout;
        Fault fault;
        std::int64_t waitedUs;
    } cases[] = {
        {0, {Fault::Kind::Silence}, 8000000},
        {16, {Fault::Kind::ShortRead, 1}, 2000000},
        // An error code in place of the data never makes up the count either.
        {8, {Fault::Kind::ErrorCode, 'C'}, 1000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replyTimeout);
        StartOver();
        Connect("ATtiny1614");
        ProgrammerGlobals().ReplyTimeout = c.replyTimeout;
        Firmware().SetFault('(', c.fault);
        TUpdiFuseValues fuses;
        const std::int64_t before = clock.Peek();
        const TRaised raised = Raised([&] { updi->ReadUpdiFuses(fuses); });
        EXPECT_EQ(raised.Kind, TRaised::Isp);
        EXPECT_EQ(raised.Message, "UPDI timed out : use Reset button to Reset UPDI");
        EXPECT_EQ(raised.Hint, "Check Leads and Connections, and UPDI Speed in Setup");
        EXPECT_EQ(raised.Detail, "MORVEX UPDI");
        EXPECT_GE(clock.Peek() - before, c.waitedUs);
        EXPECT_LT(clock.Peek() - before, c.waitedUs + 100000);
        // The link is in step again for the next command.
        updi->ReadUpdiFuses(fuses);
        EXPECT_EQ(fuses[5], Target().Fuses()[5]);
    }
}

TEST_F(UpdiFusesTest, SettingsKeepTheClockAndTheElevenFuses) {
    TISPSettings store(std::filesystem::temp_directory_path() / "telvari-updi-unused");
    updi->SetSettings(&store);
    updi->SetHardwareName("MORVEX UPDI");
    updi->SetDevice(DeviceNamed("ATtiny1614"));
    updi->LoadSettings();
    EXPECT_EQ(updi->UpdiClock, 1);
    // Without keys the device's factory bytes (datasheet: OSCCFG 0x02, SYSCFG0
    // 0xF6 with the UPDI pin as UPDI, SYSCFG1 0x07), not zeros.
    TUpdiFuseValues defaults;
    defaults[2] = 0x02;
    defaults[5] = 0xF6;
    defaults[6] = 0x07;
    defaults[9] = 0xFF;
    defaults[UpdiLockFuse] = 0xC5;
    EXPECT_EQ(updi->UpdiFuses, defaults);

    updi->UpdiClock = 3;
    updi->UpdiFuses = Fuses(0xF6, 0x00);
    updi->Pulse12V = true;
    updi->SaveSettings();
    EXPECT_EQ(store.GetString("MORVEX UPDI", "UPDICLOCK", ""), "3");
    EXPECT_EQ(store.GetString("MORVEX UPDI", "FUSE5", ""), "246");
    EXPECT_EQ(store.GetString("MORVEX UPDI", "FUSE10", ""), "0");
    EXPECT_EQ(store.GetString("MORVEX UPDI", "LOWFUSE", "none"), "none");

    updi->UpdiClock = 0;
    updi->UpdiFuses = defaults;
    updi->Pulse12V = false;
    updi->LoadSettings();
    EXPECT_EQ(updi->UpdiClock, 3);
    EXPECT_EQ(updi->UpdiFuses, Fuses(0xF6, 0x00));
    EXPECT_TRUE(updi->Pulse12V);
    EXPECT_EQ(host.Label12V, "12V On");
}

TEST_F(UpdiFusesTest, SetupDialogCancelRaisesTheSilentAbort) {
    Connect("ATtiny1614");
    host.ExpectUpdiSetup([](TUpdiSetupValues&) { return false; });
    EXPECT_THROW(updi->SetupDialog(), EAbort);
}

// What the dialog hands back and what the driver does with it.
TEST_F(UpdiFusesTest, SetupDialogAppliesTheChoices) {
    const struct {
        const char* name;
        bool boxEnabled, boxVisible, pulse;
        std::string latency;
        bool clockChanged;
        bool reentered, reopened;
        bool needAfter;
    } cases[] = {
        {"12 V wish on", true, true, true, "5", false, true, false, true},
        {"12 V box disabled", false, true, true, "5", false, false, false, false},
        {"12 V box hidden", true, false, false, "5", false, false, false, false},
        {"clock changed", true, true, false, "5", true, false, true, true},
        {"latency no number", true, true, false, "fast", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartOver();
        Connect("ATtiny1614");
        Firmware().SetHas12VGenerator(true);
        updi->Has12VGenerator = true;
        // The store keeps what the case before saved.
        updi->UpdiClock = 1;
        host.ExpectUpdiSetup([&c](TUpdiSetupValues& values) {
            EXPECT_EQ(values.HardwareName, "MORVEX UPDI");
            EXPECT_TRUE(values.Has12VGenerator);
            EXPECT_EQ(values.ClockIndex, 1);
            EXPECT_EQ(values.UsbLatencyText, "5");
            values.ClockIndex = 2;
            values.PowerIndex = 1;
            values.Pulse12V = c.pulse;
            values.Box12VEnabled = c.boxEnabled;
            values.Box12VVisible = c.boxVisible;
            values.UsbLatencyText = c.latency;
            values.ClockChanged = c.clockChanged;
            return true;
        });
        if (c.latency != "5") host.ExpectMessage(TMessageIcon::Error, "USB latency must be a number. Value not changed");
        updi->SetupDialog();
        EXPECT_EQ(updi->UpdiClock, 2);
        EXPECT_EQ(ProgrammerGlobals().PowerSetting, 1);
        EXPECT_EQ(updi->Pulse12V, c.pulse && c.boxEnabled);
        EXPECT_EQ(updi->Need12V, c.needAfter);
        EXPECT_EQ(ProgrammerGlobals().UsbLatency, 5);
        EXPECT_EQ(settings.GetString("MORVEX UPDI", "UPDICLOCK", ""), "2");
        const std::vector<Bytes> sent = TakeWrites();
        const auto count = [&sent](Bytes command) { return std::count(sent.begin(), sent.end(), command); };
        EXPECT_EQ(count(Bytes{'e'}), c.reentered ? 1 : 0);
        EXPECT_EQ(count(Bytes{'S'}), c.reopened ? 1 : 0);
    }
}

}  // namespace
}  // namespace telvari::test
