#include "ui/commands/DocumentOpener.h"

#include <QDesktopServices>

namespace telvari {

bool TDesktopOpener::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace telvari
