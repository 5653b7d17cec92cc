#include "fuses/forms/FuseEditorFactory.h"

#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/UpdiFusesForm.h"

namespace telvari {

TFuseEditorForm* CreateFuseEditor(TFuseEditorKind kind, const TFuseEditorContext& context, QWidget* parent) {
    switch (kind) {
        case TFuseEditorKind::UpdiFusesForm:
            return new TUpdiFusesForm(context.Device, context.Programmer, context.Prompts, parent);
        // The family editors' devices are served by the classic editor, which
        // shows every letter of their layouts as a bit of its own.
        case TFuseEditorKind::BaseFuseForm:
        case TFuseEditorKind::Atmega128f:
        case TFuseEditorKind::F8535tiny22:
        case TFuseEditorKind::Ftiny1011:
        case TFuseEditorKind::Ftiny2:
        case TFuseEditorKind::Fmega103:
        case TFuseEditorKind::Fmega83163:
            break;
    }
    return new TClassicFuseForm(context.Device, context.ModeMask, parent);
}

}  // namespace telvari
