#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

// Secret items in the system keyring (the Secret Service: gnome-keyring or
// KWallet), stored as generic passwords addressed by a service and an account.
// Nothing is ever written to a plain-text fallback: without a keyring every
// call fails.
//
// Every call is asynchronous; a failure is thrown as KeychainError from the
// co_await. A failed read is an error, never "no item": only the notFound kind
// says the item is absent, so nothing deletes or replaces a stored secret
// because a lookup failed.
namespace Keychain {

// The service every item of the app is stored under.
QString appService();   // "com.ulmora.Tolvaren"

// Creates the item or replaces its data.
QCoro::Task<> save(QString service, QString account, QByteArray data);
// The item's data; throws KeychainError (notFound when there is no item).
QCoro::Task<QByteArray> read(QString service, QString account);
// Deletes the item; deleting an item that is not there succeeds.
QCoro::Task<> remove(QString service, QString account);

}

class KeychainError : public std::exception {
public:
    enum class Kind {
        notFound,   // no item for this service and account
        failure,    // anything else: no keyring, access denied, a locked keyring the user didn't unlock, …
    };

    KeychainError(Kind kind, int code, QString detail);

    Kind kind() const { return m_kind; }
    bool isNotFound() const { return m_kind == Kind::notFound; }
    int code() const { return m_code; }                 // the QKeychain::Error code
    QString detail() const { return m_detail; }         // the keyring's own text
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    int m_code;
    QString m_detail;
    QByteArray m_what;
};
