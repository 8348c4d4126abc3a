#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>

// Every failure of the App Store Connect client. Thrown by ASCService and
// its token builder; crosses co_await to the caller, which shows an action
// prefix followed by description() ("Couldn't load apps: " + description).
// No description ever contains the private key or the bearer token.
class ASCError : public std::exception {
public:
    enum class Kind {
        http,                 // a status outside 200–299; status() and excerpt() say more
        missingCredentials,
        missingVendorNumber,
        invalidKey,
        parseFailed,          // no HTTP answer, or a body that doesn't decode; detail() names the member
        transport,            // no answer: connection refused, DNS, TLS, time-out; detail() is the library's text
        invalidRequest,       // nothing was sent: an identifier that cannot form an address, or a
                              // submission for review that would take along items not named
        pull,                 // a listing pull found nothing to pull; code() says what (domain "ASCPull")
        tooLarge,             // an answer past the request's size limit, aborted; detail() says the limit
        cancelled,            // the service was destroyed while the request ran, or (accountReplaced)
                              // the request wasn't started: its credentials were replaced or removed
    };

    // An answer outside 200–299 whose body is what App Store Connect sent:
    // the description is a sentence with the status and its reason, then the
    // codes, titles and details of its JSON:API errors, and nothing else of
    // the body (no markup, no JSON); excerpt() keeps the body's start.
    static ASCError answered(int status, const QByteArray &body);
    // A write answered with a status that doesn't prove what became of it (a 5xx: a
    // gateway may answer so after the change was made; 408): answered(), but its
    // outcomeUnknown() is set and its description says the change may have been made.
    static ASCError answeredUnknown(int status, const QByteArray &body);
    // A status outside 200–299 with a note of ours in place of the body ("Upload chunk failed").
    static ASCError http(int status, QString note);
    // HTTP 429 where App Store Connect asked for a wait longer than the client
    // keeps: `until` as a person reads the end ("18:04",
    // RateLimitWaits::untilText). answered(429, …) is a refusal after every retry.
    static ASCError rateLimited(QString until);
    // A request of an account asked to wait (RateLimitWaits) refused before it
    // was sent: the same error and text as rateLimited, but nothing went out.
    static ASCError stillWaiting(QString until);
    // "App Store Connect asked Tolvaren to wait until 18:04."
    static QString waitAskedText(const QString &until);
    // "App Store Connect asked Tolvaren to wait until 18:04; that wait is over."
    static QString waitOverText(const QString &until);
    static ASCError missingCredentials();
    static ASCError missingVendorNumber();
    static ASCError invalidKey();
    static ASCError parseFailed(QString detail = {});
    static ASCError transport(QString detail, bool timedOut = false);
    // A write that went out and got no answer (the connection closed, or no
    // answer in time): App Store Connect may or may not have made the change.
    // A transport error whose outcomeUnknown() is set; it is never sent again
    // by itself, so the caller says so and reads back what is there now.
    static ASCError unanswered(QString detail, bool timedOut = false);
    // A write whose connection never came up (refused, no such host, a TLS
    // handshake that never completed, also one silent until the deadline):
    // a transport error whose text says the change wasn't sent.
    static ASCError notSent(QString detail, bool timedOut = false);
    static ASCError invalidRequest(QString detail);
    static ASCError tooLarge(QString detail);
    static ASCError cancelled();
    // A request refused before it started because the credentials it was
    // made with are no longer in use: a kind of cancelled, so every walk
    // that ends on a cancelled request ends on this one too.
    static ASCError accountReplaced();
    // Listing pull failures of the domain "ASCPull": code 1, the app has no
    // app info; code 2, it has no App Store version. The message is the description.
    static ASCError pull(int code, QString message);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }           // http only
    int code() const { return m_status; }             // pull only
    QString domain() const;                           // "ASCPull" for pull, else empty
    const QString &excerpt() const { return m_text; } // answered only: the body's first 400 characters
    const QString &detail() const { return m_text; }  // parseFailed, transport, invalidRequest
    // http: the codes of the answer's JSON:API errors, distinct, in order ("FORBIDDEN_ERROR").
    const QStringList &codes() const { return m_codes; }
    bool timedOut() const { return m_timedOut; }
    // unanswered, answeredUnknown: whether the change was made isn't known.
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // App Store Connect refused for too many requests and waiting didn't help
    // (http(429) or rateLimited): a loop over many requests sends no more.
    bool isRateLimited() const { return m_kind == Kind::http && m_status == 429; }
    // stillWaiting: the request never went out, so a Retry that ends here did
    // not fail again (FailedAgain).
    bool refusedBeforeSending() const { return m_refusedBeforeSending; }

    // The one user-facing text, e.g. "App Store Connect answered HTTP 401 (Unauthorized).".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ASCError(Kind kind, int status, QString text, bool timedOut = false);
    // An http error: the codes that end its sentence, the lines after it.
    static ASCError http(int status, QString excerpt, QStringList codes, QStringList lines);
    // "App Store Connect answered HTTP 502 (Bad Gateway) with the code X." and the lines.
    QString answerText() const;
    Kind m_kind;
    int m_status = 0;
    QString m_text;
    QStringList m_codes;   // http: the codes of the answer's errors
    QStringList m_lines;   // http: their titles and details, or a note of ours
    QString m_askedWait;
    bool m_timedOut = false;
    bool m_refusedBeforeSending = false;
    bool m_outcomeUnknown = false;
    bool m_notSent = false;
    QByteArray m_what;
};
