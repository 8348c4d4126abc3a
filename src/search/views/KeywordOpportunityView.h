#pragma once

#include "platform/Clock.h"
#include "search/KeywordOpportunityModel.h"

#include <QAbstractButton>
#include <QWidget>

class GlassCard;
class ObjectStore;
class PullFromASCButton;
class QComboBox;
class QLabel;
class QPushButton;
class NumberField;
class QVBoxLayout;
class ToggleSwitch;

// A tracked competitor to compare against: a check circle and the name on a
// rounded fill, the accent colour while it is on.
class CompetitorChip : public QAbstractButton {
    Q_OBJECT
public:
    CompetitorChip(const QString &text, bool on, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One result of the table: check box, term, score, competitors and frequency,
// the sample clause under them. A click anywhere toggles it.
class OpportunityRow : public QAbstractButton {
    Q_OBJECT
public:
    OpportunityRow(const KeywordOpportunity &opportunity, bool ticked, QWidget *parent = nullptr);
    const KeywordOpportunity &opportunity() const { return m_opportunity; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The colour of a score: secondary below 25, blue to 49, green to 74, purple from 75.
    static QColor scoreColor(int score, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lineHeight() const;

    KeywordOpportunity m_opportunity;
};

// The "Keyword Opportunity" tool: choose a draft and tracked competitors, set
// filters, find the terms the competitors use and the draft doesn't, and act
// on the ticked results.
class KeywordOpportunityView : public QWidget {
    Q_OBJECT
public:
    // clock: the app's (its import sheet stamps the draft it makes).
    explicit KeywordOpportunityView(ObjectStore &store, const Clock &clock = Clock::system(), QWidget *parent = nullptr);

    KeywordOpportunityModel &model() const { return *m_model; }

    // What the screen shows, for tests and the screenshot.
    QComboBox *draftPicker() const { return m_draftPicker; }
    QPushButton *runButton() const { return m_runButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QList<CompetitorChip *> chips() const;
    QList<OpportunityRow *> rows() const;
    QWidget *statusCard() const;
    QWidget *resultsCard() const;
    QPushButton *appendButton() const { return m_appendButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QLabel *selectedCountLabel() const { return m_selectedCount; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    GlassCard *buildInputsCard();
    void buildDraftRow();
    void buildCompetitorArea();
    QWidget *buildFilters();
    GlassCard *buildResultsCard();
    void showInputs();
    void showResults();
    void showStatus();

    ObjectStore &m_store;
    const Clock &m_clock;
    KeywordOpportunityModel *m_model = nullptr;

    QLabel *m_competitorCount = nullptr;
    QVBoxLayout *m_draftArea = nullptr;
    QComboBox *m_draftPicker = nullptr;
    int m_draftRowDrafts = -1;   // the number of drafts the draft row was built for (0: the empty row)
    QVBoxLayout *m_competitorArea = nullptr;
    QList<CompetitorChip *> m_chips;
    ToggleSwitch *m_bigrams = nullptr;
    ToggleSwitch *m_trigrams = nullptr;
    NumberField *m_minLength = nullptr;
    QComboBox *m_countryPicker = nullptr;
    QPushButton *m_runButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    GlassCard *m_statusCard = nullptr;
    QLabel *m_statusText = nullptr;
    GlassCard *m_resultsCard = nullptr;
    QLabel *m_resultsCountLabel = nullptr;
    QLabel *m_selectedCount = nullptr;
    QComboBox *m_sortPicker = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<OpportunityRow *> m_rows;
    QPushButton *m_appendButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};
