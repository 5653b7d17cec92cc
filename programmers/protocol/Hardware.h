#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvari {

class TISPProgrammer;

using THardwareFactory = std::function<std::unique_ptr<TISPProgrammer>()>;

// One programmer kind of the registry.
struct THardware {
    // Listed in the programmer selector.
    bool Visible = false;
    // Stored upper-cased.
    std::string Name;
    // The device mode mask of the kind.
    std::int16_t Id = 0;
    THardwareFactory Factory;
};

// The kinds in registration order, filled once at start-up.
struct THardwareRegistry {
    std::vector<THardware> HardwareList;
    int LastIndex() const { return static_cast<int>(HardwareList.size()) - 1; }
};

THardwareRegistry& HardwareRegistry();
// Empties the registry, for tests.
void ResetHardwareRegistry();

void RegisterHardware(const std::string& name, std::int16_t id, THardwareFactory factory, bool visible);
// Compared without case; the last match wins; -1 when none.
int IndexOfHardware(const std::string& name);
// Raises "Internal error: Invalid Hardware Select" for an index outside the registry.
THardware GetHardware(int index);
THardware GetHardwareByName(const std::string& name);
// The name unchanged when registered, else the name of entry 0; never raises.
std::string ValidHardwareName(const std::string& name);
// A new programmer of the kind, carrying the kind's name.
std::unique_ptr<TISPProgrammer> CreateHardware(int index);
std::uint16_t HardwareId(int index);
std::vector<std::string> VisibleHardwareNames();

// Registers the programmer kinds, in the order the programmer selector lists
// them. Start-up calls it once, before any window exists.
void RegisterProgrammerKinds();

}  // namespace telvari
