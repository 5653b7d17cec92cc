#include "ui/window/FileNameText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <filesystem>

namespace telvari {

QString FileNameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string FileNameBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

std::string ChosenFileName(const QString& chosen, const std::string& preset) {
    // The dialog gives its names back cleaned of "." and ".." parts.
    const std::string cleaned = std::filesystem::path(preset).lexically_normal().string();
    if (!preset.empty() && QDir::cleanPath(chosen) == FileNameText(cleaned)) return cleaned;
    return FileNameBytes(chosen);
}

}  // namespace telvari
