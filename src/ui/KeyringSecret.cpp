/*
 * Mirrors one keyring item in memory and brings the item in line with the text last set. Reads and
 * writes are coroutines: a read that ends calls startWrites(), which holds back texts until then,
 * and both finish through finishIfIdle(). m_wanted is what still has to be written and
 * m_keyringHolds what the item is known to hold; a write is due while they differ. Each coroutine
 * carries a QPointer and its own strings, because the object may be destroyed while it is
 * suspended.
 */
#include "ui/KeyringSecret.h"

#include "platform/Keychain.h"
#include "platform/TextUnits.h"

#include <QList>
#include <QPointer>

#include <utility>

#include <qcoro/qcorotask.h>

KeyringSecret::KeyringSecret(QString service, QString account, QObject *parent, FirstRead firstRead)
    : QObject(parent), m_service(std::move(service)), m_account(std::move(account)) {
    if (firstRead == FirstRead::now) startRead();
}

void KeyringSecret::load() {
    if (!m_readStarted) startRead();
}

void KeyringSecret::setError(const QString &error) {
    if (error == m_error) return;
    m_error = error;
    Q_EMIT errorChanged();
}

void KeyringSecret::retryIfReadFailed() {
    if (m_readFailed && !m_reading) startRead();
}

namespace {

bool readsHeld = false;

QList<QPointer<KeyringSecret>> &heldReads() {
    static QList<QPointer<KeyringSecret>> secrets;
    return secrets;
}

}

void KeyringSecret::holdReads() { readsHeld = true; }

void KeyringSecret::releaseReads() {
    readsHeld = false;
    // The list is emptied before the first read starts, so the loop walks a copy of its own. A
    // secret destroyed while it waited is null here and is skipped.
    const auto waiting = std::exchange(heldReads(), {});
    for (const auto &secret : waiting) {
        if (secret && secret->m_reading) secret->runRead();
    }
}

void KeyringSecret::startRead() {
    m_readStarted = true;
    // Set before the hold is looked at, so a held secret isn't idle and startWrites() waits for
    // its read.
    m_reading = true;
    if (readsHeld) {
        if (!heldReads().contains(this)) heldReads().append(QPointer(this));
        return;
    }
    runRead();
}

void KeyringSecret::runRead() {
    // Only the newest read may report: if a second one makes m_generation 2, the first comes back
    // with 1 and leaves without touching the state.
    const int generation = ++m_generation;
    // The lambda captures nothing: its closure is gone when runRead() returns, whereas parameters
    // are copied into the coroutine's frame.
    auto task = [](QPointer<KeyringSecret> self, QString service, QString account, int generation) -> QCoro::Task<> {
        std::optional<QByteArray> bytes;   // nothing: no item
        QString failure;
        try {
            bytes = co_await Keychain::read(service, account);
        } catch (const KeychainError &error) {
            // An item that isn't there is no failure: `bytes` stays empty and the branch below
            // takes it as the text "".
            if (!error.isNotFound()) failure = error.description();
        }
        if (!self || generation != self->m_generation) co_return;
        self->m_reading = false;
        const QString previous = self->m_text;
        if (!failure.isEmpty()) {
            // What the item holds is now unknown, which equals no wanted text, so a text set
            // meanwhile still gets written. m_text stays as it was.
            self->m_keyringHolds.reset();
            self->m_readFailed = true;
            self->setError(QStringLiteral("Couldn't read the private key from the system keyring: ") + failure);
        } else {
            const auto text = bytes ? TextUnits::decodeUtf8Strict(*bytes) : std::optional<QString>(QString());
            self->m_keyringHolds = text;   // unknown when the bytes aren't UTF-8
            // A text set before the read ended is newer than what the read brought, so it stays.
            if (text && !self->m_edited) self->m_text = *text;
            self->m_readFailed = false;
            self->setError({});
        }
        const bool first = !self->m_loaded;
        // Set after a failed read too; otherwise startWrites() would keep holding back a text the
        // user has entered.
        self->m_loaded = true;
        if (self->m_text != previous) Q_EMIT self->textChanged();
        if (first) Q_EMIT self->loaded();
        self->startWrites();
        self->finishIfIdle();
    };
    task(QPointer(this), m_service, m_account, generation);
}

void KeyringSecret::setText(const QString &text) {
    // An equal text is skipped only when nothing is left to write. After a failed write m_wanted
    // is still set, so setting the same text again tries once more.
    if (m_loaded && text == m_text && !m_wanted) return;
    if (!m_loaded || m_reading) m_edited = true;
    m_text = text;
    m_wanted = text;
    startWrites();
}

void KeyringSecret::startWrites() {
    // One write loop at a time: a text set while it runs only replaces m_wanted, and the loop
    // finds it on its next pass.
    if (!m_loaded || m_reading || m_writing || !m_wanted) return;
    m_writing = true;
    auto task = [](QPointer<KeyringSecret> self, QString service, QString account) -> QCoro::Task<> {
        // The latest text wins: texts set during a write are written after it.
        while (self && self->m_wanted && self->m_wanted != self->m_keyringHolds) {
            // Copied because setText() may replace m_wanted during the await. With "A" being
            // written and "B", then "C" set, the next pass writes "C" and "B" is never written.
            const QString target = *self->m_wanted;
            QString problem;
            try {
                if (target.isEmpty()) co_await Keychain::remove(service, account);
                else co_await Keychain::save(service, account, target.toUtf8());
            } catch (const KeychainError &error) {
                problem = error.description();
            }
            if (!self) co_return;
            if (!problem.isEmpty()) {
                self->m_keyringHolds.reset();
                self->setError(QStringLiteral("Couldn't save the private key in the system keyring: ") + problem);
                // Leaves the loop rather than trying without end; m_wanted stays for the next
                // setText() or the end of the next read.
                break;
            }
            self->m_keyringHolds = target;
            self->m_readFailed = false;
            self->setError({});
        }
        if (!self) co_return;
        // After a failure m_keyringHolds is empty and m_wanted isn't, so the wanted text is kept.
        if (self->m_wanted == self->m_keyringHolds) self->m_wanted.reset();
        self->m_writing = false;
        self->finishIfIdle();
    };
    task(QPointer(this), m_service, m_account);
}

void KeyringSecret::finishIfIdle() {
    if (isIdle()) Q_EMIT idle();
}
