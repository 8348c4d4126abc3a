#include "pricing/PricingText.h"

#include "platform/CountText.h"
#include "platform/UiLocale.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace PricingText {

QString currency(double amount, const QString &code, int fractionDigits) {
    if (!std::isfinite(amount)) return QStringLiteral("\u2014");
    const QLocale locale = CountText::groupingLocale();
    const QString localCode = locale.currencySymbol(QLocale::CurrencyIsoCode);
    if (localCode.isEmpty()) {
        // A locale without money conventions (C or POSIX, when no full locale
        // is installed) would run the code into the amount: "USD 9.99".
        return code + QLatin1Char(' ') + locale.toString(amount, 'f', fractionDigits);
    }
    if (localCode == code) return locale.toCurrencyString(amount, locale.currencySymbol(QLocale::CurrencySymbol), fractionDigits);
    // Another currency: its code where the locale puts its symbol, with one
    // space between code and amount whichever side that is.
    const QChar mark(0x00A4);
    const QString probe = locale.toCurrencyString(1.0, QString(mark), 0);
    const qsizetype symbolAt = probe.indexOf(mark);
    const qsizetype numberAt = probe.indexOf(locale.toString(1));
    if (symbolAt < 0 || numberAt < 0) return code + QChar(0x00A0) + locale.toString(amount, 'f', fractionDigits);
    const QString between = probe.mid(std::min(symbolAt, numberAt) + 1, std::abs(numberAt - symbolAt) - 1);
    const bool spaced = std::any_of(between.begin(), between.end(), [](QChar c) { return c.isSpace(); });
    const QString symbol = spaced ? code : symbolAt < numberAt ? code + QChar(0x00A0) : QChar(0x00A0) + code;
    return locale.toCurrencyString(amount, symbol, fractionDigits);
}

QString abbreviatedDate(const QDate &date) {
    const QLocale locale = UiLocale::dates();
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace(QStringLiteral("dddd, "), QString()).replace(QStringLiteral("dddd "), QString());
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, format);
}

}
