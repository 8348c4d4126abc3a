#pragma once

#include "platform/AccountLease.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The developer's App Store Connect API key: what every request is signed
// with. A plain value; the shell's CredentialsStore keeps it in the system
// keyring and hands out copies. The private key is secret: this record is
// never written to the defaults file, a log or an error text (its JSON form
// exists for the keyring entry only).
struct ASCCredentials {
    QString issuerID;
    QString keyID;
    QString privateKeyPEM;   // the .p8 file's text, armour lines included
    QString vendorNumber;    // for the sales and subscription reports; not needed for signing
    // The lease the credentials store stamps on the copies it hands out: once
    // they are replaced or cleared, no request starts and no record of the
    // account is written with this copy. Not part of the value: it takes no
    // part in ==, the JSON form or the account.
    AccountLease lease{};
    // The lease of the vendor number: revoked, besides, when the vendor number
    // alone changes (the account, and `lease`, stay). Only work that reads
    // the vendor number (the report walks) runs on it, through forReports().
    AccountLease vendorLease{};

    // Issuer ID, key ID and private key each hold something besides white space.
    bool isComplete() const;
    // The account these credentials open, "<issuer ID>/<key ID>" (each without
    // the white space around it), or empty when either is blank. What is kept
    // for one account (its sales cache, seen reviews, personal best) is keyed
    // by it; it never holds the private key.
    QString accountID() const;

    // Whether both open the same account: the same issuer ID, key ID and
    // private key, each without the white space around it. The vendor number
    // only addresses the sales reports and takes no part; nor do the leases.
    // Whatever decides that work for an account stops, is kept or is dropped
    // asks this, so that all of them agree.
    bool isSameAccount(const ASCCredentials &other) const;

    // Why `text` isn't taken as an issuer ID (a UUID), a key ID (10 capital
    // letters and digits) or a vendor number (8 to 10 digits), as the
    // settings form says it; empty when it is taken. Nothing is trimmed: a
    // space is refused like any other stray character. An empty text is taken
    // (it means none).
    static QString issuerIDProblem(const QString &text);
    static QString keyIDProblem(const QString &text);
    static QString vendorNumberProblem(const QString &text);
    // The one of those three for `part` (issuerID, keyID or vendorNumber); empty for the key.
    static QString problemOf(QString ASCCredentials::*part, const QString &text);

    // A copy for work that reads the vendor number: its lease is revoked with
    // this one's and when the vendor number changes.
    ASCCredentials forReports() const;

    // The four texts; the leases are left out.
    bool operator==(const ASCCredentials &other) const;

    // {"issuerID","keyID","privateKeyPEM","vendorNumber"}, in that order, all strings.
    QByteArray toJson() const;
    // Requires all four members as strings; other members are ignored.
    // Returns nothing (and never says which value was wrong) when that fails.
    static std::optional<ASCCredentials> fromJson(const QByteArray &json);
};
