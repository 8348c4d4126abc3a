#pragma once

#include <QString>
#include <QUuid>

// A keyring service name of the caller's own, so no two tests share an item.
inline QString testKeyringService() {
    return QStringLiteral("com.ulmora.Tolvaren.Tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}
