#pragma once

#include <string>
#include <vector>

#include "core/Device.h"
#include "fuses/ClassicFuseRules.h"

namespace telvari::test {

// One classic byte that some device describes for a programmer kind.
struct TClassicByteCase {
    std::string Name;  // device, record mask and byte, for failure messages
    TClassicByte Byte;
    const TFuseOptions* Fuse;
};

// Every classic fuse and lock byte of the device table whose record offers it.
std::vector<TClassicByteCase> ClassicByteCases();
// Every device a UPDI programmer lists.
std::vector<const TDevice*> UpdiDevices();
const TDevice& DeviceNamed(const std::string& name);

}  // namespace telvari::test
