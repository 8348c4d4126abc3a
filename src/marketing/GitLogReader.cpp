/*
 * Runs git twice in the chosen folder and turns its output into commit text. The first run looks
 * for the newest tag; the second lists the commits after it, or from HEAD back when there is none.
 * Both outputs pass through the same cleaning before they are used. A failed process and a failed
 * git command alike end as an Error with a sentence for the user, whereas a missing tag is an
 * ordinary result.
 */
#include "marketing/GitLogReader.h"

#include "platform/ProcessRunner.h"
#include "platform/TextUnits.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto gitTimeout = 30s;
constexpr char16_t recordSeparator = u'\x1e';

// Options every call gets: no pager, and no signature checks that could run
// another program named in the repository's configuration.
QStringList gitArguments(const QString &folder, const QStringList &command) {
    // These options belong to git itself, so they have to stand before the subcommand.
    return QStringList{QStringLiteral("-C"), folder, QStringLiteral("--no-pager"), QStringLiteral("-c"),
                       QStringLiteral("log.showSignature=false")} +
           command;
}

// Cuts the bytes first, so a huge error output costs little, then keeps at most 300 characters of
// the first line that has text.
QString firstLine(const QByteArray &bytes) {
    const QString text = GitLogReader::cleanText(bytes.left(4096)).trimmed();
    return text.section(QLatin1Char('\n'), 0, 0).left(300);
}

// git's messages are read for what went wrong: in English whatever the user's language.
const QStringList gitEnvironment{QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("LANGUAGE=")};

bool notARepository(const BoundedProcessResult &result) {
    return result.standardError.contains("not a git repository");
}

}

QString GitLogReader::cleanText(const QByteArray &bytes, bool *repaired) {
    auto strict = TextUnits::decodeUtf8Strict(bytes);
    if (repaired) *repaired = !strict;
    // Terminal escapes go before the single control characters. Were the escape character removed
    // first, the rest of a colour code, such as "[31m", would stay behind as text.
    QString text = TextUnits::withoutTerminalEscapes(strict ? *strict : QString::fromUtf8(bytes));
    text.removeIf([](QChar c) {
        const auto u = c.unicode();
        // Keeps the record separator, because read() splits on it after cleaning. The two upper
        // ranges are the Unicode controls that change text direction, which could make a message
        // display in another order than it is stored.
        return (u < 0x20 && u != u'\n' && u != u'\t' && u != recordSeparator) || u == 0x7f ||
               (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    });
    return text;
}

QString GitLogReader::Result::summary() const {
    QString text = commits == 1 ? QStringLiteral("Read 1 commit") : QStringLiteral("Read %1 commits").arg(commits);
    text += sinceTag.isEmpty() ? QStringLiteral(" (no tag found: the newest %1 at most).").arg(maxCommits)
                               : QStringLiteral(" since ") + sinceTag + QLatin1Char('.');
    if (cut) text += QStringLiteral(" The log was too long and was cut.");
    if (repaired) text += QStringLiteral(" Some bytes weren't UTF-8 and were replaced.");
    return text;
}

QCoro::Task<GitLogReader::Result> GitLogReader::read(QString folder) const {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir()) throw Error(QStringLiteral("The folder \u201c%1\u201d doesn't exist.").arg(folder));
    const QString path = info.absoluteFilePath();
    // Copied into the coroutine, so that nothing after the first co_await reads a member of the
    // reader.
    const QString program = m_program;
    const QString notRepository =
        QStringLiteral("\u201c%1\u201d isn't a git repository. Pick the folder of a project that git tracks.").arg(QDir::toNativeSeparators(path));

    Result result;
    try {
        auto describe = ProcessRunner::runBounded(
            program, gitArguments(path, {QStringLiteral("describe"), QStringLiteral("--tags"), QStringLiteral("--abbrev=0")}),
            gitTimeout, 4096, gitEnvironment);
        const auto tag = co_await std::move(describe);
        // Checked before success, because describe also fails in a good repository without tags.
        // That case just leaves sinceTag empty.
        if (notARepository(tag)) throw Error(notRepository);
        if (tag.succeeded()) {
            const QString name = firstLine(tag.standardOutput);
            // A git tag name can't contain a space, so output with one isn't taken for a tag.
            if (!name.isEmpty() && !name.contains(QLatin1Char(' '))) result.sinceTag = name;
        }

        // The separator precedes each subject and body, since a body may itself hold blank lines.
        // The count limit applies with a tag too. The end-of-options mark keeps a range that
        // starts with a dash from being read as an option.
        QStringList command{QStringLiteral("log"), QStringLiteral("--no-color"), QStringLiteral("--pretty=format:%x1e%s%n%b"),
                            QStringLiteral("--max-count=%1").arg(maxCommits), QStringLiteral("--end-of-options")};
        if (!result.sinceTag.isEmpty()) command.append(result.sinceTag + QStringLiteral("..HEAD"));
        auto logRun = ProcessRunner::runBounded(program, gitArguments(path, command), gitTimeout, outputLimit, gitEnvironment);
        const auto log = co_await std::move(logRun);
        if (notARepository(log)) throw Error(notRepository);
        // Output that reached the limit is kept whatever the exit code, and reported through the
        // cut flag.
        if (!log.outputCut && (log.crashed || log.exitCode != 0)) {
            if (log.standardError.contains("does not have any commits")) throw Error(QStringLiteral("The repository has no commits yet."));
            const QString reason = firstLine(log.standardError);
            throw Error(QStringLiteral("git log failed") + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
        }
        result.cut = log.outputCut;
        const QString text = cleanText(log.standardOutput, &result.repaired);
        QStringList commits;
        // For example, a separator, "Fix A", two line feeds, a separator and "Add B" give two
        // commits joined by one blank line. A tag on HEAD itself gives no records, so the result
        // is zero commits and empty text, not an error.
        for (const auto &record : text.split(recordSeparator, Qt::SkipEmptyParts)) {
            const QString trimmed = record.trimmed();
            if (!trimmed.isEmpty()) commits.append(trimmed);
        }
        result.commits = int(commits.size());
        result.text = commits.join(QStringLiteral("\n\n"));
    } catch (const ProcessError &error) {
        if (error.kind() == ProcessError::Kind::couldNotStart) {
            throw Error(QStringLiteral("git couldn't be started (%1). Install git, then try again.").arg(error.detail()));
        }
        throw Error(error.description());
    }
    co_return result;
}
