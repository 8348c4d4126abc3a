#pragma once

#include "launch/TestFlightModel.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

// What the promote and add-tester sheets share: the ticked groups, the
// request in flight and the credentials the screen had when it built the
// sheet. Only ticked groups that are still among the model's groups are sent.
class GroupPickingSheetModel : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupPickingSheetModel)
public:
    TestFlightModel &model() const { return m_model; }
    bool isTicked(const QString &groupID) const { return m_ticked.contains(groupID); }
    void setTicked(const QString &groupID, bool ticked);
    bool isSubmitting() const { return m_isSubmitting; }
    bool canCancel() const { return !m_isSubmitting; }
    // The press runs and only reads yet (TestFlightModel::readsFirst): the confirm button says "Reading…".
    bool readsFirst() const { return m_isSubmitting && m_model.readsFirst(m_sentKey); }
    // Why the last request failed, said in the sheet; gone when the next one is sent.
    std::optional<QString> failure() const { return m_failure; }
    // While the request runs: what it waits for, and whether its read-back
    // found it yet (the screen's line of the write, TestFlightModel::writeNote).
    std::optional<QString> progress() const;
    // The groups that would be sent now, in the order of the model's groups.
    QStringList groupIDs() const { return m_model.currentGroupIDs(m_ticked); }
    // A note, drawn as one (not as a failure): the request App Store Connect
    // didn't answer and doesn't show yet, the line of its watch
    // (TestFlightModel::writeWatched), or that nothing was sent ("Nothing was
    // sent: …"). The end of the watch of the request the sheet sent replaces
    // it (and a failure), whatever the last press was answered, also when
    // the watch ended while a press ran; gone when the next request is sent.
    std::optional<QString> watching() const { return m_watching; }

    virtual QString confirmTitle() const = 0;
    virtual bool canConfirm() const = 0;
    // Sends the sheet's request; true when it is over (the sheet then closes):
    // accepted, or unanswered, which the screen's status line then says (the
    // sheet is no place to send it again from). Nothing is sent while the
    // confirm button would be off.
    QCoro::Task<bool> confirm();

Q_SIGNALS:
    void changed();
    // The watch found the request the sheet would send now made: it is over,
    // as an accepted one is (the sheet then closes). Not while one is sent.
    void madeLater();

protected:
    GroupPickingSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent);
    const ASCCredentials &credentials() const { return m_credentials; }
    virtual QCoro::Task<bool> send() = 0;
    // The key of the write the sheet would send now (TestFlightModel::inviteKey, promotionKey).
    virtual QString writeKey() const = 0;
    // The note says what the record of that write holds (TestFlightModel::heldLineOf), when
    // it holds one not confirmed or found by the watch since: a sheet opened later says it.
    void showHeld();

private:
    TestFlightModel &m_model;
    ASCCredentials m_credentials;
    QSet<QString> m_ticked;
    bool m_isSubmitting = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_watching;
    // The watch of the request sent ended while a press ran: whether found, and its line.
    std::optional<std::pair<bool, QString>> m_endedMeanwhile;
    // The watch of the last request sent ended (found, its line): the sheet says so.
    void takeUpEnd(bool found, const QString &line);
    std::optional<QString> m_heldShown;   // the line showHeld put in the note
    QString m_sentKey;   // the write of the last request sent
    QStringList m_sentGroups;   // and the groups it went to
};

// The promote-build sheet: no group is ticked at the start.
class PromoteBuildSheetModel final : public GroupPickingSheetModel {
    Q_OBJECT
public:
    PromoteBuildSheetModel(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                           QObject *parent = nullptr);

    const TestFlightModel::ASCBuild &build() const { return m_build; }
    // "Promote to 2 groups", "Promote to 1 group"; "Reading…" while the press
    // reads first, "Promoting…" while sending.
    QString confirmTitle() const override;
    bool canConfirm() const override { return !isSubmitting() && !groupIDs().isEmpty(); }

protected:
    QCoro::Task<bool> send() override;
    QString writeKey() const override { return TestFlightModel::promotionKey(m_build.id); }

private:
    TestFlightModel::ASCBuild m_build;
};

// The add-tester sheet: the group the screen shows is ticked at the start.
// The e-mail is sent trimmed and must have one "@" with text on both sides;
// the names are sent as typed.
class AddTesterSheetModel final : public GroupPickingSheetModel {
    Q_OBJECT
public:
    AddTesterSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &name) { m_firstName = name; }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &name) { m_lastName = name; }
    // "Add tester"; "Reading…" while the press reads first, "Adding…" while sending.
    QString confirmTitle() const override;
    bool canConfirm() const override;

protected:
    QCoro::Task<bool> send() override;
    QString writeKey() const override;

private:
    QString m_email, m_firstName, m_lastName;
};
