#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One finding of the keyword field check.
struct MetadataDuplicate {
    // In the order the card lists them.
    enum class Kind { keywordAlsoInTitleOrSubtitle = 0, repeatedInKeywords = 1, fillerWord = 2 };

    Kind kind = Kind::repeatedInKeywords;
    QString word;
    QString where;   // keywordAlsoInTitleOrSubtitle only: "app name" or "subtitle"

    static MetadataDuplicate alsoIn(QString word, QString where) {
        return {Kind::keywordAlsoInTitleOrSubtitle, std::move(word), std::move(where)};
    }
    static MetadataDuplicate repeated(QString word) { return {Kind::repeatedInKeywords, std::move(word), {}}; }
    static MetadataDuplicate filler(QString word) { return {Kind::fillerWord, std::move(word), {}}; }

    // The advice sentence, with the word in straight single quotes.
    QString message() const;
    // "Wasted characters", "Duplicate", "Filler".
    QString badgeText() const;

    // Same kind and same texts; `where` only counts for the first kind.
    friend bool operator==(const MetadataDuplicate &a, const MetadataDuplicate &b);
};

size_t qHash(const MetadataDuplicate &finding, size_t seed = 0);

// Finds what earns nothing in a keywords field: words the store already
// indexes from the app name or subtitle, words repeated within the field, and
// generic filler words; and counts the characters they take. Words are
// compared lower-cased (locale-independent) and under canonical equivalence.
namespace MetadataDuplicateChecker {

// The 24 generic words with no search value.
const QSet<QString> &fillerWords();

// The words of a text, lower-cased, in order, repeats kept. Everything that
// is neither a letter nor a number separates words: "photo-editor" gives
// photo and editor, "don't" gives don and t, "mp3" stays one word.
QStringList tokenize(const QString &text);

// The keywords field's comma-separated entries, trimmed of spaces and tabs,
// lower-cased; empty entries are dropped.
QStringList entries(const QString &keywordsField);

// The findings: first every word also in the app name (else the subtitle),
// then every repeated word, then every filler word not already reported as
// indexed; within a kind, in the order the words first appear in the field.
QList<MetadataDuplicate> analyze(const QString &appName, const QString &subtitle, const QString &keywordsField);

// The user-perceived characters spent on flagged words: every occurrence of
// a flagged word counts, the first of a repeated one too; separators never do.
int wastedCharacterCount(const QString &keywordsField, const QList<MetadataDuplicate> &findings);

}
