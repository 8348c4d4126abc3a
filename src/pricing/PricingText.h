#pragma once

#include <QDate>
#include <QString>

// Texts of money and dates the pricing tools share, in the user's locale.
namespace PricingText {

// An amount with `fractionDigits` digits after the separator; "—" for an
// amount that isn't finite. A currency other than the locale's own is written
// with its ISO code, so no two currencies look alike, spaced from the amount
// on the side the locale writes its symbol ("JPY 1,055", "1.055 JPY"). A
// locale without money conventions (C.UTF-8) gives the code, a space and the
// amount: "USD 9.99".
QString currency(double amount, const QString &code, int fractionDigits);

// A medium-length date ("Mar 30, 2024" in English).
QString abbreviatedDate(const QDate &date);

}
