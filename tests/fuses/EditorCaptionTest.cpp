#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QTabBar>
#include <algorithm>
#include <memory>

#include "DeviceCases.h"
#include "core/Device.h"
#include "fuses/forms/FuseEditorFactory.h"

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
    const std::vector<test::TEditorCase> editors = test::EditorCases();
    for (const test::TEditorCase& editor : editors) {
        const std::unique_ptr<TFuseEditorForm> form = test::NewDefaultEditor(editor);
        for (const QString& caption : Captions(*form))
            EXPECT_TRUE(ShowsItsAmpersands(caption))
                << editor.Device->Name << " (" << editor.ModeMask << "): " << caption.toStdString();
    }
    EXPECT_GT(editors.size(), 199u);
    // The classic editor of most devices holds the one caption with an ampersand.
    const TDeviceList& list = DeviceList();
    const TDevice* atmega328 = list.FindByName("ATmega328");
    ASSERT_NE(atmega328, nullptr);
    std::unique_ptr<TFuseEditorForm> form(CreateFuseEditor(atmega328->FuseEditor, {*atmega328, ModeIsp}, nullptr));
    const auto captions = Captions(*form);
    EXPECT_NE(std::find(captions.begin(), captions.end(), "Lockbits && Boot Options"), captions.end());
}

}  // namespace
