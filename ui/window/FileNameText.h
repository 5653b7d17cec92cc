#pragma once

#include <QString>
#include <string>

namespace telvari {

// File names are bytes, kept as the command line, a project file or a dialog gave
// them. Qt holds them as text decoded as UTF-8, whatever the locale, and a name
// that is no valid UTF-8 (a Latin-1 "café.prj") loses its bytes in the text.

// The name as text, for showing it and for presetting a file dialog with it.
QString FileNameText(const std::string& name);
// The name that the text stands for.
std::string FileNameBytes(const QString& text);

// The name a file dialog gave back, when it was preset with `preset`: the preset's
// own bytes when the dialog gave back its text unchanged, so that a name that is
// no valid UTF-8 still names its file; otherwise the bytes of the chosen text.
std::string ChosenFileName(const QString& chosen, const std::string& preset);

}  // namespace telvari
