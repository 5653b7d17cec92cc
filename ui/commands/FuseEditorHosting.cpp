#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "core/TextHelpers.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/FuseEditorFactory.h"
#include "fuses/forms/UpdiFusesForm.h"
#include "ui/window/MainWindow.h"
#include "ui/window/Prompter.h"

namespace telvari {

namespace {

// Feature elements naming the fuse bytes a classic device has.
constexpr unsigned HasLowFuse = 2;
constexpr unsigned HasExtFuse = 9;
constexpr unsigned HasHighFuse = 11;

}  // namespace

void TMainWindow::ReleaseFuseEditors() {
    for (QWidget** editor : {&FuseForm, &UpdiFuseForm}) {
        if (*editor) {
            (*editor)->hide();
            delete *editor;
            *editor = nullptr;
        }
    }
}

TFuseEditorForm* TMainWindow::NewFuseEditor(TFuseEditorKind kind, const TDevice& device, std::uint16_t mask) {
    // A selection that keeps its programmer (a project without a kind) would put a
    // second editor beside the first; one editor is hosted at a time.
    ReleaseFuseEditors();
    TFuseEditorForm* form = CreateFuseEditor(kind, {device, mask, Programmer.get(), fusePrompts_.get()}, fuseHost_);
    fuseHost_->layout()->addWidget(form);
    form->FollowCommands(Action("ProgramFuses"), Action("ReadFuses"));
    form->SetDialogRunner([this](QDialog& dialog) { return prompter_.ExecDialog(dialog) == QDialog::Accepted; });
    connect(form, &TFuseEditorForm::ProgramFusesRequested, Action("ProgramFuses"), &QAction::trigger);
    connect(form, &TFuseEditorForm::ReadFusesRequested, Action("ReadFuses"), &QAction::trigger);
    // Programming the fuses reads the editor between its writes; new values from
    // these buttons would mix into the half written set.
    for (QPushButton* button : form->EditorButtons()) LockWhileBusy(button);
    return form;
}

void TMainWindow::HostClassicFuseEditor(const TDevice& device, std::uint16_t mask) {
    Action("ProgramFuses")->setText("Fuses");
    Action("ReadFuses")->setText("Fuses");
    auto* form = static_cast<TClassicFuseForm*>(NewFuseEditor(device.FuseEditor, device, mask));
    FuseForm = form;
    form->SetBootSizeTexts(device.BootSizeHelp);
    form->SetClockSourceTexts(device.ClockHelp);
    form->SetBodLevelTexts(device.BodLevelHelp);
    form->show();
    if (UpdiFuseForm) UpdiFuseForm->hide();

    const TDeviceOptions* options = device.OptionsForMode(mask);
    const auto bits = [this](const auto& description, std::uint8_t last) {
        return DeviceChanged ? description->Default : ByteToBinStr(last);
    };
    if (options && options->LowFuse && device.HasFeature(mask, HasLowFuse))
        form->SetLowFuse(options->LowFuse->WriteLayout, bits(options->LowFuse, Programmer->LastLowFuse));
    if (options && options->ExtFuse && device.HasFeature(mask, HasExtFuse))
        form->SetExtFuse(options->ExtFuse->WriteLayout, bits(options->ExtFuse, Programmer->LastExtFuse));
    if (options && options->HighFuse && device.HasFeature(mask, HasHighFuse))
        form->SetHighFuse(options->HighFuse->WriteLayout, bits(options->HighFuse, Programmer->LastHighFuse));
    if (options && options->LockBits)
        form->SetLockBits(options->LockBits->WriteLayout, bits(options->LockBits, Programmer->LastLockByte));
    else
        form->SetLockBits("11111UT1", "11111111");
    form->myClick();
    form->show();
}

void TMainWindow::HostUpdiFuseEditor(const TDevice& device, std::uint16_t mask) {
    auto* form = static_cast<TUpdiFusesForm*>(NewFuseEditor(device.UpdiFuseEditor, device, mask));
    UpdiFuseForm = form;
    if (DeviceChanged)
        form->LoadDefaults();
    else
        form->LoadFromRecord(Programmer->UpdiFuses);
    form->show();
    if (FuseForm) FuseForm->hide();
    Action("ProgramFuses")->setText("Fuses/Lockbits");
    Action("ReadFuses")->setText("Fuses/Lockbits");
}

void TMainWindow::StoreFuseEditorValues() {
    auto* form = qobject_cast<TClassicFuseForm*>(FuseForm);
    if (!form || !Project || !Project->Device) return;
    const TDevice& device = *Project->Device;
    const std::uint16_t mask = Programmer->GetHardwareId();
    if (device.HasFeature(mask, HasLowFuse)) Programmer->LastLowFuse = BinStrToByte(form->GetLowFuse());
    if (device.HasFeature(mask, HasHighFuse)) Programmer->LastHighFuse = BinStrToByte(form->GetHighFuse());
    if (device.HasFeature(mask, HasExtFuse)) Programmer->LastExtFuse = BinStrToByte(form->GetExtFuse());
    Programmer->LastLockByte = form->GetLockByte();
}

}  // namespace telvari
