#pragma once

#include "connect/ASCCredentials.h"
#include "ui/CredentialsWatch.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class CredentialsStore;
class GlassCard;
class QVBoxLayout;

// What the App Store Connect figure screens (analytics, crashes, conversion
// funnel) share: the credentials they read, the section column under their
// header that is rebuilt from the model, the load each time the screen comes
// into view once the stored credentials are read (and again for other
// credentials, after the old account's figures are dropped), and the orange
// notice card above the figures.
class AnalyticsScreen : public QWidget {
    Q_OBJECT
public:
    ~AnalyticsScreen() override;

protected:
    // `credentials`: where the screen reads them (it loads each time it is
    // shown); none: the stored credentials of `store` (none: the shared store),
    // whose changes rebuild the screen; `follows`: whether a change of the
    // vendor number alone (which only the sales reports use) drops and reloads the figures.
    AnalyticsScreen(std::function<ASCCredentials()> credentials, CredentialsStore *store, QWidget *parent,
                    CredentialsWatch::Follows follows = CredentialsWatch::Follows::vendorNumberToo);

    ASCCredentials credentials() const;
    // Where the credentials stand: reading while the keyring hasn't answered (the
    // screen shows loading, not "connect"), unreadable when it failed (keyringError()).
    CredentialsWatch::State credentialsState() const;
    QString keyringError() const;
    // The stored fields the settings form refuses (CredentialsStore::refusedFields);
    // none when the screen was handed its credentials.
    QStringList refusedFields() const;
    // The figures, lists and errors of the credentials that were cleared or replaced go.
    virtual void dropAccount() = 0;

    // Adds the column of sections under the header, `spacing` apart, and the
    // stretch below it; rebuildSections() fills m_sections.
    void addSections(QVBoxLayout *column, int spacing);

    // Rebuilds the sections once the event loop is back (many model signals, one rebuild).
    void scheduleRebuild();
    // Rebuilds the sections now and shows them. The focus held by a widget of
    // the sections goes to the widget made in its place (the same kind, name
    // and place among its siblings, in the same card); with none there (the
    // button of a step that is done) it waits on the screen itself, off the
    // sidebar, for an outcome line to take it (OutcomeLine); a widget there
    // that is disabled (a Refresh that runs) takes it back once enabled.
    void rebuild();
    virtual void rebuildSections() = 0;

    // Started each time the screen comes into view with complete credentials.
    virtual QCoro::Task<> firstLoad() = 0;
    void showEvent(QShowEvent *event) override;

    // A card holding one orange notice line (a status, a missing piece, a gap in
    // the figures); `trailing` (a Retry button) stands at its right. Its text
    // is the card's child named "noticeText".
    GlassCard *noticeCard(const QString &objectName, const QString &symbol, const QString &text, QWidget *trailing = nullptr);

    QVBoxLayout *m_sections = nullptr;

private:
    void startLoad();

    std::function<ASCCredentials()> m_credentials;
    CredentialsStore *m_store = nullptr;
    CredentialsWatch *m_watch = nullptr;
    bool m_rebuildPending = false;
    QStringList m_focusWaits;   // where the control stands that the screen holds the focus for, disabled meanwhile
};
