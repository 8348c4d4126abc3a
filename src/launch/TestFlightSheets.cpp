#include "launch/TestFlightSheets.h"

#include "launch/TestFlightTexts.h"
#include "platform/CountText.h"

#include <QPointer>

// ---- Shared --------------------------------------------------------------------------------

GroupPickingSheetModel::GroupPickingSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent)
    : QObject(parent), m_model(model), m_credentials(std::move(credentials)) {
    connect(&m_model, &TestFlightModel::groupsChanged, this, &GroupPickingSheetModel::changed);
    connect(&m_model, &TestFlightModel::writeFailed, this, [this](const QString &failure, bool note) {
        if (!m_isSubmitting) return;
        // "Nothing was sent: …" is a note, not a failure.
        if (note) m_watching = failure;
        else m_failure = failure;
        m_model.sayWriteFailure();
    });
    connect(&m_model, &TestFlightModel::statusChanged, this, [this] {
        if (m_isSubmitting) Q_EMIT changed();
    });
    // Not shown yet after its quick reads: not a failure, it may still appear.
    connect(&m_model, &TestFlightModel::writeWatched, this, [this](const QString &, const QString &line) {
        if (m_isSubmitting) m_watching = line;
    });
    // The watch of the sheet's request ends while the sheet is open and would
    // send the same: found, the request is over (also after a press that read
    // first and wasn't sent again); run out, its line says so.
    connect(&m_model, &TestFlightModel::watchEnded, this, [this](const QString &key, bool found, const QString &line) {
        if (key != m_sentKey) return;
        // Heard while a press runs (its question open): said once it is over, unless it sent the write again.
        if (m_isSubmitting) m_endedMeanwhile = std::pair(found, line);
        else takeUpEnd(found, line);
    });
}

void GroupPickingSheetModel::takeUpEnd(bool found, const QString &line) {
    // Groups ticked or unticked since, or another address: what the sheet would send now was never sent, and stays to be sent.
    if (found && m_sentKey == writeKey() && groupIDs() == m_sentGroups) {
        Q_EMIT madeLater();
        return;
    }
    // Whatever the last press said ("Nothing was sent: your first attempt … may still arrive") is overtaken.
    m_failure.reset();
    m_watching = line;
    Q_EMIT changed();
}

void GroupPickingSheetModel::showHeld() {
    // Over nothing, or over the line of another write held: a press's own note or failure stays.
    if (m_isSubmitting || (m_watching && m_watching != m_heldShown) || m_failure) return;
    m_heldShown = m_model.heldLineOf(writeKey());
    m_watching = m_heldShown;
}

std::optional<QString> GroupPickingSheetModel::progress() const {
    if (!m_isSubmitting) return std::nullopt;
    return m_model.writeNote();
}

void GroupPickingSheetModel::setTicked(const QString &groupID, bool ticked) {
    if (ticked)
        m_ticked.insert(groupID);
    else
        m_ticked.remove(groupID);
    Q_EMIT changed();
}

QCoro::Task<bool> GroupPickingSheetModel::confirm() {
    if (!canConfirm()) co_return false;
    QPointer self(this);
    m_isSubmitting = true;
    m_failure.reset();
    m_watching.reset();
    m_endedMeanwhile.reset();
    m_sentKey = writeKey();
    m_sentGroups = groupIDs();
    Q_EMIT changed();
    auto request = send();
    const bool accepted = co_await std::move(request);
    if (!self) co_return accepted;
    m_isSubmitting = false;
    Q_EMIT changed();
    // The watch ended while the press ran: said now, unless the press sent it again (a watch of its own, or answered).
    using State = UnansweredWrite::Watch::State;
    const auto ended = std::exchange(m_endedMeanwhile, std::nullopt);
    const auto now = UnansweredWrite::Writes::instance().watchOf(
        UnansweredWrite::accountOf(m_model.service().baseUrl(), m_credentials.accountID()), m_sentKey);
    if (!accepted && ended && (now.state == State::found || now.state == State::ranOut) && now.byWatch) takeUpEnd(ended->first, ended->second);
    co_return accepted;
}

// ---- Promote --------------------------------------------------------------------------------

PromoteBuildSheetModel::PromoteBuildSheetModel(TestFlightModel &model, TestFlightModel::ASCBuild build,
                                               ASCCredentials credentials, QObject *parent)
    : GroupPickingSheetModel(model, std::move(credentials), parent), m_build(std::move(build)) {
    showHeld();
}

QString PromoteBuildSheetModel::confirmTitle() const {
    if (isSubmitting()) return readsFirst() ? UnansweredWrite::readingLabel() : QStringLiteral("Promoting\u2026");
    const auto count = groupIDs().size();
    return QStringLiteral("Promote to ") + CountText::of(count) + QStringLiteral(" group") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QCoro::Task<bool> PromoteBuildSheetModel::send() {
    auto request = model().promoteBuild(m_build, groupIDs(), credentials());
    co_return co_await std::move(request);
}

// ---- Add tester --------------------------------------------------------------------------------

AddTesterSheetModel::AddTesterSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent)
    : GroupPickingSheetModel(model, std::move(credentials), parent) {
    if (const auto shown = model.selectedGroupID()) setTicked(*shown, true);
    connect(&model, &TestFlightModel::removingChanged, this, &AddTesterSheetModel::changed);
}

void AddTesterSheetModel::setEmail(const QString &email) {
    m_email = email;
    showHeld();
    Q_EMIT changed();
}

QString AddTesterSheetModel::confirmTitle() const {
    if (isSubmitting()) return readsFirst() ? UnansweredWrite::readingLabel() : QStringLiteral("Adding\u2026");
    return QStringLiteral("Add tester");
}

bool AddTesterSheetModel::canConfirm() const {
    const auto email = TestFlightTexts::invitationEmail(m_email);
    // Not while a removal of the address settles or is watched.
    return !isSubmitting() && email && !groupIDs().isEmpty() && !model().invitationBusy(*email);
}

QString AddTesterSheetModel::writeKey() const {
    const auto email = TestFlightTexts::invitationEmail(m_email);
    return email ? TestFlightModel::inviteKey(model().selectedAppID().value_or(QString()), *email) : QString();
}

QCoro::Task<bool> AddTesterSheetModel::send() {
    auto request = model().addTester(*TestFlightTexts::invitationEmail(m_email), m_firstName, m_lastName, groupIDs(), credentials());
    co_return co_await std::move(request);
}
