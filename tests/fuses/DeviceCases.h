#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Device.h"
#include "fuses/ClassicFuseRules.h"
#include "fuses/forms/FuseEditorForm.h"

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

// A fuse editor the window may host: a device under one programmer kind.
struct TEditorCase {
    const TDevice* Device;
    std::uint16_t ModeMask;
};
// Every device with every programmer kind it lists.
std::vector<TEditorCase> EditorCases();
// The editor the window makes for the case, filled with the device's defaults as
// a newly selected device is.
std::unique_ptr<TFuseEditorForm> NewDefaultEditor(const TEditorCase& editor);

}  // namespace telvari::test
