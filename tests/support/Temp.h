#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder that lives as long as the test.
struct TempFolder {
    QTemporaryDir dir;
    QString path(const QString &name = {}) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
};
