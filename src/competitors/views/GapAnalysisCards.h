#pragma once

#include "ai/GenerationResults.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CompetitorCompareModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The three pieces of Compare & Gaps that run and show the on-device model's
// analyses. Each reads the screen model; the buttons call `run`, which the
// screen binds to the operation with its picked draft and competitors.

// "AI gap analysis" with its run button.
class GapPromptRow final : public QWidget {
    Q_OBJECT
public:
    GapPromptRow(CompetitorCompareModel &model, std::function<void()> run, QWidget *parent = nullptr);
    QPushButton *runButton() const { return m_run; }
    void sync();

private:
    CompetitorCompareModel &m_model;
    QPushButton *m_run;
};

// The positioning line over four sections (gaps, differentiators, quick wins,
// risks) laid out in as many columns of 280 to 380 as the width allows.
class GapResultCard final : public QWidget {
    Q_OBJECT
public:
    explicit GapResultCard(QWidget *parent = nullptr);
    // Rebuilds only when the analysis differs from the one shown.
    void setAnalysis(const CompetitorGapAnalysis &analysis);
    QWidget *sectionGrid() const { return m_grid; }

private:
    QVBoxLayout *m_layout;
    QWidget *m_grid = nullptr;
    std::optional<CompetitorGapAnalysis> m_shown;
};

// The feature rows against "You" and one column per competitor of the last
// build, painted in one pass (a model may answer with many rows); row k of a
// feature's competitor numbers marks the column at position k − 1.
class ParityMatrix final : public QWidget {
    Q_OBJECT
public:
    static constexpr int featureWidth = 200, youWidth = 70, competitorWidth = 100, cellPadding = 8;
    // Feature names wrap to at most this many lines; competitor names to two.
    static constexpr int featureLines = 3;

    explicit ParityMatrix(QWidget *parent = nullptr);
    void setMatrix(const FeatureParityResult &parity, const QStringList &columns);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The top of each body row and the header's height, for tests.
    int headerHeight() const { return m_headerHeight; }
    qsizetype rowCount() const { return m_rows.size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int matrixWidth() const;
    FeatureParityResult m_parity;
    QStringList m_columns;
    QList<int> m_rows;   // the bottom of each body row
    int m_headerHeight = 0;
};

// "Feature parity matrix": the build button, the progress line, and the
// explanation, or the insight and the matrix of the last successful build.
class ParityMatrixCard final : public QWidget {
    Q_OBJECT
public:
    ParityMatrixCard(CompetitorCompareModel &model, std::function<void()> build, QWidget *parent = nullptr);
    QPushButton *buildButton() const { return m_build; }
    QLabel *progressLabel() const { return m_progressText; }
    bool showsProgress() const;
    bool showsExplanation() const;
    bool showsMatrix() const;
    ParityMatrix *matrix() const { return m_matrix; }
    void sync();

private:
    CompetitorCompareModel &m_model;
    QPushButton *m_build;
    QWidget *m_progress;
    QLabel *m_progressText;
    QLabel *m_explanation;
    QWidget *m_result;
    QLabel *m_insight;
    QScrollArea *m_scroll;
    ParityMatrix *m_matrix;
    std::optional<FeatureParityResult> m_shown;
    QStringList m_shownColumns;
};
