#pragma once

#include <QByteArray>
#include <QString>

// A log file that several processes or threads add records to at once (a fake
// tool's runs, a fake server's connections). Each record goes in whole, under an
// exclusive flock(2) on the file, and a read holds a shared one, so a reader never
// sees half a record and two records never mix. A shell script takes the same
// lock with flock(1) on the file it appends to.
namespace SharedLog {

// Appends the record at the end of the file, creating it if need be. False when
// the file can't be opened, locked or written.
bool append(const QString &path, const QByteArray &record);

// The whole file as it stands between records; empty when there is none.
QByteArray read(const QString &path);

}
