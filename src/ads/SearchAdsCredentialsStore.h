#pragma once

#include "ads/SearchAdsCredentials.h"
#include "ui/KeyringCredentialsStore.h"

#include <QString>

// The one holder of the Search Ads credentials: the four identifiers as a
// JSON record in the defaults (SearchAdsKeys::publicPart), the private key
// only in the system keyring (account SearchAdsKeys::keychainAccount).
//
// The identifiers are there at once, the key when the keyring has answered
// (loaded()). Every change is written through at once; a keyring that fails
// is keychainError(), which the Search Ads screen shows.
class SearchAdsCredentialsStore : public KeyringCredentialsStore {
    Q_OBJECT
public:
    // keychainService: the keyring service (tests give their own).
    explicit SearchAdsCredentialsStore(Defaults &defaults, QString keychainService = defaultService(), QObject *parent = nullptr);
    static SearchAdsCredentialsStore &shared();

    SearchAdsCredentials credentials() const;
    bool isComplete() const override { return credentials().isComplete(); }
    bool hasIdentifiers() const override;
    // Stores the record: the identifiers at once (even when unchanged), the
    // key in the background when it changed. credentialsChanged() only when
    // a text changed.
    void setCredentials(const SearchAdsCredentials &credentials);

private:
    // Revokes the lease of the credentials in use and issues the next, then says they changed.
    void changeAccount();

    SearchAdsCredentials m_identifiers;   // privateKeyPEM unused: the key is m_key's
};
