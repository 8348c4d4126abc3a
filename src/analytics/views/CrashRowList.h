#pragma once

#include "analytics/CrashesModel.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CrashRow;
class QTimer;
class QVBoxLayout;

// The build rows of the crashes screen, one widget per row, kept by the row's
// identity (its app and build): a new list inserts, moves, updates or removes
// only the rows that differ, and a row whose figures are unchanged is left
// alone. The rows follow the order they are given. The work is done a few
// milliseconds at a time, within the turn's TurnBudget, so hundreds of rows
// given at once fill in over a few turns without holding the window.
class CrashRowList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrashRowList)
public:
    static constexpr int rowsPerBlock = 24;

    // `focusBefore` gives the control that comes before the first row when Tab walks the screen.
    // Each row's age (CrashesModel::ageText) and its upload date are told by `model` and its clock.
    CrashRowList(const CrashesModel &model, std::function<QWidget *()> focusBefore, QWidget *parent = nullptr);
    ~CrashRowList() override;

    // Shows `rows` in their order; the row of `expanded` lists its signatures
    // under the heading of `type`. Starts at once and goes on over the next turns.
    void setRows(QList<CrashesModel::Row> rows, std::optional<QString> expanded, ASC::DiagnosticType type);
    // Every row given last is shown, in place and as given.
    bool isWhole() const { return m_cursor >= m_target.size() && m_stale.isEmpty(); }
    // The rows shown, top to bottom.
    QList<CrashRow *> rows() const { return m_order; }

    // "Shared with build 999." / "Shared with builds 999 and 998." / "… 999, 998 and 997."
    static QString sharedText(const QStringList &builds);

Q_SIGNALS:
    // The header of the row of `buildID` was pressed.
    void toggled(const QString &buildID);
    // A turn's piece of work is done (the list may still be filling).
    void worked();

private:
    void work();
    CrashRow *place(qsizetype at, const CrashesModel::Row &row);
    void followInTabOrder(qsizetype at);
    void block(qsizetype at, CrashRow *row);
    void unblock(CrashRow *row);

    const CrashesModel &m_model;
    std::function<QWidget *()> m_focusBefore;
    QVBoxLayout *m_layout = nullptr;   // the blocks of rows
    QTimer *m_next = nullptr;
    QList<CrashesModel::Row> m_target;
    std::optional<QString> m_expanded;
    ASC::DiagnosticType m_type = ASC::DiagnosticType::hangs;
    qsizetype m_cursor = 0;          // rows before it are in place and up to date
    QList<CrashRow *> m_stale;       // rows no longer given, deleted a turn's worth at a time
    QList<CrashRow *> m_order;       // the rows in the layout, top to bottom
    QHash<QString, CrashRow *> m_byKey;
};

// One build row: a header button over the whole width (badge, app and
// version, summary with the age of held figures, total and signature
// count, chevron) that toggles the row's signature list below it.
class CrashRow final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrashRow)
public:
    explicit CrashRow(QWidget *parent = nullptr);
    ~CrashRow() override;
    // Shows the row, its upload date relative to `now`, and `age` (how old
    // its figures are, empty for a row just read) after its summary; nothing
    // is touched when it shows this already.
    void set(const CrashesModel::Row &row, bool expanded, ASC::DiagnosticType type, const QString &age, const QDateTime &now);
    const CrashesModel::Row &row() const { return m_row; }
    QWidget *header() const;
    static QString key(const CrashesModel::Row &row);

Q_SIGNALS:
    void pressed(const QString &buildID);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void present(bool signaturesChanged);
    void setSignatures(bool shown);
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    CrashesModel::Row m_row;
    bool m_expanded = false;
    ASC::DiagnosticType m_type = ASC::DiagnosticType::hangs;
    QString m_age;        // "Read 3 hours ago", or empty
    QString m_uploaded;   // the upload date, relative to the last set()
    bool m_shown = false;   // set() has shown a row
};
