#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Report files as App Store Connect serves them, made with zlib at run time.
namespace ReportFixtures {

// A gzip member of `data`; with a stored file name and comment when given.
QByteArray gzip(const QByteArray &data, const QByteArray &fileName = {}, const QByteArray &comment = {});

// Tab-separated lines joined with `lineEnd` (a final line end included).
QByteArray tsv(const QList<QStringList> &lines, const QByteArray &lineEnd = "\n");

// The header of a summary sales report, in App Store Connect's column order.
QStringList salesHeader();
// One sales row under salesHeader().
QStringList salesRow(const QString &productType, const QString &units, const QString &proceeds, const QString &customerCurrency,
                     const QString &proceedsCurrency, const QString &appleID, const QString &title);

}
