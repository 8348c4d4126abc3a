/*
 * Turns one page of search results into figures about a search term. fromResults lower-cases the
 * app names once and derives title hits and related words from them, then adds the mean rating and
 * the top apps. Popularity, difficulty and opportunity are not stored but computed from those
 * fields on demand. The free functions at the end turn scores into labels, ranges and colours, and
 * several of them share the same band limits.
 */
#include "search/KeywordInsight.h"

#include "platform/TextUnits.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFullPage = 50;
constexpr int kFullPageReported = 250;
constexpr int kTopApps = 24;
constexpr int kRelatedTerms = 12;

// Cuts text at every character that is not a letter, mark or digit; no empty pieces.
QStringList wordsOf(const QString &text) {
    QStringList words;
    // -1 means that no word is open; otherwise this is where the open word began.
    qsizetype start = -1;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t codePoint = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is judged as one code point and skipped as two units. An unpaired
        // surrogate is judged by itself.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (TextUnits::isWordCharacter(codePoint)) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            words.append(text.mid(start, i - start));
            start = -1;
        }
        i += width;
    }
    // A word that reaches the end of the text has no separator to close it.
    if (start >= 0) words.append(text.mid(start));
    return words;
}

// Full Unicode lower-casing, with a quick path for plain ASCII names.
QString lowerCased(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) return text.toLower();
    }
    QString lowered = text;
    for (QChar &c : lowered) {
        // In ASCII a small letter lies 0x20 above its capital: 'A' is 0x41, 'a' is 0x61.
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + 0x20);
    }
    return lowered;
}

// At least three user-perceived characters; plain text is counted without a boundary finder.
bool hasThreeCharacters(const QString &word) {
    // A character takes at least one code unit, so fewer than three units can never make three
    // characters.
    if (word.size() < 3) return false;
    bool plain = true;
    for (const QChar c : word) {
        // Such units may share a character with their neighbours, so the word needs the real
        // count: "ab" followed by a combining accent has three units but two characters.
        if (c.isSurrogate() || c.isMark() || c.unicode() >= 0x1100) {
            plain = false;
            break;
        }
    }
    return plain || TextUnits::graphemeCount(word) >= 3;
}
}

QStringList alphanumericWords(const QString &text) { return wordsOf(text); }

const QStringList &relatedTermStopWords() {
    static const QStringList words = {
        QStringLiteral("the"),  QStringLiteral("and"),  QStringLiteral("for"),  QStringLiteral("with"),
        QStringLiteral("your"), QStringLiteral("you"),  QStringLiteral("app"),  QStringLiteral("free"),
        QStringLiteral("pro"),  QStringLiteral("best"), QStringLiteral("new"),  QStringLiteral("all"),
        QStringLiteral("any"),  QStringLiteral("from"), QStringLiteral("this"), QStringLiteral("that"),
        QStringLiteral("are"),  QStringLiteral("our"),  QStringLiteral("&"),    QStringLiteral("to"),
        QStringLiteral("of"),   QStringLiteral("in"),   QStringLiteral("on"),   QStringLiteral("a"),
        QStringLiteral("an"),   QStringLiteral("is"),   QStringLiteral("by"),   QStringLiteral("or"),
        QStringLiteral("\u2014"), QStringLiteral("-"),  QStringLiteral("|"),    QStringLiteral(":"),
        QStringLiteral("\u00B7"),
    };
    return words;
}

namespace {

QList<RelatedTerm> countRelatedTermsInLowerCasedNames(const QString &term, const QStringList &names) {
    // Built once from the public list, so each word costs one hash lookup instead of a walk
    // through the list.
    static const QSet<QString> stopWords(relatedTermStopWords().cbegin(), relatedTermStopWords().cend());
    QSet<QString> queryWords;
    for (const auto &word : term.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) queryWords.insert(word);

    QHash<QString, int> weights;
    // QHash keeps no insertion order, so the order in which words first appear is recorded here
    // for the tie rule.
    QStringList firstSeen;
    for (const auto &name : names) {
        for (const auto &word : wordsOf(name)) {
            if (!hasThreeCharacters(word) || stopWords.contains(word) || queryWords.contains(word)) continue;
            auto it = weights.find(word);
            if (it == weights.end()) {
                weights.insert(word, 1);
                firstSeen.append(word);
            } else {
                // Each occurrence counts, also a second one within the same name.
                ++*it;
            }
        }
    }
    QList<RelatedTerm> counted;
    counted.reserve(firstSeen.size());
    for (const auto &word : firstSeen) counted.append({word, weights.value(word)});
    // The sort must be stable to keep ties in first-seen order. For the term "photo" and the names
    // "photo editor", "photo collage" and "collage maker" the result is collage 2, editor 1, maker
    // 1.
    std::stable_sort(counted.begin(), counted.end(), [](const RelatedTerm &a, const RelatedTerm &b) { return a.weight > b.weight; });
    return counted;
}

QStringList lowerCasedNames(const QList<AppResult> &results) {
    QStringList names;
    names.reserve(results.size());
    for (const auto &result : results) names.append(lowerCased(result.trackName));
    return names;
}

}

QList<RelatedTerm> countRelatedTerms(const QString &term, const QList<AppResult> &results) {
    return countRelatedTermsInLowerCasedNames(term, lowerCasedNames(results));
}

