#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QTabBar>
#include <algorithm>
#include <memory>

#include "core/Device.h"
#include "fuses/forms/ClassicFuseForm.h"
#include "fuses/forms/FuseEditorFactory.h"
#include "fuses/forms/UpdiFusesForm.h"

using namespace telvari;

namespace {

// A single "&" in a tab, group or button caption marks a shortcut letter and is
// not shown; a caption that means the character must double it.
bool ShowsItsAmpersands(QString caption) {
    caption.remove("&&");
    return !caption.contains('&');
}

std::vector<QString> Captions(const QWidget& form) {
    std::vector<QString> captions;
    for (const QTabBar* tabs : form.findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i) captions.push_back(tabs->tabText(i));
    for (const QGroupBox* group : form.findChildren<QGroupBox*>()) captions.push_back(group->title());
    for (const QAbstractButton* button : form.findChildren<QAbstractButton*>()) captions.push_back(button->text());
    return captions;
}

// Every editor of every device and programmer kind, filled with the device's
// defaults as a newly selected device is.
TEST(EditorCaptions, EveryAmpersandShows) {
    const TDeviceList& list = DeviceList();
    int editors = 0;
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDevice& device = list.GetItem(i);
        for (const std::uint16_t mask : {ModeIsp, ModeJtag, ModeTpi, ModeUpdi}) {
            if ((device.ModeMask & mask) == 0) continue;
            const bool updi = mask == ModeUpdi;
            std::unique_ptr<TFuseEditorForm> form(
                CreateFuseEditor(updi ? device.UpdiFuseEditor : device.FuseEditor, {device, mask}, nullptr));
            if (auto* classic = qobject_cast<TClassicFuseForm*>(form.get())) classic->DefaultsButton1Click();
            if (auto* updiForm = qobject_cast<TUpdiFusesForm*>(form.get())) updiForm->LoadDefaults();
            ++editors;
            for (const QString& caption : Captions(*form))
                EXPECT_TRUE(ShowsItsAmpersands(caption)) << device.Name << " (" << mask << "): " << caption.toStdString();
        }
    }
    EXPECT_GT(editors, 199);
    // The classic editor of most devices holds the one caption with an ampersand.
    const TDevice* atmega328 = list.FindByName("ATmega328");
    ASSERT_NE(atmega328, nullptr);
    std::unique_ptr<TFuseEditorForm> form(CreateFuseEditor(atmega328->FuseEditor, {*atmega328, ModeIsp}, nullptr));
    const auto captions = Captions(*form);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Lockbits && Boot Options"), captions.end());
}

}  // namespace
