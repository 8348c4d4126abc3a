// The app's side of the report comparison: reads the same gzip daily sales
// reports through the app's report decoding (every day side by side, as a
// sales fetch decodes them) and prints the same sums as sales_totals.py.
#include "connect/reports/ReportDecoding.h"

#include <QFile>

#include <cstdio>

int main(int argc, char *argv[]) {
    QList<ReportDecoding::SalesDay> days;
    const QDateTime day = QDateTime::currentDateTimeUtc();
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "can't read %s\n", argv[i]);
            return 1;
        }
        days.append({file.readAll(), day, file.fileName()});
    }
    qint64 units = 0;
    double usd = 0;
    for (const auto &decoded : ReportDecoding::decodeSalesDays(days)) {
        if (decoded.error) {
            std::fprintf(stderr, "%s\n", qPrintable(*decoded.error));
            return 1;
        }
        if (!decoded.point) continue;
        units += decoded.point->units;
        usd += decoded.point->proceedsByCurrency.value(QStringLiteral("USD"));
    }
    std::printf("units %lld\nusd %.2f\n", static_cast<long long>(units), usd);
    return 0;
}
