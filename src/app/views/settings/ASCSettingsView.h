#pragma once

#include <QUrl>
#include <QWidget>

class CredentialsStore;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusLine;

// The "App Store Connect" tab: the three identifiers, the .p8 private key and
// a connection test. Every edit goes straight into the credentials store,
// which keeps the identifiers in the defaults and the key in the keyring.
class ASCSettingsView : public QWidget {
    Q_OBJECT
public:
    // serviceUrl: where the connection test sends its request (tests use a fake server).
    explicit ASCSettingsView(CredentialsStore &store, QUrl serviceUrl, QWidget *parent = nullptr);

    static constexpr qint64 maxKeyFileBytes = 64 * 1024;

    QLineEdit *issuerField() const { return m_issuer; }
    QLineEdit *keyIDField() const { return m_keyID; }
    QLineEdit *vendorField() const { return m_vendor; }
    QLabel *keyStatus() const { return m_keyStatus; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *testButton() const { return m_test; }
    StatusLine *testStatus() const { return m_testStatus; }
    StatusLine *keyProblem() const { return m_keyProblem; }
    bool isTesting() const { return m_testing; }

    // "Load .p8 file…": asks for a file, then loads it.
    void loadPrivateKey();
    // Reads the file and stores its text as the key, exactly as read. A file
    // that can't be read or isn't UTF-8 changes nothing; one over 64 KiB is refused.
    void loadPrivateKeyFrom(const QString &path);
    void clearPrivateKey();
    void testConnection();

private:
    void showCredentials();
    void updateTestButton();

    CredentialsStore &m_store;
    QUrl m_serviceUrl;
    QLineEdit *m_issuer;
    QLineEdit *m_keyID;
    QLineEdit *m_vendor;
    QLabel *m_keyStatus;
    QLabel *m_keyIcon;
    QPushButton *m_clear;
    StatusLine *m_keyProblem;
    StatusLine *m_keychainProblem;
    QPushButton *m_test;
    StatusLine *m_testStatus;
    bool m_testing = false;
};
