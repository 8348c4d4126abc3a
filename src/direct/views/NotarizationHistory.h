#pragma once

#include "store/NotarizationSubmission.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;

// The history rows: one painted row per submission, newest first, with its
// copy and delete buttons drawn in the row, so a long history costs no widgets.
class HistoryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setSubmissions(QList<NotarizationSubmission> submissions);
    const NotarizationSubmission &submission(int row) const { return m_submissions.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<NotarizationSubmission> m_submissions;
};

class HistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 46;

    HistoryDelegate(std::function<void(const NotarizationSubmission &)> onCopy,
                    std::function<void(const NotarizationSubmission &)> onDelete, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The row's buttons from the keyboard: Delete (or Backspace) deletes the
    // record, Copy copies its submission ID. True when the key was one of them.
    bool handleKey(const QKeyEvent &key, const NotarizationSubmission &submission) const;

    static QRect copyButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);

private:
    std::function<void(const NotarizationSubmission &)> m_onCopy;
    std::function<void(const NotarizationSubmission &)> m_onDelete;
};
