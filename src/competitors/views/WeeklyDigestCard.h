#pragma once

#include "ai/GenerationResults.h"

#include <QWidget>

#include <functional>
#include <optional>

class CompetitorActivityModel;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct CompetitorChange;

// The content of the activity screen's "AI weekly digest" card: the title row
// with its button, then either the explanation or the last digest (overview,
// "Take action" and "Watch", four entries each). The button asks `changes`
// for the change list at the moment it is pressed.
class WeeklyDigestCard final : public QWidget {
    Q_OBJECT
public:
    WeeklyDigestCard(CompetitorActivityModel &model, std::function<QList<CompetitorChange>()> changes, QWidget *parent = nullptr);

    QPushButton *generateButton() const { return m_generate; }
    QLabel *explanation() const { return m_explanation; }
    QWidget *digestArea() const { return m_digestArea; }

    void sync();

private:
    void rebuildDigest();

    CompetitorActivityModel &m_model;
    std::function<QList<CompetitorChange>()> m_changes;
    QPushButton *m_generate;
    QLabel *m_explanation;
    QWidget *m_digestArea;
    QVBoxLayout *m_digestLayout;
    std::optional<CompetitorWeekDigest> m_shown;
};
