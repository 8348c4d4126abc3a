#include "launch/TestFlightSheets.h"

#include "launch/TestFlightTexts.h"

#include <QPointer>

namespace {

void tick(QSet<QString> &ticked, const QString &groupID, bool on) {
    if (on)
        ticked.insert(groupID);
    else
        ticked.remove(groupID);
}

}

// ---- Promote --------------------------------------------------------------------------------

PromoteBuildSheetModel::PromoteBuildSheetModel(TestFlightModel &model, TestFlightModel::ASCBuild build,
                                               ASCCredentials credentials, QObject *parent)
    : QObject(parent), m_model(model), m_build(std::move(build)), m_credentials(std::move(credentials)) {
    connect(&m_model, &TestFlightModel::groupsChanged, this, &PromoteBuildSheetModel::changed);
}

void PromoteBuildSheetModel::setTicked(const QString &groupID, bool ticked) {
    tick(m_ticked, groupID, ticked);
    Q_EMIT changed();
}

QString PromoteBuildSheetModel::confirmTitle() const {
    if (m_isSubmitting) return QStringLiteral("Promoting\u2026");
    const auto count = groupIDs().size();
    return QStringLiteral("Promote to ") + QString::number(count) + QStringLiteral(" group") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<bool> PromoteBuildSheetModel::confirm() {
    if (!canConfirm()) co_return false;
    QPointer self(this);
    m_isSubmitting = true;
    Q_EMIT changed();
    const bool accepted = co_await m_model.promoteBuild(m_build, groupIDs(), m_credentials);
    if (!self) co_return accepted;
    m_isSubmitting = false;
    Q_EMIT changed();
    co_return accepted;
}

// ---- Add tester --------------------------------------------------------------------------------

AddTesterSheetModel::AddTesterSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent)
    : QObject(parent), m_model(model), m_credentials(std::move(credentials)) {
    if (const auto shown = m_model.selectedGroupID()) m_ticked.insert(*shown);
    connect(&m_model, &TestFlightModel::groupsChanged, this, &AddTesterSheetModel::changed);
}

void AddTesterSheetModel::setEmail(const QString &email) {
    m_email = email;
    Q_EMIT changed();
}

void AddTesterSheetModel::setTicked(const QString &groupID, bool ticked) {
    tick(m_ticked, groupID, ticked);
    Q_EMIT changed();
}

QString AddTesterSheetModel::confirmTitle() const {
    return m_isSubmitting ? QStringLiteral("Adding\u2026") : QStringLiteral("Add tester");
}

bool AddTesterSheetModel::canConfirm() const {
    return !m_isSubmitting && TestFlightTexts::invitationEmail(m_email) && !groupIDs().isEmpty();
}

QCoro::Task<bool> AddTesterSheetModel::confirm() {
    if (!canConfirm()) co_return false;
    QPointer self(this);
    m_isSubmitting = true;
    Q_EMIT changed();
    const bool accepted = co_await m_model.addTester(*TestFlightTexts::invitationEmail(m_email), m_firstName, m_lastName,
                                                     groupIDs(), m_credentials);
    if (!self) co_return accepted;
    m_isSubmitting = false;
    Q_EMIT changed();
    co_return accepted;
}
