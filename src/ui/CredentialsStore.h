#pragma once

#include "connect/ASCCredentials.h"
#include "ui/KeyringCredentialsStore.h"

#include <QString>

#include <optional>

// The one holder of the App Store Connect credentials. The identifiers live in
// the defaults (UIKeys::ascCredentialsPublic), the private key only in the
// system keyring (service "com.ulmora.Tolvaren", account "ASCPrivateKey").
//
// The identifiers are there at once; the key arrives when the keyring has
// answered (loaded()). An older all-in-one record (UIKeys::ascCredentialsLegacy)
// is moved over once: its key into the keyring, its identifiers into the
// public record, and the old record is removed only after the keyring gives
// the key back. A keyring that fails is an error the settings window shows
// (keychainError()); nothing deletes or replaces a stored key because a read
// failed, and the keyring item changes only when the key itself changes.
class CredentialsStore : public KeyringCredentialsStore {
    Q_OBJECT
public:
    static constexpr const char *keychainAccount = "ASCPrivateKey";

    // keychainService: the keyring service (tests give their own).
    explicit CredentialsStore(Defaults &defaults, QString keychainService = defaultService(), QObject *parent = nullptr);
    static CredentialsStore &shared();

    // The credentials every screen works with. Identifiers read from the
    // defaults go through the settings form's own rules
    // (ASCCredentials::issuerIDProblem and the like): one that the form would
    // refuse (an older version stored it with a space) is left out here, so
    // nothing is sent with it, while stored() keeps it for the form to show
    // with its reason.
    const ASCCredentials &credentials() const { return m_credentials; }
    // The record as stored: credentials() with the identifiers it leaves out.
    const ASCCredentials &stored() const { return m_stored; }
    bool isComplete() const override { return m_credentials.isComplete(); }
    bool hasIdentifiers() const override;
    // Stores the record: the identifiers at once, the key in the background.
    // credentialsChanged() when the issuer, key ID or key changed (the waits
    // App Store Connect asked of the old account are forgotten then:
    // RateLimitWaits::forgetAskedWaits, and so are its answers kept on disk:
    // AccountArchive::forgetAccount); vendorNumberChanged() when the vendor
    // number alone did.
    // keyFileName: the name of the file the key was loaded from, when the
    // settings form loaded one for this record (App Store Connect names it
    // AuthKey_<KEYID>.p8); none keeps the name known of the key, or forgets
    // it when the key changed.
    void setCredentials(const ASCCredentials &credentials, std::optional<QString> keyFileName = std::nullopt);
    // The name of the file the stored key was loaded from, as far as this run
    // knows it (it isn't kept across runs); empty when unknown.
    const QString &keyFileName() const { return m_keyFileName; }
    // The fields whose stored value credentials() leaves out because the
    // settings form refuses it ("Issuer ID", "Key ID", "Vendor Number", in
    // the form's order): nothing is sent with it until the user fixes it.
    QStringList refusedFields() const;
    // What a screen says in place of asking for those fields as missing:
    // "Fix the Issuer ID in Settings → App Store Connect: …".
    static QString fixInSettingsText(const QStringList &fields);

private:
    void readPublicRecords();
    // Takes a record read from the defaults: stored as read, used without what the form would refuse.
    void takeRead(const ASCCredentials &record);
    void writePublicPart();
    void moveLegacyKey();
    void takeKeyringText();
    // Revokes the lease of the credentials in use, stamps the next one, then says they changed.
    void changeAccount();
    // Revokes the vendor number's lease and issues the next, narrowed from the account's.
    void changeVendor();

    QString m_service;
    ASCCredentials m_stored;        // as stored: what the settings form shows
    ASCCredentials m_credentials;   // as used: m_stored without what the form would refuse
    AccountLease m_vendorLease;
    std::optional<QString> m_legacyKeyText;    // the old record's key, until it is moved
    QString m_keyFileName;
};
