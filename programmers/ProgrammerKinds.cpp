#include <vector>

#include "core/Device.h"
#include "programmers/Hardware.h"
#include "programmers/SmartJTAG.h"
#include "programmers/SmartUSB.h"

namespace telvari {

void RegisterProgrammerKinds() {
    // One line per driver, in selector order: {Visible, Name, mode mask, factory}.
    const std::vector<THardware> kinds = {
        {true, "MORVEX ISP", ModeIsp, CreateDIDUVIProgrammer},
        {true, "MORVEX JTAG", ModeJtag, CreateUSBJTAGProgrammer},
    };
    for (const THardware& kind : kinds) RegisterHardware(kind.Name, kind.Id, kind.Factory, kind.Visible);
}

}  // namespace telvari
