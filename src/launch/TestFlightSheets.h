#pragma once

#include "launch/TestFlightModel.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

// The state of the promote-build sheet: the ticked groups and the request in
// flight. It works with the credentials the screen had when it built the
// sheet. Only ticked groups that are still among the model's groups are sent.
class PromoteBuildSheetModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PromoteBuildSheetModel)
public:
    PromoteBuildSheetModel(TestFlightModel &model, TestFlightModel::ASCBuild build, ASCCredentials credentials,
                           QObject *parent = nullptr);

    TestFlightModel &model() const { return m_model; }
    const TestFlightModel::ASCBuild &build() const { return m_build; }
    bool isTicked(const QString &groupID) const { return m_ticked.contains(groupID); }
    void setTicked(const QString &groupID, bool ticked);
    bool isSubmitting() const { return m_isSubmitting; }
    // The groups that would be sent now.
    QStringList groupIDs() const { return m_model.currentGroupIDs(m_ticked); }
    // "Promote to 2 groups", "Promote to 1 group"; "Promoting…" while sending.
    QString confirmTitle() const;
    bool canConfirm() const { return !m_isSubmitting && !groupIDs().isEmpty(); }
    bool canCancel() const { return !m_isSubmitting; }
    // Sends the promotion; true when accepted (the sheet then closes).
    QCoro::Task<bool> confirm();

Q_SIGNALS:
    void changed();

private:
    TestFlightModel &m_model;
    TestFlightModel::ASCBuild m_build;
    ASCCredentials m_credentials;
    QSet<QString> m_ticked;
    bool m_isSubmitting = false;
};

// The state of the add-tester sheet: the typed texts, the ticked groups
// (the group the screen shows is ticked at the start) and the request in
// flight. The e-mail is sent trimmed and must have one "@" with text on both
// sides; the names are sent as typed.
class AddTesterSheetModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddTesterSheetModel)
public:
    AddTesterSheetModel(TestFlightModel &model, ASCCredentials credentials, QObject *parent = nullptr);

    TestFlightModel &model() const { return m_model; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &name) { m_firstName = name; }
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &name) { m_lastName = name; }
    bool isTicked(const QString &groupID) const { return m_ticked.contains(groupID); }
    void setTicked(const QString &groupID, bool ticked);
    bool isSubmitting() const { return m_isSubmitting; }
    QStringList groupIDs() const { return m_model.currentGroupIDs(m_ticked); }
    // "Add tester"; "Adding…" while sending.
    QString confirmTitle() const;
    bool canConfirm() const;
    bool canCancel() const { return !m_isSubmitting; }
    // Sends the invitation; true when accepted (the sheet then closes).
    QCoro::Task<bool> confirm();

Q_SIGNALS:
    void changed();

private:
    TestFlightModel &m_model;
    ASCCredentials m_credentials;
    QString m_email, m_firstName, m_lastName;
    QSet<QString> m_ticked;
    bool m_isSubmitting = false;
};
