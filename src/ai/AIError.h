#pragma once

#include <QString>

#include <exception>

// A failed generation. Thrown by every AIService generation method; the
// screens show "… failed: " followed by description().
class AIError : public std::exception {
public:
    enum class Kind {
        NotLoopback,     // the configured address is not on this computer
        Unreachable,     // no answer: refused, no such host
        TimedOut,        // the server did not answer in time
        Cancelled,       // the service went away while the request ran
        Http,            // an answer with a status outside 200–299
        BadResponse,     // an answer that is not a chat completion
        CutOff,          // the answer stopped at the server's length limit
        Refused,         // the model declined to answer
        BadStructure,    // a structured answer that does not fit its result type
        InputTooLong,    // an input the model cannot take whole
        TooLarge,        // an answer past the size limit, aborted unread
    };

    AIError(Kind kind, QString description, int status = 0);

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static AIError notLoopback();
    static AIError unreachable(const QString &address, const QString &detail);
    static AIError timedOut(int seconds);
    static AIError cancelled();
    static AIError http(int status, const QString &excerpt);
    static AIError badResponse();
    static AIError cutOff();
    static AIError refused(const QString &text);
    static AIError badStructure(const QString &typeName, const QString &detail);
    static AIError inputTooLong(const QString &what, int length, int limit);
    static AIError tooLarge(qint64 limit);

private:
    Kind m_kind;
    QString m_description;
    int m_status;
    QByteArray m_utf8;
};
