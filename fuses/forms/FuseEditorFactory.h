#pragma once

#include <cstdint>

#include "core/Device.h"

class QWidget;

namespace telvari {

class TFuseEditorForm;
class TFusePrompts;
class TISPProgrammer;

// What a new fuse editor needs from the window.
struct TFuseEditorContext {
    const TDevice& Device;
    // The current programmer kind's mode mask.
    std::uint16_t ModeMask;
    // Receives the UPDI editor's fuse image; may be none.
    TISPProgrammer* Programmer = nullptr;
    // May be none: no warnings are shown.
    TFusePrompts* Prompts = nullptr;
};

// Creates the editor form a device names, owned by the parent: the UPDI kind
// gives a TUpdiFusesForm, every classic kind a TClassicFuseForm or the family
// editor derived from it.
TFuseEditorForm* CreateFuseEditor(TFuseEditorKind kind, const TFuseEditorContext& context, QWidget* parent);

}  // namespace telvari
