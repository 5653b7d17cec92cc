#include "ui/commands/DocumentOpener.h"

#include <QDesktopServices>

namespace telvari {

void TDesktopOpener::Open(const QUrl& url) {
    // A missing file or browser is the desktop's to report; nothing here can mend it.
    static_cast<void>(QDesktopServices::openUrl(url));
}

}  // namespace telvari
