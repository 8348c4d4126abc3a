#pragma once

#include "listing/MetadataDuplicateChecker.h"
#include "ui/views/GlassCard.h"

#include <QString>

class QLabel;
class QVBoxLayout;
class CapsuleLabel;
class SymbolLabel;

// The keyword field check at the foot of each listing form: the field's
// length against the store's 100 characters, a warning once it is over, and
// every finding of MetadataDuplicateChecker with the characters they waste.
class KeywordDuplicateCard : public GlassCard {
    Q_OBJECT
public:
    explicit KeywordDuplicateCard(QWidget *parent = nullptr);

    // The texts of the record the form edits; redraws when they change.
    void setFields(const QString &appName, const QString &subtitle, const QString &keywordsField);

    QString counterText() const;
    QString bannerText() const;    // empty while the field fits
    QString summaryText() const;   // "3 issues to fix", or the all-clear line
    QString wastedText() const;    // "~14 wasted chars", or empty
    QStringList findingMessages() const;

    // "Keywords field is 2 characters over Apple's 100-char limit. …"
    static QString overLimitText(int over);
    static QString issuesText(int count);
    static QString wastedBadgeText(int wasted);
    static QString allClearText();

private:
    void rebuild();

    QString m_appName, m_subtitle, m_keywords;
    bool m_built = false;
    QList<MetadataDuplicate> m_findings;
    int m_length = 0;
    int m_wasted = 0;

    QLabel *m_counter;
    SymbolLabel *m_banner;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    // The body: the all-clear line, or the summary row and a row per
    // finding. A row is kept and changed in place when the findings change,
    // so a key typed into a long keywords field touches the rows it changes.
    struct FindingRow {
        QWidget *row = nullptr;
        CapsuleLabel *badge = nullptr;
        QLabel *message = nullptr;
    };
    QWidget *m_allClear = nullptr;
    QWidget *m_summaryRow = nullptr;
    QLabel *m_issueCount = nullptr;
    CapsuleLabel *m_wastedBadge = nullptr;
    QList<FindingRow> m_rows;
    FindingRow makeRow();
};
