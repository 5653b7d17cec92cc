#include "fuses/forms/FuseEditorFactory.h"

#include "fuses/forms/Atmega128fForm.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/F8535tiny22Form.h"
#include "fuses/forms/Fmega103Form.h"
#include "fuses/forms/Fmega83163Form.h"
#include "fuses/forms/Ftiny1011Form.h"
#include "fuses/forms/UpdiFusesForm.h"

namespace telvari {

TFuseEditorForm* CreateFuseEditor(TFuseEditorKind kind, const TFuseEditorContext& context, QWidget* parent) {
    switch (kind) {
        case TFuseEditorKind::UpdiFusesForm:
            return new TUpdiFusesForm(context.Device, context.Programmer, context.Prompts, parent);
        case TFuseEditorKind::Atmega128f:
            return new TAtmega128fForm(context.Device, context.ModeMask, context.Prompts, parent);
        case TFuseEditorKind::F8535tiny22: return new TF8535tiny22Form(context.Device, context.ModeMask, parent);
        case TFuseEditorKind::Ftiny1011:
            return new TFtiny1011Form(context.Device, context.ModeMask, context.Prompts, parent);
        case TFuseEditorKind::Ftiny2: return new TFtiny2Form(context.Device, context.ModeMask, parent);
        case TFuseEditorKind::Fmega103: return new TFmega103Form(context.Device, context.ModeMask, parent);
        case TFuseEditorKind::Fmega83163: return new TFmega83163Form(context.Device, context.ModeMask, parent);
        case TFuseEditorKind::BaseFuseForm: break;
    }
    return new TClassicFuseForm(context.Device, context.ModeMask, parent);
}

}  // namespace telvari
