/*
 * Presents the testers held by the screen model as a flat list without keeping a copy: row counts
 * and values are read from it on each call. Its signals are turned into the resets and repaints a
 * view needs.
 */
#include "launch/BetaTesterListModel.h"

#include "launch/TestFlightModel.h"
#include "launch/TestFlightTexts.h"

BetaTesterListModel::BetaTesterListModel(TestFlightModel &model, QObject *parent) : QAbstractListModel(parent), m_model(model) {
    // The screen model's list has already changed when this runs, so there is no row-by-row
    // difference to report, only a full reset.
    connect(&m_model, &TestFlightModel::testersChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&m_model, &TestFlightModel::removingChanged, this, [this] {
        // An empty list has no valid first or last index, hence the check. All rows are reported,
        // but only for the removing role.
        if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {removingRole});
    });
}

int BetaTesterListModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children, so a valid parent gives 0, as a flat list model must.
    return parent.isValid() ? 0 : int(m_model.testers().size());
}

QVariant BetaTesterListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto &tester = m_model.testers().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case emailRole: return TestFlightTexts::testerEmail(tester);
    case nameRole: return TestFlightTexts::testerName(tester);
    case stateRole: return tester.state ? TestFlightTexts::titleCase(*tester.state) : QString();
    case removingRole: return m_model.isRemoving(tester.id);
    case idRole: return tester.id;
    case Qt::AccessibleTextRole: {
        QStringList parts{TestFlightTexts::testerEmail(tester)};
        if (const auto name = TestFlightTexts::testerName(tester); !name.isEmpty()) parts.append(name);
        if (tester.state) parts.append(TestFlightTexts::titleCase(*tester.state));
        return parts.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

QHash<int, QByteArray> BetaTesterListModel::roleNames() const {
    return {{emailRole, "email"}, {nameRole, "name"}, {stateRole, "state"}, {removingRole, "removing"}, {idRole, "id"}};
}
