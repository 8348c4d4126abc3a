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
// elements may carry "trackViewUrl").
class AppStoreLinkLookup : public QObject {
    Q_OBJECT
public:
    static QUrl defaultBase();   // https://itunes.apple.com
    // `timeout` bounds each lookup from the request to the last byte of the answer.
    explicit AppStoreLinkLookup(QUrl base = defaultBase(), QObject *parent = nullptr,
                                std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The "trackViewUrl" of each result, in order; nothing where it is absent or null.
    // Throws LookupError when there is no "results" list or the body isn't JSON.
    static QList<std::optional<QString>> decode(const QByteArray &body);

    // The request for an identifier (trimmed by the caller); invalid when none can be made.
    QUrl requestUrl(const QString &bundleId) const;
    // The link of the first result; nothing when there is no result or the first has no link.
    // A link that isn't an http(s) address (or is longer than 4096 characters) is a LookupError.
    // The HTTP status is not examined: any answer whose body decodes counts.
    QCoro::Task<std::optional<QString>> firstLink(QUrl url);

private:
    QUrl m_base;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager m_network;
};
