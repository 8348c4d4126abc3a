/*
 * Finds the English name of the language to write for a store territory or a locale code. Both
 * lookups share one table, built on first use and read-only after that. languageName() is a plain
 * table lookup, while languageNameForLocale() tries that same lookup first and then takes the code
 * apart, handling English and Chinese itself and leaving other languages to QLocale. An empty
 * optional means that no language name applies.
 */
#include "ai/LanguageNames.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The rows list each language once with its territories, and the lambda turns them round into one
// entry per code, so "CYP GRC" becomes CYP and GRC, both giving Greek. Codes are separated by
// exactly one space, since the split would keep an empty code between two. A code put in two rows
// would take the later language.
const QHash<QString, QString> &territoryLanguages() {
    static const QHash<QString, QString> table = [] {
        const QList<QPair<const char *, const char *>> rows{
            {"Spanish (Spain)", "AND ESP"},
            {"Arabic", "ARE BHR DZA EGY JOR KWT LBN MAR OMN QAT SAU TUN"},
            {"Spanish (Latin American)", "ARG BOL CHL COL CRI DOM ECU GTM HND MEX NIC PAN PER PRY SLV URY VEN"},
            {"German", "AUT CHE DEU LIE"},
            {"French", "BEL FRA LUX MCO"},
            {"Russian", "BLR KAZ RUS"},
            {"Portuguese (Brazilian)", "BRA"},
            {"Portuguese (Portugal)", "PRT"},
            {"Simplified Chinese", "CHN"},
            {"Traditional Chinese", "HKG MAC TWN"},
            {"Greek", "CYP GRC"},
            {"Czech", "CZE"},
            {"Danish", "DNK FRO GRL"},
            {"Finnish", "FIN"},
            {"Hungarian", "HUN"},
            {"Indonesian", "IDN"},
            {"Hebrew", "ISR"},
            {"Italian", "ITA SMR VAT"},
            {"Japanese", "JPN"},
            {"Korean", "KOR"},
            {"Malay", "MYS"},
            {"Dutch", "NLD"},
            {"Norwegian", "NOR"},
            {"Polish", "POL"},
            {"Romanian", "ROU"},
            {"Slovak", "SVK"},
            {"Swedish", "SWE"},
            {"Thai", "THA"},
            {"Turkish", "TUR"},
            {"Ukrainian", "UKR"},
            {"Vietnamese", "VNM"},
        };
        QHash<QString, QString> map;
        for (const auto &[name, codes] : rows) {
            for (const auto &code : QString::fromLatin1(codes).split(QLatin1Char(' '))) map.insert(code, QString::fromUtf8(name));
        }
        return map;
    }();
    return table;
}

}

// Keys are upper case, so the argument is raised first: "deu" finds DEU and gives German.
std::optional<QString> languageName(const QString &territory) {
    const auto it = territoryLanguages().constFind(territory.toUpper());
    if (it == territoryLanguages().constEnd()) return std::nullopt;
    return *it;
}

// "de-DE" misses the table, splits into "de" and "DE", and QLocale names "de" German. An empty
// string splits into one empty part, so first() is valid and the pattern then rejects it.
std::optional<QString> languageNameForLocale(const QString &locale) {
    if (auto name = languageName(locale)) return name;
    const auto parts = locale.split(QRegularExpression(QStringLiteral("[-_]")));
    const auto language = parts.first().toLower();
    // A bare three-letter code is a territory, not a language ("IND" is no Indonesian).
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    // Three letters pass only with a further part behind them, as in "deu-DE"; a bare "deu" has
    // already been answered by the table.
    if (!code.match(language).hasMatch() || (language.size() == 3 && parts.size() == 1)) return std::nullopt;
    if (language == QLatin1String("en")) return std::nullopt;
    if (language == QLatin1String("zh")) {
        // The script, or else the region, tells the two written forms apart.
        for (const auto &part : parts.mid(1)) {
            const auto p = part.toLower();
            if (p == QLatin1String("hant") || p == QLatin1String("tw") || p == QLatin1String("hk") || p == QLatin1String("mo"))
                return QStringLiteral("Traditional Chinese");
        }
        // Reached by a bare "zh" too, and by codes such as "zh-CN" whose later parts match none of
        // the four above.
        return QStringLiteral("Simplified Chinese");
    }
    // Only the language part counts here, so "es-MX" gives plain "Spanish", while the territory
    // MEX gives "Spanish (Latin American)" from the table.
    const auto qtLanguage = QLocale::codeToLanguage(language);
    if (qtLanguage == QLocale::AnyLanguage || qtLanguage == QLocale::C) return std::nullopt;
    return QLocale::languageToString(qtLanguage);
}
