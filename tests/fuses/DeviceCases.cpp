#include "DeviceCases.h"

#include <gtest/gtest.h>

#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/FuseEditorFactory.h"
#include "fuses/forms/UpdiFusesForm.h"

namespace telvari::test {

namespace {

struct TFeatureBytes {
    TClassicByte Byte;
    unsigned Feature;
    const TFuseOptions* Fuse;
    const char* Label;
};

}  // namespace

std::vector<TClassicByteCase> ClassicByteCases() {
    std::vector<TClassicByteCase> cases;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        for (const TDeviceOptions& record : device.Options) {
            if (record.ModeMask == 0 || (record.ModeMask & ModeUpdi) != 0) continue;
            const std::string prefix = device.Name + "/" + std::to_string(record.ModeMask);
            const TFeatureBytes bytes[] = {
                {TClassicByte::Low, FeatureLowFuse, record.LowFuse ? &*record.LowFuse : nullptr, "low"},
                {TClassicByte::Ext, FeatureExtFuse, record.ExtFuse ? &*record.ExtFuse : nullptr, "ext"},
                {TClassicByte::High, FeatureHighFuse, record.HighFuse ? &*record.HighFuse : nullptr, "high"},
            };
            for (const TFeatureBytes& b : bytes)
                if (b.Fuse != nullptr && record.Features.Contains(b.Feature))
                    cases.push_back({prefix + "/" + b.Label, b.Byte, b.Fuse});
            if (record.LockBits) cases.push_back({prefix + "/lock", TClassicByte::Lock, &*record.LockBits});
        }
    }
    return cases;
}

std::vector<const TDevice*> UpdiDevices() {
    std::vector<const TDevice*> devices;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i)
        if ((list.GetItem(i).ModeMask & ModeUpdi) != 0) devices.push_back(&list.GetItem(i));
    return devices;
}

const TDevice& DeviceNamed(const std::string& name) {
    const TDevice* device = DeviceList().FindByName(name);
    if (device == nullptr) throw std::runtime_error("no device " + name);
    return *device;
}

std::vector<TEditorCase> EditorCases() {
    std::vector<TEditorCase> cases;
    const TDeviceList& list = DeviceList();
    for (std::size_t i = 0; i < list.Count(); ++i)
        for (const std::uint16_t mask : {ModeIsp, ModeJtag, ModeTpi, ModeUpdi})
            if ((list.GetItem(i).ModeMask & mask) != 0) cases.push_back({&list.GetItem(i), mask});
    return cases;
}

std::unique_ptr<TFuseEditorForm> NewDefaultEditor(const TEditorCase& editor) {
    const TDevice& device = *editor.Device;
    const TFuseEditorKind kind = editor.ModeMask == ModeUpdi ? device.UpdiFuseEditor : device.FuseEditor;
    std::unique_ptr<TFuseEditorForm> form(CreateFuseEditor(kind, {device, editor.ModeMask}, nullptr));
    if (auto* classic = qobject_cast<TClassicFuseForm*>(form.get())) classic->DefaultsButton1Click();
    if (auto* updi = qobject_cast<TUpdiFusesForm*>(form.get())) updi->LoadDefaults();
    return form;
}

}  // namespace telvari::test