KeywordInsight KeywordInsight::fromResults(const QString &term, const QList<AppResult> &results) {
    KeywordInsight insight;
    insight.term = term;

    const auto names = lowerCasedNames(results);
    const auto needle = term.toLower();
    for (const auto &name : names) {
        // This is a substring test, not a word test: "art" also hits "smart home". An empty term
        // hits every name.
        if (name.contains(needle)) ++insight.titleHits;
    }

    double ratingSum = 0;
    int rated = 0;
    for (const auto &result : results) {
        // A rating of 0 is left out of the mean: 4.0, 0 and 5.0 give 4.5, not 3.0.
        if (result.averageRating > 0) {
            ratingSum += result.averageRating;
            ++rated;
        }
    }
    insight.averageRating = rated > 0 ? ratingSum / rated : 0;

    insight.relatedTerms = countRelatedTermsInLowerCasedNames(term, names).mid(0, kRelatedTerms);
    insight.topApps = results.mid(0, kTopApps);
    // Only a list of exactly 50 is raised to 250; 49 results are reported as 49.
    insight.totalResults = results.size() == kFullPage ? kFullPageReported : static_cast<int>(results.size());
    return insight;
}

int KeywordInsight::popularity() const {
    // Only the first ten apps count, or fewer when the list is shorter.
    const auto n = std::min<qsizetype>(10, topApps.size());
    qint64 ratings = 0;
    for (qsizetype i = 0; i < n; ++i) ratings += topApps[i].ratingCount;
    double ratingPart = 0;
    // The logarithm of 0 is not finite, so apps without any ratings skip this part.
    if (ratings > 0) {
        // Up to 100 ratings add nothing, each tenfold step above adds 12, and the cap of 60 is
        // reached at 10,000,000.
        const double x = (std::log10(static_cast<double>(ratings)) - 2.0) * 12.0;
        ratingPart = x < 0 ? 0 : std::min(x, 60.0);
    }
    const double resultPart = std::min(totalResults / 10.0, 25.0);
    const double titlePart = std::min(titleHits * 1.5, 15.0);
    // The parts are capped at 60, 25 and 15, so they reach 100 at most. Example: 100,000 ratings
    // give 36, 250 results give 25 and 8 title hits give 12, together 73.
    const auto rounded = static_cast<qint64>(std::round(ratingPart + resultPart + titlePart));
    return static_cast<int>(std::clamp<qint64>(rounded, 5, 100));
}

int keywordDifficultySum(int titleHits, int totalResults) {
    // The title part is full at 20 hits, the result part at 500 results. With 8 hits and 250
    // results the sum is 40 + 50 = 90.
    const int titleScore = std::min(titleHits * 5, 100);
    const int resultScore = std::min(totalResults / 5, 100);
    return titleScore + resultScore;
}

// Integer halving drops a remainder: a sum of 90 gives 45, a sum of 45 gives 22.
int keywordDifficulty(int titleHits, int totalResults) { return keywordDifficultySum(titleHits, totalResults) / 2; }

int KeywordInsight::difficultySum() const { return keywordDifficultySum(titleHits, totalResults); }
int KeywordInsight::difficulty() const { return keywordDifficulty(titleHits, totalResults); }
int KeywordInsight::opportunity() const { return 100 - std::min(difficulty(), 100); }

QString popularityLabel(int popularity) {
    if (popularity <= 10) return QStringLiteral("Low");
    if (popularity <= 30) return QStringLiteral("Mid");
    if (popularity <= 60) return QStringLiteral("High");
    return QStringLiteral("Very High");
}

QString popularityRangeText(int popularity) {
    // The range is cut to the limits of the score: 73 reads 68–78, 7 reads 5–12 and 98 reads
    // 93–100.
    return QString::number(std::max(popularity - 5, 5)) + QStringLiteral("\u2013") + QString::number(std::min(popularity + 5, 100));
}

QString popularityCaption(int popularity) {
    return popularityLabel(popularity) + QStringLiteral(" \u00B7 ") + popularityRangeText(popularity);
}

Tint popularityTint(int popularity) {
    // These limits are the ones popularityLabel uses; change both together, or a label will appear
    // in another band's colour.
    if (popularity <= 10) return Tint::Secondary;
    if (popularity <= 30) return Tint::Blue;
    if (popularity <= 60) return Tint::Green;
    return Tint::Purple;
}

QString difficultyVerdict(int difficulty) {
    if (difficulty <= 34) return QStringLiteral("Underserved \u2014 go for it");
    if (difficulty <= 64) return QStringLiteral("Competitive but breakable");
    return QStringLiteral("Crowded \u2014 niche it down");
}

Tint difficultyTint(int difficulty) {
    // Same limits as difficultyVerdict, so text and colour change at the same score.
    if (difficulty <= 34) return Tint::Green;
    if (difficulty <= 64) return Tint::Orange;
    return Tint::Red;
}

QString formatRating(double rating) { return QString::asprintf("%.1f", rating); }

const QString kPopularityHelp = QStringLiteral(
    "Computed 5\u2013100 popularity index from rating-count of top results, total result count, and title-hit density. "
    "Reputable indie ASO tools use the same signals \u2014 Apple's own search-volume score isn't exposed to third-party apps.");
