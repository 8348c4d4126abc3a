#pragma once

#include "connect/ASCCredentials.h"
#include "ui/views/CredentialsEditing.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class CredentialsStore;
class QLabel;
class QLineEdit;
class QPushButton;
class StatusLine;

// The "App Store Connect" tab: the three identifiers, the .p8 private key and
// a connection test. The tab edits a draft of the credentials, which goes into
// the credentials store (the identifiers into the defaults, the key into the
// keyring) as one record once the user has finished editing (CredentialsEditing):
// no screen loads with half-typed identifiers, or new identifiers and the old key.
// An issuer ID that isn't a UUID, a key ID that isn't 10 capital letters and
// digits, or a vendor number that isn't 8 to 10 digits is never handed over,
// however the edit ends: the draft stays, and the field says why right below
// it. An empty one is handed over (no credentials, nothing is sent). Leaving
// the form with such a draft asks first (CredentialsEditing::mayLeave).
// The key line says what is stored; a key loaded and not yet saved says so
// below it.
//
// A key belongs to the key ID it was loaded for: the stored key to the key ID
// stored with it, a key loaded into the form to the key ID the form ends up
// with (the same file loaded again after the key ID changed says "this key is
// for this key ID"). A changed key ID with the stored key still in place is
// held back until a key is loaded for it. A key whose file is named as App
// Store Connect names it, AuthKey_<KEYID>.p8, belongs to that key ID only:
// with another key ID in the form it is held back, whichever was entered
// first. The line under the key names both key IDs and the ways out; no line
// says which key ID a key belongs to unless its file's name said so.
class ASCSettingsView : public QWidget {
    Q_OBJECT
public:
    // serviceUrl: where the connection test sends its request (tests use a fake server).
    explicit ASCSettingsView(CredentialsStore &store, QUrl serviceUrl, QWidget *parent = nullptr);
    // A finished edit is written while the form's members still exist; the
    // hide that QWidget's own destructor sends then writes nothing.
    ~ASCSettingsView() override;

    static constexpr qint64 maxKeyFileBytes = 64 * 1024;

    QLineEdit *issuerField() const { return m_issuer; }
    QLineEdit *keyIDField() const { return m_keyID; }
    QLineEdit *vendorField() const { return m_vendor; }
    QLabel *keyStatus() const { return m_keyStatus; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *testButton() const { return m_test; }
    StatusLine *testStatus() const { return m_testStatus; }
    StatusLine *keyProblem() const { return m_keyProblem; }
    StatusLine *issuerProblem() const { return m_issuerProblem; }
    StatusLine *keyIDProblem() const { return m_keyIDProblem; }
    StatusLine *vendorProblem() const { return m_vendorProblem; }
    // "Not saved yet" while the form holds a key the store doesn't.
    StatusLine *keyPending() const { return m_keyPending; }
    CredentialsEditing *editing() const { return m_editing; }
    // Why the text can't be handed over as an issuer ID (a key ID); empty when it can.
    static QString issuerIDProblem(const QString &text);
    static QString keyIDProblem(const QString &text);
    static QString vendorNumberProblem(const QString &text);
    bool isTesting() const { return m_testing; }

    // "Load .p8 file…": asks for a file, then loads it.
    void loadPrivateKey();
    // Reads the file and stores its text as the key, exactly as read. A file
    // that can't be read or isn't UTF-8 changes nothing; one over 64 KiB is refused.
    void loadPrivateKeyFrom(const QString &path);
    // The key ID a key file's name gives ("AuthKey_ABC123XYZ4.p8", also with a
    // " (1)" a browser added to a second download); empty when it gives none.
    static QString keyIDOfFileName(const QString &path);
    // Why Test connection is off although the form is complete: a stored
    // issuer or key ID the form refuses (it is never sent). Empty otherwise.
    StatusLine *testBlocked() const { return m_testBlocked; }
    void clearPrivateKey();
    void testConnection();
    // Writes what the form shows into the store now (as Enter in a field does).
    void commitEdits();
    // What the form shows: the store's credentials with the edits not yet written.
    const ASCCredentials &draft() const { return m_draft.record(); }

private:
    void editDraft(QString ASCCredentials::*part, const QString &text);
    void takeStoredCredentials();
    void commitDraft();
    // Shows under each identifier why it can't be handed over; true when all can.
    bool showProblems();
    StatusLine *problemLine(QString ASCCredentials::*part) const;
    // Why an edited identifier is held back; empty for one as stored, which holds nothing back.
    QString heldBackProblem(QString ASCCredentials::*part) const;
    // Why the key is held back: its file names another key ID than the
    // draft's, or the draft names another key ID than the stored key was
    // saved with and no key was loaded for it. Empty otherwise.
    QString keyHeldBackText() const;
    // The name of the key's file as far as known: the one loaded into the
    // draft, else the stored key's; empty when unknown or no key.
    QString keyFileName() const;
    QString refusedAccountField() const;
    // An edited identifier is refused, or the key ID needs its key.
    bool isHeldBack() const;
    QStringList notSaved() const;
    void fixHeldBack();
    void discardDraft();
    void showCredentials();
    void updateTestButton();

    CredentialsStore &m_store;
    QUrl m_serviceUrl;
    CredentialsDraft<ASCCredentials> m_draft;
    CredentialsEditing *m_editing;
    QLineEdit *m_issuer;
    QLineEdit *m_keyID;
    QLineEdit *m_vendor;
    QLabel *m_keyStatus;
    QLabel *m_keyIcon;
    QPushButton *m_load;
    QPushButton *m_clear;
    StatusLine *m_keyProblem;
    StatusLine *m_issuerProblem;
    StatusLine *m_keyIDProblem;
    StatusLine *m_vendorProblem;
    StatusLine *m_keyPending;
    StatusLine *m_keychainProblem;
    QPushButton *m_test;
    StatusLine *m_testStatus;
    StatusLine *m_testBlocked;
    bool m_testing = false;
    std::optional<ASCCredentials> m_tested;   // the account the test line speaks of
    // The name of the file a key was loaded from into the draft since it was
    // last handed over or discarded; none while no key was loaded.
    std::optional<QString> m_loadedKeyFile;
};
