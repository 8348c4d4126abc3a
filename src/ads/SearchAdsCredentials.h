#pragma once

#include "platform/AccountLease.h"

#include <QByteArray>
#include <QString>

// The five values the Search Ads client signs in with, as the developer typed
// them; nothing trims them except isComplete().
struct SearchAdsCredentials {
    QString orgID;          // sent as "orgId=" in every API call
    QString clientID;       // client_id of the token request, sub of the client secret
    QString teamID;         // iss of the client secret
    QString keyID;          // kid of the client secret
    QString privateKeyPEM;  // the P-256 private key, PEM text
    // Stamped by the credentials store: once these are replaced or cleared,
    // no request starts with this copy. Takes no part in ==.
    AccountLease lease{};

    // Every field holds more than white space and line breaks.
    bool isComplete() const;
    // A digest of what a bearer token is made from (everything but orgID):
    // a cached token is reused only for the credentials that obtained it.
    QByteArray tokenFingerprint() const;

    // The five texts; the lease is left out.
    bool operator==(const SearchAdsCredentials &other) const;
};
