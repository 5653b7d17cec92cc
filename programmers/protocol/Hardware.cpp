#include "programmers/protocol/Hardware.h"

#include "core/Exceptions.h"
#include "programmers/protocol/ISPProgrammer.h"

namespace telvari {

namespace {

THardwareRegistry registry;

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

THardwareRegistry& HardwareRegistry() { return registry; }

void ResetHardwareRegistry() { registry = THardwareRegistry{}; }

void RegisterHardware(const std::string& name, std::int16_t id, THardwareFactory factory, bool visible) {
    registry.HardwareList.push_back({visible, UpperCase(name), id, std::move(factory)});
}

int IndexOfHardware(const std::string& name) {
    const std::string wanted = UpperCase(name);
    int found = -1;
    for (int i = 0; i <= registry.LastIndex(); ++i)
        if (UpperCase(registry.HardwareList[static_cast<std::size_t>(i)].Name) == wanted) found = i;
    return found;
}

THardware GetHardware(int index) {
    if (index < 0 || index > registry.LastIndex()) throw EISPException("Internal error: Invalid Hardware Select", "", "");
    return registry.HardwareList[static_cast<std::size_t>(index)];
}

THardware GetHardwareByName(const std::string& name) { return GetHardware(IndexOfHardware(UpperCase(name))); }

std::string ValidHardwareName(const std::string& name) {
    if (IndexOfHardware(name) >= 0) return name;
    try {
        return GetHardware(0).Name;
    } catch (const EISPException&) {
        // An empty registry has no fallback name; the caller then creates nothing.
        return {};
    }
}

std::unique_ptr<TISPProgrammer> CreateHardware(int index) {
    const THardware entry = GetHardware(index);
    std::unique_ptr<TISPProgrammer> programmer = entry.Factory();
    programmer->SetHardwareName(entry.Name);
    return programmer;
}

std::uint16_t HardwareId(int index) { return static_cast<std::uint16_t>(GetHardware(index).Id); }

std::vector<std::string> VisibleHardwareNames() {
    std::vector<std::string> names;
    for (const THardware& entry : registry.HardwareList)
        if (entry.Visible) names.push_back(entry.Name);
    return names;
}

}  // namespace telvari
