#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>

// A failed lookup: no answer, or a body that isn't the expected JSON.
class LookupError : public std::exception {
public:
    explicit LookupError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// The store page link of an app, found by bundle identifier through the
// public lookup service ("/lookup?bundleId=…", answered with "results" whose
// elements may carry "trackViewUrl", "price" and "currency").
class AppStoreLinkLookup : public QObject {
    Q_OBJECT
public:
    // One result of the lookup. The price is kept only together with its
    // currency: a finite amount from 0 up to a billion, written with "." and
    // at most two decimals ("0", "2.99", "1500"), and a three-letter code.
    struct Result {
        std::optional<QString> link;
        std::optional<QString> price;
        std::optional<QString> currency;
    };

    static QUrl defaultBase();   // https://itunes.apple.com
    // `timeout` bounds each lookup from the request to the last byte of the answer.
    explicit AppStoreLinkLookup(QUrl base = defaultBase(), QObject *parent = nullptr,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // Each result in order: its "trackViewUrl" (nothing where it is absent or null) and its
    // price (nothing where either value is absent or isn't a sane amount and currency code).
    // Throws LookupError when there is no "results" list or the body isn't JSON.
    static QList<Result> decode(const QByteArray &body);

    // The request for an identifier (trimmed by the caller); invalid when none can be made.
    QUrl requestUrl(const QString &bundleId) const;
    // The first result, whose link is set; nothing when there is no result or the first has no link.
    // A link that isn't an http(s) address (or is longer than 4096 characters) is a LookupError.
    // The HTTP status is not examined: any answer whose body decodes counts.
    QCoro::Task<std::optional<Result>> firstResult(QUrl url);

private:
    QUrl m_base;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager m_network;
};
