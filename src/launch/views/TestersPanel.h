#pragma once

#include "launch/TestFlightModel.h"

#include <QStyledItemDelegate>
#include <QWidget>

class BetaTesterListModel;
class ElidingLabel;
class QLabel;
class QListView;
class QPushButton;

// Paints one tester: avatar, e-mail, a detail line of the name and a state
// pill, and the trash button (dimmed while a removal runs). A press on the
// trash button asks for the row's removal through removeRequested.
class TesterRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // Where the trash button lies in a row's item rectangle.
    static QRect trashRect(const QRect &item);

Q_SIGNALS:
    void removeRequested(const QModelIndex &index);
};

// The testers card's content: the chosen group's name and tester count,
// "Copy public link" (when the group has one) and "Add tester", then the
// testers in a list view of their own (a group may have thousands), or the
// empty line, and a note when more testers may exist than were read (the
// page limit, or a further page that wasn't followed). While the group's
// testers load the header says so; when they couldn't be read it says
// "<group> · testers not read", with the reason and "Retry" under it.
class TestersPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TestersPanel(TestFlightModel &model, QWidget *parent = nullptr);

    QString headerText() const;
    QPushButton *copyLinkButton() const { return m_copyLink; }
    QPushButton *addTesterButton() const { return m_addTester; }
    QListView *list() const { return m_list; }
    bool showsEmptyLine() const;
    // The line under the list when App Store Connect listed more testers than were read; empty while hidden.
    QString cutNote() const;
    // Why the testers couldn't be read; empty while hidden.
    QString failureText() const;
    QPushButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void addTesterRequested();
    // "Retry" beside a failed read of the group's testers.
    void retryRequested();
    // The trash button (or Delete on a row) of a tester whose removal isn't under way.
    void removeRequested(const TestFlightModel::ASCBetaTester &tester);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void requestRemoval(const QModelIndex &index);

    TestFlightModel &m_model;
    BetaTesterListModel *m_testers;
    ElidingLabel *m_header;
    QPushButton *m_copyLink;
    QPushButton *m_addTester;
    QLabel *m_empty;
    QListView *m_list;
    QLabel *m_cutNote;
    QWidget *m_failureRow;
    QLabel *m_failure;
    QPushButton *m_retry = nullptr;
};
