#pragma once

#include <QString>

// The settings of the App Store Connect client.
namespace ConnectKeys {

// The ends of the long waits App Store Connect asked of accounts, kept across
// restarts (RateLimitWaits::keepIn): by the service's address, then by the
// account's issuer and key IDs (ASCCredentials::accountID, nothing secret),
// the end as ISO 8601 text in UTC:
// {"https://api.appstoreconnect.apple.com": {"<issuer ID>/<key ID>": "2026-05-17T18:04:00.000Z"}}.
inline const QString askedWaits = QStringLiteral("Tolvaren.ASC.AskedWaits");

}
