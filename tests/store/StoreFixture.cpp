/*
 * Lists the names, not the paths, of the plain files in the external data folder.
 */
#include "StoreFixture.h"

#include <QDir>

QStringList StoreFixture::externalFiles() const {
    return QDir(store.externalDataDir()).entryList(QDir::Files);
}
