#include "core/Settings.h"
#include "programmers/parallel/LptAccess.h"
#include "programmers/parallel/ParallelLink.h"
#include "programmers/protocol/ProgrammerGlobals.h"

namespace telvari {

namespace {

// The global group, kept in the per-user settings file.
constexpr std::uint8_t GlobalGroup = 1;
constexpr int EcrValues = 256;

}  // namespace

void TParallelLink::LoadSettings() {
    ReadPollLimit = 500000;
    // Without a store the link keeps the values it has.
    if (!Settings) return;
    const TISPSettings& store = *Settings;
    const std::string& section = HardwareName;
    TProgrammerGlobals& globals = ProgrammerGlobals();
    PortIndex = static_cast<std::uint16_t>(store.GetInt(section, "BASEPORT", 0));
    globals.SckSlowdown = static_cast<std::uint8_t>(store.GetInt(section, "SCKSLOWDOWN", 3));
    FlashTimeOverride = static_cast<std::uint8_t>(store.GetInt(section, "FLASHTIME", 0));
    EepromTimeOverride = static_cast<std::uint8_t>(store.GetInt(section, "EEPROMTIME", 0));
    globals.PartialWrite = store.GetBool(section, "PARTIALWRITE", true);
    globals.ResetDelay = static_cast<std::uint16_t>(store.GetInt(section, "RESETDELAY", 50));
}

void TParallelLink::SaveSettings() {
    if (!Settings) return;
    TISPSettings& store = *Settings;
    const std::string& section = HardwareName;
    const TProgrammerGlobals& globals = ProgrammerGlobals();
    store.SetValue(section, "BASEPORT", int{PortIndex}, GlobalGroup);
    store.SetValue(section, "SCKSLOWDOWN", int{globals.SckSlowdown}, GlobalGroup);
    store.SetValue(section, "FLASHTIME", int{FlashTimeOverride}, GlobalGroup);
    store.SetValue(section, "EEPROMTIME", int{EepromTimeOverride}, GlobalGroup);
    store.SetValue(section, "RESETDELAY", int{globals.ResetDelay}, GlobalGroup);
    store.SetValue(section, "PARTIALWRITE", globals.PartialWrite, GlobalGroup);
}

void TParallelLink::SaveLptMode() {
    TParallelPort& port = LptAccess();
    SavedEcr = port.ReadEcr();
    port.WriteEcr(EcrValue);
}

void TParallelLink::RestoreLptMode() { LptAccess().WriteEcr(SavedEcr); }

void TParallelLink::ScanLptMode() {
    DoProgress(0, EcrValues - 1);
    for (int v = 0; v < EcrValues; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        LptAccess().WriteEcr(value);
        bool connected = false;
        try {
            ConnectTarget();
            connected = true;
        } catch (const std::exception&) {
            // A value the port does not work with; the next one is tried.
        }
        DoProgress(v, EcrValues - 1);
        if (!connected) continue;
        EcrValue = value;
        if (Settings) Settings->SetValue("ENVIRONMENT", "ECRregister", int{value}, GlobalGroup);
        return;
    }
}

}  // namespace telvari
