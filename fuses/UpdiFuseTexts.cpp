#include "fuses/UpdiFuseTexts.h"

namespace telvari {

const std::vector<std::string>& WatchdogPeriodItems() {
    static const std::vector<std::string> items = {
        "0000 : OFF            -", "0001 : 8CLK         8ms", "0010 : 16CLK       16ms", "0011 : 32CLK       32ms",
        "0100 : 64CLK       64ms", "0101 : 128CLK     128ms", "0110 : 256CLK     256ms", "0111 : 512CLK     512ms",
        "1000 : 1KCLK     1024ms", "1001 : 2KCLK     2048ms", "1010 : 4KCLK     4096ms", "1011 : 8KCLK     8192ms",
    };
    return items;
}

const std::vector<std::string>& BodActiveItems() {
    static const std::vector<std::string> items = {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled",
                                                   "11: BOD from Wake-up"};
    return items;
}

const std::vector<std::string>& BodSleepItems() {
    static const std::vector<std::string> items = {"00: BOD Disabled", "01: BOD Enabled", "10: BOD Sampled"};
    return items;
}

const std::vector<std::string>& Fuse04Items() {
    static const std::vector<std::string> items = {"CMPDEN Disable", "CMPCEN Disable", "CMPBEN Disable",
                                                   "CMPAEN Disable", "CMPD is 0",      "CMPC is 0",
                                                   "CMPB is 0",      "CMPA is 0"};
    return items;
}

const std::vector<std::string>& CrcSourceItems() {
    static const std::vector<std::string> items = {"00: CRC full Flash", "01: CRC Boot section", "10: CRC Boot and App",
                                                   "11: No CRC"};
    return items;
}

const std::vector<std::string>& TimeoutDisableItems() {
    static const std::vector<std::string> items = {"0  NVM write block is enabled", "1  NVM write block is disabled"};
    return items;
}

const std::vector<std::string>& UpdiPinItems() {
    static const std::vector<std::string> items = {"0: UPDI Pin is GPIO", "1: UPDI Pin is UPDI"};
    return items;
}

const std::vector<std::string>& StartUpTimeItems() {
    static const std::vector<std::string> items = {"000: 0ms", "001: 1ms",  "010: 2ms",  "011: 4ms",
                                                   "100: 8ms", "101: 16ms", "110: 32ms", "111: 64ms"};
    return items;
}

const std::vector<std::string>& SupplyConfigItems() {
    static const std::vector<std::string> items = {"DUAL Supply", "Single Supply"};
    return items;
}

std::vector<std::string> BodLevelItems(bool dxLayout, bool threeLevels) {
    if (dxLayout) return {"000 : 1.90V", "001 : 2.45V", "010 : 2.70V", "011 : 2.85V"};
    if (threeLevels) return {"000 : 1.8V", "010 : 2.60V", "111 : 4.30V"};
    return {"000 : 1.8V",  "001 : 2.15V", "010 : 2.60V", "011 : 2.95V",
            "100 : 3.30V", "101 : 3.70V", "110 : 4.00V", "111 : 4.30V"};
}

std::vector<std::string> ResetPinItems(bool oneBit, bool dxLayout, bool alternateUpdi) {
    if (oneBit) return {"GPIO", "RESET"};
    std::vector<std::string> items = {"GPIO", dxLayout ? "Reserved" : "UPDI", "RESET"};
    if (alternateUpdi) items.emplace_back("UPDI w/alternate RESET pin");
    return items;
}

}  // namespace telvari
