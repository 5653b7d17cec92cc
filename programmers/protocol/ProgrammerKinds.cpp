#include <vector>

#include "core/Device.h"
#include "programmers/isp/SmartUSB.h"
#include "programmers/jtag/SmartJTAG.h"
#include "programmers/protocol/Hardware.h"
#include "programmers/tpi/SmartTPI.h"
#include "programmers/updater/ISPUpdate.h"
#include "programmers/updi/SmartUPDI.h"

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
