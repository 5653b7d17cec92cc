#include "ui/window/DebugOutput.h"

#include <QString>
#include <QtDebug>

namespace telvari {

void DebugWrite(const std::string& text) { qDebug().noquote() << QString::fromStdString(text); }

void DebugLog(const std::string& text) { DebugWrite(text); }

}  // namespace telvari
