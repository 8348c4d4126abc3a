#pragma once

#include <QString>
#include <QUrl>

class Defaults;

// Where the on-device model answers: an OpenAI-compatible chat-completions
// server on this computer. Only loopback addresses are used, so nothing the
// user writes leaves the machine.
struct AIEndpoint {
    QUrl baseUrl;     // e.g. http://127.0.0.1:8080/v1; "/models" and "/chat/completions" are below it
    QString model;    // empty: the first model the server lists

    // The endpoint the settings name (AIKeys: the default address when none is set).
    static AIEndpoint fromDefaults(const Defaults &defaults);
    static AIEndpoint fromDefaults();

    // http or https to localhost, 127.0.0.0/8 or ::1.
    static bool isLoopback(const QUrl &url);
    bool isLoopback() const { return isLoopback(baseUrl); }

    QString key() const;   // identifies the endpoint in the availability cache
    bool operator==(const AIEndpoint &) const = default;
};
