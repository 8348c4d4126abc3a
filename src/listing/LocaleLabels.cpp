/*
 * Builds the texts for locale menus, rows and chips from a flag, a code and a name that ICU
 * supplies in the desktop's language. A code goes from language tag to ICU id to display name, and
 * where a step fails the code itself serves as the name. The label functions differ in layout and
 * in how they treat a code outside AppStoreLocale.
 */
#include "listing/LocaleLabels.h"

#include <QLocale>

#include <algorithm>

#include <unicode/uloc.h>

namespace {

const QString globe = QString::fromUcs4(U"\U0001F310");

QString icuLocaleId(const QString &code) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray tag = code.toUtf8();
    uloc_forLanguageTag(tag.constData(), id, int32_t(sizeof id), &parsed, &status);
    // ICU can stop at a malformed part and still report success, so the parsed length must match
    // the whole tag. The empty result makes the caller fall back to the code.
    if (U_FAILURE(status) || parsed != tag.size()) return {};
    return QString::fromLatin1(id);
}

// The language of the user's desktop (the default locale, which is the system's
// unless set otherwise), as ICU names it ("C" reads as English).
QByteArray displayLocale() {
    const QString name = QLocale().name();
    if (name.isEmpty() || name == QLatin1String("C")) return QByteArrayLiteral("en");
    return name.toLatin1();
}

}

namespace Listing {

QString localeDisplayName(const QString &code) {
    const QString id = icuLocaleId(code);
    if (id.isEmpty()) return code;
    const QByteArray idBytes = id.toLatin1();
    const QByteArray display = displayLocale();

    // ICU writes an unknown language as its own code ("xx"): that is no name.
    UChar language[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t languageLength = uloc_getDisplayLanguage(idBytes.constData(), display.constData(), language, 128, &status);
    char languageCode[ULOC_LANG_CAPACITY] = {};
    UErrorCode codeStatus = U_ZERO_ERROR;
    uloc_getLanguage(idBytes.constData(), languageCode, ULOC_LANG_CAPACITY, &codeStatus);
    // Tested before the full name is fetched, since that could join an unknown language with a
    // known region and pass for a real name.
    if (U_FAILURE(status) || languageLength <= 0 ||
        QString::fromUtf16(reinterpret_cast<const char16_t *>(language), languageLength) == QLatin1String(languageCode))
        return code;

    UChar name[256];
    // An ICU call does nothing when handed a failed status, so each one starts from a fresh value.
    status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(idBytes.constData(), display.constData(), name, 256, &status);
    // A name too long for the buffer counts as a failure and gives the code, not a cut-off name.
    if (U_FAILURE(status) || length <= 0) return code;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(name), length);
}

bool codePointLess(const QString &a, const QString &b) {
    // QString's own comparison goes by UTF-16 units, which puts characters beyond U+FFFF before
    // those from U+E000 up.
    const auto left = a.toUcs4();
    const auto right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QString menuLabel(AppStoreLocale locale) {
    const QString code = rawValue(locale);
    return flagEmoji(locale) + QStringLiteral("  ") + localeDisplayName(code) + QStringLiteral(" (") + code + QLatin1Char(')');
}

QString translationRowLabel(const QString &code) {
    const auto locale = fromRawValue<AppStoreLocale>(code);
    // Such a code stays unnamed even if ICU knows it.
    if (!locale) return globe + QLatin1Char(' ') + code;
    return flagEmoji(*locale) + QLatin1Char(' ') + localeDisplayName(code);
}

QString gridPickerLabel(AppStoreLocale locale) {
    const QString code = rawValue(locale);
    return flagEmoji(locale) + QLatin1Char(' ') + code + QStringLiteral(" \u2014 ") + localeDisplayName(code);
}

QString chipText(const QString &code) {
    const auto locale = fromRawValue<AppStoreLocale>(code);
    if (!locale) return code;
    return flagEmoji(*locale) + QLatin1Char(' ') + code;
}

QString flaggedCode(const QString &code) { return flagEmoji(QStringView(code)) + QLatin1Char(' ') + code; }

}
