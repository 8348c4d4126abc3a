#pragma once

#include "listing/ListingEdits.h"
#include "listing/ListingField.h"
#include "platform/Clock.h"
#include "store/AppStoreLocale.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

class ObjectStore;

// The localization grid: one draft as a matrix of locales × listing fields.
// Every cell edit is buffered and saved shortly after (ListingEdits); cells
// over their limit and keyword cells repeating words of their own locale's
// name or subtitle are counted in three tiles.
class LocalizationGridModel : public QObject {
    Q_OBJECT
public:
    // The grid's columns, in display order.
    static const QList<ListingField> &fields();
    struct Column {
        QString label;
        int limit = 0;
        int width = 0;
        bool isMultiline = false;
        QString placeholder;
    };
    static Column column(ListingField field);

    static constexpr int cellHeight = 64;
    static constexpr int cellHeightMultiline = 84;
    static constexpr int localeColumnWidth = 130;
    // The tallest field of the row: 84 with the six fields.
    static int rowHeight();

    // One row: the draft's own locale (no entry) or one further locale.
    struct LocaleRow {
        QString locale;
        std::optional<LocaleMetadata> entry;
        bool isPrimary() const { return !entry.has_value(); }
    };

    enum class CounterTone { secondary, warning, over };
    // Red over the limit, orange above 85 % of it, secondary otherwise.
    static CounterTone counterTone(int count, int limit);

    // How long a status message stays: 2.5 s.
    static constexpr std::chrono::milliseconds defaultStatusDuration{2500};

    LocalizationGridModel(ObjectStore &store, const Clock &clock, QObject *parent = nullptr);
    ~LocalizationGridModel() override;

    ListingEdits &edits() { return m_edits; }

    const QList<MetadataDraft> &drafts() const { return m_drafts; }
    QString selectedDraftIDString() const { return m_selectedDraftIDString; }
    void setSelectedDraftIDString(const QString &text);
    // When the screen comes into view: remembers the newest draft when nothing is chosen.
    void onAppear();
    // The draft whose identifier text is chosen, else the newest draft, else none.
    std::optional<MetadataDraft> selectedDraft() const;

    // The primary row first, then the further locales by code (stable).
    QList<LocaleRow> rows() const;
    static QList<LocaleRow> rows(const MetadataDraft &draft, const QList<LocaleMetadata> &locales);

    QString value(ListingField field, const LocaleRow &row) const;
    // Writes the cell's record, stamps only that record, and saves shortly after.
    void setValue(ListingField field, const LocaleRow &row, const QString &text);
    bool isOverLimit(ListingField field, const LocaleRow &row) const;
    static QString cellKey(const LocaleRow &row, ListingField field);

    // The words of a text: split at space, comma, semicolon, line feed and
    // tab, punctuation trimmed from both ends, only words of 3 or more
    // characters, each once.
    static QSet<QString> keywordTokens(const QString &text);
    // How many distinct keyword words also stand in the row's name or subtitle.
    static int wastedKeywordCount(const QString &keywords, const QString &appName, const QString &subtitle);
    int wastedKeywordCount(const LocaleRow &row) const;

    // The three tiles.
    int localeCount() const { return int(rows().size()); }
    int overBudgetCount() const;
    int wastedKeywordWords() const;

    bool hasLocale(const QString &code) const;
    static bool hasLocale(const QString &code, const MetadataDraft &draft, const QList<LocaleMetadata> &locales);
    // Adds an empty further locale (the draft's own updatedAt stays) and says "Added <code>".
    void addLocale(const QString &code);

    QString statusMessage() const { return m_statusMessage; }
    bool statusIsError() const { return m_statusIsError; }
    void setStatus(const QString &message, bool isError);
    void setStatusDuration(std::chrono::milliseconds duration) { m_statusDuration = duration; }

    void flush() { m_edits.flush(); }

Q_SIGNALS:
    void changed();

private:
    void reload();

    ObjectStore &m_store;
    const Clock &m_clock;
    ListingEdits m_edits;
    QList<MetadataDraft> m_drafts;
    QList<LocaleMetadata> m_locales;
    QString m_selectedDraftIDString;
    QString m_statusMessage;
    bool m_statusIsError = false;
    std::chrono::milliseconds m_statusDuration = defaultStatusDuration;
};
