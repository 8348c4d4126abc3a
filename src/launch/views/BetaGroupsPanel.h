#pragma once

#include "launch/TestFlightModel.h"
#include "launch/views/TestFlightWidgets.h"

#include <QAbstractButton>
#include <QWidget>

class AdaptiveGridLayout;
class QLabel;

// One beta group as a selectable card: its kind symbol, name, kind (and
// "· Public link" when that is on) and a chevron; the chosen group is tinted
// and outlined in the accent colour.
class BetaGroupCard final : public QAbstractButton {
    Q_OBJECT
public:
    BetaGroupCard(const TestFlightModel::ASCBetaGroup &group, QWidget *parent = nullptr);
    const QString &groupID() const { return m_groupID; }
    QString detailText() const;   // "External · Public link"
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_groupID;
    QString m_detail;
    QWidget *m_content;
};

// The beta groups card's content: "Beta groups" with their count, then the
// groups as a grid of cards at least 240 wide, or the empty line. Pressing a
// card chooses the group and loads its testers.
class BetaGroupsPanel final : public CountedPanel {
    Q_OBJECT
public:
    explicit BetaGroupsPanel(TestFlightModel &model, QWidget *parent = nullptr);

    QList<BetaGroupCard *> cards() const { return m_cards; }
    int columnCount() const;

Q_SIGNALS:
    void groupPicked(const QString &groupID);

private:
    void rebuild();
    void syncSelection();

    TestFlightModel &m_model;
    QWidget *m_gridArea;
    AdaptiveGridLayout *m_grid;
    QList<BetaGroupCard *> m_cards;
};
