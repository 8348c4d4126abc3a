#include "pricing/PricingText.h"

#include <QLocale>

#include <cmath>

namespace PricingText {

QString currency(double amount, const QString &code, int fractionDigits) {
    if (!std::isfinite(amount)) return QStringLiteral("\u2014");
    const QLocale locale;
    const QString symbol = locale.currencySymbol(QLocale::CurrencyIsoCode) == code ? locale.currencySymbol(QLocale::CurrencySymbol)
                                                                                    : code + QChar(0x00A0);
    return locale.toCurrencyString(amount, symbol, fractionDigits);
}

QString abbreviatedDate(const QDate &date) {
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace(QStringLiteral("dddd, "), QString()).replace(QStringLiteral("dddd "), QString());
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

}
