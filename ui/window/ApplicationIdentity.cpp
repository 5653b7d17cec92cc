#include "ui/window/ApplicationIdentity.h"

#include <QCoreApplication>

namespace telvari {

void SetApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Vorla"));
    QCoreApplication::setApplicationName(QStringLiteral("TELVARI"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));
}

}  // namespace telvari
