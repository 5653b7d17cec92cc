#pragma once

#include <QUrl>

namespace telvari {

// Opens a document or web page in the desktop's program for it. The help
// commands go through this one interface, so that tests record what would open
// and no viewer or browser starts.
class TDocumentOpener {
public:
    virtual ~TDocumentOpener() = default;
    // False when no program could be started to show it.
    virtual bool Open(const QUrl& url) = 0;
};

// The desktop's own choice of program.
class TDesktopOpener final : public TDocumentOpener {
public:
    bool Open(const QUrl& url) override;
};

}  // namespace telvari
