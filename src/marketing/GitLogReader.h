#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>

// Reads the commit messages of a project folder with `git log`, run as a
// child process with an argument list. The commits since the newest tag
// reachable from HEAD are read (the newest maxCommits when there is no tag),
// subject and body of each, newest first, one blank line between commits.
class GitLogReader {
public:
    static constexpr int maxCommits = 200;
    static constexpr qint64 outputLimit = 2 * 1024 * 1024;   // bytes of git's output kept

    struct Result {
        QString text;
        int commits = 0;
        QString sinceTag;        // empty: no tag was found
        bool cut = false;        // git wrote more than outputLimit
        bool repaired = false;   // bytes that weren't UTF-8 were replaced
        // One sentence for the status line.
        QString summary() const;
    };

    class Error : public std::exception {
    public:
        explicit Error(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}
        QString description() const { return m_description; }
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        QString m_description;
        QByteArray m_what;
    };

    // `program`: the git to run, a path or a name looked up in PATH.
    explicit GitLogReader(QString program = QStringLiteral("git")) : m_program(std::move(program)) {}

    // Throws GitLogReader::Error with a sentence the screen shows.
    QCoro::Task<Result> read(QString folder) const;

    // git's output as text: strict UTF-8, else with malformed bytes replaced;
    // control characters other than tab and line feed removed.
    static QString cleanText(const QByteArray &bytes, bool *repaired = nullptr);

private:
    QString m_program;
};
