#pragma once

#include <QObject>
#include <QString>

class KeyringCredentialsStore;
class QTimer;

// What a screen that loads with credentials needs to know about them, in one
// place: whether they are ready, still being read from the keyring or
// missing, and when to load and when to drop what it shows.
//
//     m_watch = new CredentialsWatch(m_credentials, this);    // this: the screen (or its model)
//     connect(m_watch, &CredentialsWatch::loadDue, this, &MyView::load);
//     connect(m_watch, &CredentialsWatch::dropDue, m_model, &MyModel::clear);
//     connect(m_watch, &CredentialsWatch::changed, this, &MyView::sync);
//
// loadDue comes once the credentials are complete and the screen shows (at
// once when both already hold), and again after they changed (a replaced
// key, another account: it waits a moment, so changes close together load
// once). The forms that edit credentials hand them over whole, once the
// user has finished (CredentialsEditing), never per keystroke. A screen that is hidden meanwhile loads when it is
// shown next; an owner that isn't a widget counts as always shown.
// dropDue comes at once when the credentials that a load was started with
// change or are cleared (for Follows::vendorNumberToo, also when only the
// vendor number changes): the screen drops the data and errors of the old
// account, and its loads still under way must publish nothing.
class CredentialsWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialsWatch)
public:
    enum class State {
        missing,      // not saved (or not complete): the screen's "connect" empty state
        reading,      // identifiers saved, the key not yet read from the keyring: show "loading"
        unreadable,   // identifiers saved, the keyring failed to give the key: show keyringError()
        ready,        // complete: the screen loads
    };
    enum class Loads {
        oncePerAccount,   // a load per shown screen and account
        everyShow,        // besides, each time the screen comes into view again
    };
    enum class Follows {
        account,          // the account: the vendor number alone changing is no change
        vendorNumberToo,  // besides, the vendor number (screens showing the sales reports)
    };
    // Edits of the credentials wait this long for the next one before the screen reloads.
    static constexpr int settleMs = 600;

    // owner: the screen (a widget) or model whose loads this drives; it is the parent too.
    CredentialsWatch(KeyringCredentialsStore &store, QObject *owner, Loads loads = Loads::oncePerAccount,
                     Follows follows = Follows::account);

    State state() const { return m_state; }
    bool isReady() const { return m_state == State::ready; }
    bool isReading() const { return m_state == State::reading; }
    // Why the keyring didn't give the key; empty unless unreadable.
    QString keyringError() const;
    // The one line a screen shows while reading, where it has no loading card of its own.
    static QString readingText();

Q_SIGNALS:
    void changed();   // the state or the credentials changed: the screen shows them afresh
    void loadDue();
    void dropDue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    State currentState() const;
    void update(bool credentialsChanged);
    void scheduleLoad();
    void loadIfDue();
    bool ownerShown() const;

    KeyringCredentialsStore &m_store;
    QObject *m_owner;
    Loads m_loads;
    State m_state;
    bool m_loaded = false;        // a load was started for the present credentials
    bool m_showReload = false;    // shown again (everyShow)
    bool m_scheduled = false;
    QTimer *m_settle;
};
