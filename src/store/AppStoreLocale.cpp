/*
 * Turns a locale, or its code as text, into a flag emoji through one lookup table. The text
 * overload first converts the code to an enum value, so both routes end in the same search, and an
 * unknown code gets the globe without reaching it.
 */
#include "store/AppStoreLocale.h"

namespace {
const QString globe = QString::fromUcs4(U"\U0001F310");

// Looked up in this order; the first code that matches gives the region.
constexpr std::pair<QStringView, QStringView> flagTable[] = {
    {u"US", u"US"},   {u"GB", u"GB"}, {u"AU", u"AU"},     {u"CA", u"CA"},     {u"ES", u"ES"}, {u"MX", u"MX"}, {u"FR", u"FR"},
    {u"DE", u"DE"},   {u"IT", u"IT"}, {u"BR", u"BR"},     {u"PT", u"PT"},     {u"NL", u"NL"}, {u"SE", u"SE"}, {u"SV", u"SE"},
    {u"DK", u"DK"},   {u"DA", u"DK"}, {u"NO", u"NO"},     {u"NB", u"NO"},     {u"FI", u"FI"}, {u"PL", u"PL"}, {u"RU", u"RU"},
    {u"TR", u"TR"},   {u"JP", u"JP"}, {u"JA", u"JP"},     {u"KR", u"KR"},     {u"KO", u"KR"}, {u"HANS", u"CN"}, {u"HANT", u"TW"},
    {u"SA", u"SA"},   {u"AR", u"SA"}, {u"IL", u"IL"},     {u"HE", u"IL"},     {u"TH", u"TH"}, {u"VN", u"VN"}, {u"VI", u"VN"},
    {u"ID", u"ID"},   {u"MY", u"MY"}, {u"MS", u"MY"},     {u"IN", u"IN"},     {u"HI", u"IN"}, {u"UA", u"UA"}, {u"UK", u"UA"},
    {u"CZ", u"CZ"},   {u"CS", u"CZ"}, {u"SK", u"SK"},     {u"HU", u"HU"},     {u"RO", u"RO"}, {u"GR", u"GR"}, {u"EL", u"GR"},
    {u"HR", u"HR"},
};

QString regionalIndicators(QStringView region) {
    QString flag;
    for (const QChar letter : region) {
        // Expects an uppercase A to Z letter: U is 20 past A, giving U+1F1FA. These symbols lie
        // beyond 16 bits, so each one adds two QChars to the string.
        const char32_t indicator = U'\U0001F1E6' + char32_t(letter.unicode() - u'A');
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}
}

QString flagEmoji(AppStoreLocale locale) {
    const auto raw = rawValue(locale);
    const auto parts = raw.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    // Uppercase because the table keys are: "pt-BR" is looked up as BR, "zh-Hans" as HANS, and
    // "sv", having no dash, as SV, which maps to SE.
    const auto code = (parts.isEmpty() ? raw : parts.last()).toUpper();
    for (const auto &[key, region] : flagTable)
        if (key == code) return regionalIndicators(region);
    return globe;
}

QString flagEmoji(QStringView localeCode) {
    const auto locale = fromRawValue<AppStoreLocale>(localeCode);
    return locale ? flagEmoji(*locale) : globe;
}
