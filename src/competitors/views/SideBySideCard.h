#pragma once

#include "store/MetadataDraft.h"
#include "store/TrackedCompetitor.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

// The "Side-by-side" card of Compare & Gaps: the chosen draft as the "You"
// column, then one column per picked competitor from its newest snapshot,
// each 240 wide, in a row that scrolls sideways.
class SideBySideCard final : public QWidget {
    Q_OBJECT
public:
    struct Competitor {
        TrackedCompetitor competitor;
        std::optional<CompetitorSnapshot> latest;
    };

    explicit SideBySideCard(QWidget *parent = nullptr);

    void setContent(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales, const QList<Competitor> &competitors);
    // The columns, "You" first.
    QList<QWidget *> columns() const;

private:
    QWidget *youColumn(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales, QWidget *parent);
    QWidget *competitorColumn(const Competitor &competitor, QWidget *parent);

    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_row;
};
