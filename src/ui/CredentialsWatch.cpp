/*
 * Tells one owner when to load with the store's credentials and when to drop what it loaded. The
 * store's signals go to update(), which works out the state anew and either queues a load or
 * starts the settle timer. Both paths end in loadIfDue(), which emits loadDue() only when the
 * credentials are ready, the owner shows and the timer is idle. A load held back by a hidden owner
 * is tried again on its next show event.
 */
#include "ui/CredentialsWatch.h"

#include "ui/KeyringCredentialsStore.h"

#include <QEvent>
#include <QTimer>
#include <QVariant>

#include <utility>

CredentialsWatch::CredentialsWatch(KeyringCredentialsStore &store, QObject *owner, Loads loads, Follows follows)
    : QObject(owner), m_store(store), m_owner(owner), m_loads(loads), m_state(currentState()), m_settle(new QTimer(this)) {
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &CredentialsWatch::loadIfDue);
    connect(&store, &KeyringCredentialsStore::credentialsChanged, this, [this] { update(true); });
    if (follows == Follows::vendorNumberToo)
        connect(&store, &KeyringCredentialsStore::vendorNumberChanged, this, [this] { update(true); });
    connect(&store, &KeyringCredentialsStore::loaded, this, [this] { update(false); });
    connect(&store, &KeyringCredentialsStore::keychainErrorChanged, this, [this] { update(false); });
    if (m_owner) m_owner->installEventFilter(this);
    // Complete already: the load follows as soon as the screen shows (after its constructor).
    scheduleLoad();
}

QString CredentialsWatch::readingText() {
    return QStringLiteral("Loading\u2026 waiting for the system keyring to hand over your API key.");
}

QString CredentialsWatch::keyringError() const { return m_state == State::unreadable ? m_store.keychainError() : QString(); }

// The order decides: complete credentials are ready whatever the keyring reports, and absent
// identifiers count as missing without waiting for it.
CredentialsWatch::State CredentialsWatch::currentState() const {
    if (m_store.isComplete()) return State::ready;
    if (!m_store.hasIdentifiers()) return State::missing;
    if (!m_store.isLoaded()) return State::reading;
    if (!m_store.keychainError().isEmpty()) return State::unreadable;
    return State::missing;
}

void CredentialsWatch::update(bool credentialsChanged) {
    const State previous = std::exchange(m_state, currentState());
    // What was loaded belongs to the credentials that just changed.
    if (credentialsChanged && std::exchange(m_loaded, false)) Q_EMIT dropDue();
    if (credentialsChanged || m_state != previous) Q_EMIT changed();
    if (m_state != State::ready || m_loaded) return;
    // The keyring's answer loads at once; a changed record a moment later, once per burst of changes.
    if (credentialsChanged && previous != State::reading) m_settle->start();
    else scheduleLoad();
}

void CredentialsWatch::scheduleLoad() {
    // Calls made before the event loop runs again share one queued load.
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        loadIfDue();
    }, Qt::QueuedConnection);
}

void CredentialsWatch::loadIfDue() {
    // A single-shot timer is already inactive when it emits timeout, so its own call passes this
    // check.
    if (m_state != State::ready || !ownerShown() || m_settle->isActive()) return;
    if (m_loaded && !m_showReload) return;
    // Set before the signal, so a call made from within a listener doesn't load again.
    m_loaded = true;
    m_showReload = false;
    Q_EMIT loadDue();
}

bool CredentialsWatch::ownerShown() const {
    // A widget's "visible" is whether it shows; an owner without one is a model, always counted as shown.
    const QVariant visible = m_owner ? m_owner->property("visible") : QVariant();
    return !visible.isValid() || visible.toBool();
}

bool CredentialsWatch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_owner && event->type() == QEvent::Show) {
        // Spontaneous shows come from the window system, such as restoring a minimised window, and
        // don't ask for a reload.
        if (m_loads == Loads::everyShow && !event->spontaneous() && m_loaded) m_showReload = true;
        scheduleLoad();
    }
    return QObject::eventFilter(watched, event);
}
