// The app's side of the report comparison: reads the same gzip daily sales
// reports through ASCService::decodeSalesReport, one day per worker thread as
// fetchSalesPoints does, and prints the same sums as sales_totals.py.
#include "connect/ASCService.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QList<QByteArray> files;
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "can't read %s\n", argv[i]);
            return 1;
        }
        files.append(file.readAll());
    }
    const QDateTime day = QDateTime::currentDateTimeUtc();
    const auto points = QtConcurrent::blockingMapped(files, [&day](const QByteArray &body) {
        return ASCService::decodeSalesReport(body, day, QStringLiteral("bench"));
    });
    qint64 units = 0;
    double usd = 0;
    for (const auto &point : points) {
        if (!point) continue;
        units += point->units;
        usd += point->proceedsByCurrency.value(QStringLiteral("USD"));
    }
    std::printf("units %lld\nusd %.2f\n", static_cast<long long>(units), usd);
    return 0;
}
