#include <vector>

#include "programmers/Hardware.h"

namespace telvari {

void RegisterProgrammerKinds() {
    // One line per driver, in selector order: {Visible, Name, mode mask, factory}.
    const std::vector<THardware> kinds = {
    };
    for (const THardware& kind : kinds) RegisterHardware(kind.Name, kind.Id, kind.Factory, kind.Visible);
}

}  // namespace telvari
