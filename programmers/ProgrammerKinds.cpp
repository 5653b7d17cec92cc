#include <vector>

#include "core/Device.h"
#include "programmers/Hardware.h"
#include "programmers/ISPUpdate.h"
#include "programmers/SmartJTAG.h"
#include "programmers/SmartTPI.h"
#include "programmers/SmartUPDI.h"
#include "programmers/SmartUSB.h"

namespace telvari {

void RegisterProgrammerKinds() {
    // One line per driver, in selector order: {Visible, Name, mode mask, factory}.
    const std::vector<THardware> kinds = {
        {true, "MORVEX ISP", ModeIsp, CreateDIDUVIProgrammer},
        {true, "MORVEX UPDI", ModeUpdi, CreateUPDIProgrammer},
        {true, "MORVEX TPI", ModeTpi, CreateTPIProgrammer},
        {true, "MORVEX JTAG", ModeJtag, CreateUSBJTAGProgrammer},
        {false, "UPDATER", ModeUpdater, CreateUpdater},
    };
    for (const THardware& kind : kinds) RegisterHardware(kind.Name, kind.Id, kind.Factory, kind.Visible);
}

}  // namespace telvari
