#pragma once

#include <QAbstractListModel>

class TestFlightModel;

// The chosen group's testers as a list for a list view, so a group of
// thousands scrolls without a widget per tester. Follows the screen model:
// a new list resets it, a removal starting or ending repaints its row.
class BetaTesterListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BetaTesterListModel)
public:
    enum Role {
        emailRole = Qt::UserRole + 1,   // the e-mail, "—" when absent (also the display text)
        nameRole,                       // first and last name; empty when neither
        stateRole,                      // the state in title case; empty when absent
        removingRole,                   // a removal of this tester is under way, or another write of them settles
        idRole,
    };

    explicit BetaTesterListModel(TestFlightModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    TestFlightModel &m_model;
};
