#pragma once

#include "launch/TestFlightModel.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// One beta group as a tickable row of a sheet: a check box, the kind symbol,
// the name and the kind. The promote sheet words the kind as a second line
// ("Internal · no review needed"), the add-tester sheet puts it at the end.
// A click anywhere on the row ticks it.
class GroupToggle final : public QWidget {
    Q_OBJECT
public:
    enum class Style { promote, addTester };
    GroupToggle(const TestFlightModel::ASCBetaGroup &group, Style style, QWidget *parent = nullptr);
    QCheckBox *box() const { return m_box; }
    const QString &groupID() const { return m_groupID; }
    QString kindText() const { return m_kind; }

    // Replaces the `old` toggles in `column` (whose stretch stays last) with one
    // per group, ticked as `isTicked` says; a toggle that changes calls `setTicked`.
    static QList<GroupToggle *> fill(QVBoxLayout *column, const QList<GroupToggle *> &old,
                                     const QList<TestFlightModel::ASCBetaGroup> &groups, Style style,
                                     const std::function<bool(const QString &)> &isTicked,
                                     const std::function<void(const QString &, bool)> &setTicked);
    // A borderless scroll area of at most `maxHeight` holding a column of rows `spacing` apart.
    static QScrollArea *area(int maxHeight, int spacing, QVBoxLayout *&column, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_groupID;
    QString m_kind;
    QCheckBox *m_box;
};

// A sheet's title: title-2 size, bold.
QLabel *sheetTitle(const QString &text, QWidget *parent);
