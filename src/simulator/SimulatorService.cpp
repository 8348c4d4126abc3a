/*
 * Drives iOS simulators by running `xcrun simctl` as a child process and turning its output into
 * device lists, app lists or plain success. A command method builds an argument list and passes it
 * to simctl(), which passes it to runTool(); a failed run comes back from there as a
 * SimulatorError, so callers get either a result or that exception. The two listing commands send
 * their output through the parsers, which also fix the order the lists are shown in. A recording
 * takes its own path: it is a long-running process owned by a SimulatorRecording, which ends it
 * with an interrupt so that the video file gets finished. The command methods are const and leave
 * no result behind in the service.
 */
#include "simulator/SimulatorService.h"

#include "platform/ProcessRunner.h"
#include "platform/OffThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>

using namespace std::chrono_literals;

// The state is part of the hash, so a simulator that has booted since it was put into a hash
// container no longer matches its old entry. Anything that should follow one simulator over time
// has to key on the udid alone.
size_t qHash(const BootedDevice &device, size_t seed) {
    return qHashMulti(seed, device.udid, device.name, device.runtime, device.deviceType, device.state);
}

// MARK: - Errors

SimulatorError::SimulatorError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(description().toUtf8()) {}

// The constructor calls this to fill m_what, so m_kind and m_message must be declared ahead of
// m_what in the class: members are initialised in declaration order.
QString SimulatorError::description() const {
    switch (m_kind) {
    case Kind::commandFailed:
        return m_message;
    case Kind::xcrunMissing:
        // A message given with this kind is ignored, which is why the throw sites for it pass
        // none.
        return QStringLiteral("xcrun is not available. Install Xcode from the App Store, then run "
                              "`xcode-select --install`.");
    case Kind::unreadableDeviceList:
        return QStringLiteral("The simulator list couldn't be read: %1").arg(m_message);
    }
    // Reached only by a value outside the enumerators. With no default in the switch, the compiler
    // can warn when a new kind lacks its text.
    return m_message;
}

// MARK: - Recording

SimulatorRecording::SimulatorRecording(std::unique_ptr<QProcess> process) : m_process(std::move(process)) {}

SimulatorRecording::~SimulatorRecording() {
    if (!isRunning()) return;
    // Give the recorder the chance to finish its file before the process object goes.
    interrupt();
    // Blocks the calling thread for up to 5 seconds, then up to 2 more after a kill. Code that can
    // wait in a coroutine should call stop() first, which leaves this destructor nothing to do.
    if (!m_process->waitForFinished(5000)) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

// A process that is still starting counts as running. A null process counts as not running, which
// lets the destructor and stop() leave before they reach interrupt(), where the pointer is used
// unchecked.
bool SimulatorRecording::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

void SimulatorRecording::interrupt() {
    // Never a pid of 0 or below: kill() would signal this program's own process group.
    if (const auto pid = m_process->processId(); pid > 0) ::kill(static_cast<pid_t>(pid), SIGINT);
}

qint64 SimulatorRecording::processId() const { return m_process ? m_process->processId() : 0; }

// Returns false when there was nothing to stop and true otherwise, even when the recorder had to
// be killed, so true doesn't promise a complete file. The coroutine reads its members after every
// wait, so the caller must keep this object alive until the task ends.
QCoro::Task<bool> SimulatorRecording::stop(std::chrono::milliseconds grace) {
    if (!isRunning()) co_return false;
    interrupt();
    // The process object learns of the exit through the event loop, which runs while this waits.
    QElapsedTimer waited;
    waited.start();
    while (isRunning() && waited.elapsed() < grace.count()) co_await QCoro::sleepFor(20ms);
    // The grace period ran out. A killed recorder can't finish its file, so this is the last
    // resort, and this wait blocks the thread for up to 5 seconds instead of suspending.
    if (isRunning()) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    co_return true;
}

// MARK: - Device list and app list

namespace {

SimulatorError unreadable(const QString &detail) {
    return SimulatorError(SimulatorError::Kind::unreadableDeviceList, detail);
}

// Missing, null and non-text values all throw; an empty text passes. One such device makes the
// whole list unreadable rather than being dropped from it.
QString requiredText(const QJsonObject &object, const char *key) {
    const auto value = object.value(QLatin1String(key));
    if (!value.isString()) throw unreadable(QStringLiteral("a device has no text \"%1\".").arg(QLatin1String(key)));
    return value.toString();
}

// Code-point order of canonically composed texts: UTF-16 order differs from
// code-point order only above the surrogates, so compare by code points.
int compareCodePoints(const QList<uint> &a, const QList<uint> &b) {
    // For example, U+FF01 sorts before U+1F600 here. As UTF-16 the second starts with the unit
    // D83D, which is below FF01, and the two would swap places.
    const auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// The sort key of a text: its canonically composed code points.
QList<uint> codePointKey(const QString &text) { return text.normalized(QString::NormalizationForm_C).toUcs4(); }

// Reads the keys of an OpenStep property list whose top level is a
// dictionary, as `simctl listapps` prints it. Returns nothing when the text
// isn't such a list.
class OpenStepKeys {
public:
    // Only a reference to the text is kept, so the text must outlive this object. The read
    // position isn't reset either: one object serves for one pass.
    explicit OpenStepKeys(const QString &text) : m_text(text) {}

    // Collects the keys in the order of the text, repeats included, and checks the values only for
    // their form. `{ "a.b" = { X = 1; }; c = (1, 2); }` gives "a.b" and "c"; the inner X is read
    // by value() and dropped. A single missing "=" or ";" rejects the whole text, which sends
    // parseAppList() to its pattern search.
    std::optional<QStringList> topLevelKeys() {
        skipSpace();
        if (!consume(u'{')) return std::nullopt;
        QStringList keys;
        for (;;) {
            skipSpace();
            if (consume(u'}')) break;
            const auto key = string();
            if (!key) return std::nullopt;
            skipSpace();
            if (!consume(u'=')) return std::nullopt;
            if (!value(1)) return std::nullopt;
            skipSpace();
            if (!consume(u';')) return std::nullopt;
            keys.append(*key);
        }
        skipSpace();
        // Anything but space and comments after the closing brace means the text wasn't one
        // dictionary, so the keys found so far aren't used.
        if (m_pos != m_text.size()) return std::nullopt;
        return keys;
    }

private:
    // value() calls itself for each nested container, so this bounds the stack that deeply nested
    // output can use. The values of the top-level keys are at depth 1.
    static constexpr int maxDepth = 64;

    // Moves on only when the character matches. A failed try leaves the position as it was, so
    // callers can test for one opening character after another.
    bool consume(char16_t c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Loops because a comment may be followed by more space or by another comment. It has to run
    // before string(): "/" is also a bare character, so a comment would otherwise be read as the
    // start of a word.
    void skipSpace() {
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace()) ++m_pos;
            if (m_text.mid(m_pos, 2) == u"//") {
                while (m_pos < m_text.size() && m_text[m_pos] != u'\n') ++m_pos;
            } else if (m_text.mid(m_pos, 2) == u"/*") {
                const auto end = m_text.indexOf(u"*/", m_pos + 2);
                // A block comment that never closes takes the rest of the text; the caller then
                // finds no character it expects and gives up.
                m_pos = end < 0 ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }
    static bool isBareCharacter(QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' ||
               c == u'.' || c == u'-';
    }
    // Reads a quoted text or a run of bare characters. An empty quoted text is a valid result,
    // while a bare word needs at least one character; that is how a stray symbol such as "=" is
    // told from a string.
    std::optional<QString> string() {
        if (consume(u'"')) {
            QString result;
            while (m_pos < m_text.size()) {
                const auto c = m_text[m_pos++];
                if (c == u'"') return result;
                if (c == u'\\') {
                    if (m_pos >= m_text.size()) return std::nullopt;
                    const auto escaped = m_text[m_pos++];
                    // Backslash n and backslash t become a line break and a tab. After any other
                    // backslash the next character stands for itself, so an escaped quote doesn't
                    // end the text.
                    result.append(escaped == u'n' ? QChar(u'\n') : escaped == u't' ? QChar(u'\t') : escaped);
                } else {
                    result.append(c);
                }
            }
            return std::nullopt;
        }
        const auto start = m_pos;
        while (m_pos < m_text.size() && isBareCharacter(m_text[m_pos])) ++m_pos;
        if (m_pos == start) return std::nullopt;
        return m_text.mid(start, m_pos - start);
    }
    // Steps over one value of any kind without keeping it: dictionary, array, data or string. The
    // first character picks the branch, and false from any level passes up and ends the whole
    // parse.
    bool value(int depth) {
        if (depth > maxDepth) return false;
        skipSpace();
        if (consume(u'{')) {
            for (;;) {
                skipSpace();
                if (consume(u'}')) return true;
                if (!string()) return false;
                skipSpace();
                if (!consume(u'=') || !value(depth + 1)) return false;
                skipSpace();
                if (!consume(u';')) return false;
            }
        }
        if (consume(u'(')) {
            skipSpace();
            if (consume(u')')) return true;
            for (;;) {
                if (!value(depth + 1)) return false;
                skipSpace();
                if (consume(u')')) return true;
                if (!consume(u',')) return false;
                skipSpace();
                if (consume(u')')) return true;   // a trailing comma
            }
        }
        // Data between angle brackets is skipped up to the closing one, and its content isn't
        // checked.
        if (consume(u'<')) {
            const auto end = m_text.indexOf(u'>', m_pos);
            if (end < 0) return false;
            m_pos = end + 1;
            return true;
        }
        return string().has_value();
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

// Works out each key once, rather than again in every comparison. The keys are composed, so an
// accented letter sorts alike whether it is stored as one character or as a letter plus an accent;
// the texts themselves are returned unchanged.
void sortByCodePoint(QStringList &list) {
    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(list.size());
    for (auto &text : list) keyed.append({codePointKey(text), std::move(text)});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return compareCodePoints(a.first, b.first) < 0; });
    list.clear();
    for (auto &entry : keyed) list.append(std::move(entry.second));
}

}

// Accepts the JSON of `simctl list devices -j`: a "devices" object that maps each runtime
// identifier to an array of devices. The result also holds simulators that aren't booted, despite
// the element type's name. Any malformed part throws, so callers never get a partial list.
QList<BootedDevice> SimulatorService::parseDeviceList(const QByteArray &json) {
    // Checked before parsing, so an oversized list costs neither the time nor the memory of a JSON
    // tree.
    if (json.size() > maxDeviceListBytes) throw unreadable(QStringLiteral("the list is too large."));
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) throw unreadable(error.errorString() + u'.');
    if (!document.isObject()) throw unreadable(QStringLiteral("it isn't a JSON object."));
    const auto devicesValue = document.object().value(QLatin1String("devices"));
    if (!devicesValue.isObject()) throw unreadable(QStringLiteral("it has no \"devices\" object."));
    const auto runtimes = devicesValue.toObject();

    // Carries the sort keys beside the device during the sort; they are dropped when the devices
    // are moved out at the end.
    struct Entry {
        BootedDevice device;
        QList<uint> runtimeKey;   // composed forms, compared by code point
        QList<uint> nameKey;
    };
    QList<Entry> entries;
    for (auto it = runtimes.begin(); it != runtimes.end(); ++it) {
        const auto runtimeKey = codePointKey(it.key());
        if (!it.value().isArray()) throw unreadable(QStringLiteral("the runtime \"%1\" has no device array.").arg(it.key()));
        for (const auto &item : it.value().toArray()) {
            if (!item.isObject()) throw unreadable(QStringLiteral("a device isn't a JSON object."));
            const auto object = item.toObject();
            BootedDevice device{requiredText(object, "udid"), requiredText(object, "name"), it.key(), {},
                                requiredText(object, "state")};
            const auto type = object.value(QLatin1String("deviceTypeIdentifier"));
            // The type is optional: missing or null leaves it empty, but a value of another kind
            // is an error.
            if (!type.isNull() && !type.isUndefined()) {
                if (!type.isString()) throw unreadable(QStringLiteral("a device type isn't text."));
                device.deviceType = type.toString();
            }
            const auto available = object.value(QLatin1String("isAvailable"));
            if (!available.isNull() && !available.isUndefined()) {
                if (!available.isBool()) throw unreadable(QStringLiteral("\"isAvailable\" isn't true or false."));
                // An absent flag counts as available. The skip comes after the checks above, so a
                // malformed device fails the list even when it is marked unavailable.
                if (!available.toBool()) continue;
            }
            entries.append({device, runtimeKey, codePointKey(device.name)});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const bool aBooted = a.device.state == u"Booted";
        const bool bBooted = b.device.state == u"Booted";
        // Booted devices come first, then runtimes in descending order, then names in ascending
        // order. A booted iOS-17 device thus precedes a shut-down iOS-18 one, and among the
        // shut-down ones iOS-18 precedes iOS-17.
        if (aBooted != bBooted) return aBooted;
        if (const auto runtime = compareCodePoints(a.runtimeKey, b.runtimeKey); runtime != 0) return runtime > 0;
        return compareCodePoints(a.nameKey, b.nameKey) < 0;
    });
    QList<BootedDevice> devices;
    devices.reserve(entries.size());
    for (auto &entry : entries) devices.append(std::move(entry.device));
    return devices;
}

// Tries the strict reader first, where the top-level keys are the bundle identifiers. An empty
// dictionary is a valid answer with no apps and doesn't fall through to the pattern below; only
// text the reader rejects does.
QStringList SimulatorService::parseAppList(const QString &output) {
    if (auto keys = OpenStepKeys(output).topLevelKeys()) {
        keys->removeDuplicates();
        sortByCodePoint(*keys);
        return *keys;
    }
    // The key may be written with or without quotes.
    static const QRegularExpression pattern(QStringLiteral(R"re("?CFBundleIdentifier"?\s*=\s*"([^"]+)")re"));
    // The fallback picks identifiers out of text whose structure can't be followed. It finds only
    // quoted values, and text without a match gives an empty list, not an error.
    QStringList identifiers;
    for (auto it = pattern.globalMatch(output); it.hasNext();) identifiers.append(it.next().captured(1));
    sortByCodePoint(identifiers);
    return identifiers;
}

// Writes the shortest digits that read back as the same number, with "." as the point whatever the
// locale: 51 gives "51.0", 37.7749 stays "37.7749" and 0.00005 gives "5e-05". The value must be
// finite, because "nan" or "inf" would come out as text; setLocation() checks this first.
QString SimulatorService::formatCoordinate(double value) {
    if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    char buffer[64];
    const auto magnitude = std::fabs(value);
    // The limits also keep the text within the buffer: a fixed number below 2^53 has at most 16
    // digits before the point, while 1e300 written out would need 301.
    const bool exponent = magnitude < 1e-4 || magnitude >= 9007199254740992.0;   // 2^53
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   exponent ? std::chars_format::scientific : std::chars_format::fixed)
                         .ptr;
    auto text = QString::fromLatin1(buffer, end - buffer);
    if (!exponent && !text.contains(u'.')) text += QStringLiteral(".0");
    return text;
}

QString SimulatorService::contentSizeWord(const QString &category) {
    static const QHash<QString, QString> words{
        {QStringLiteral("UICTContentSizeCategoryXS"), QStringLiteral("extra-small")},
        {QStringLiteral("UICTContentSizeCategoryS"), QStringLiteral("small")},
        {QStringLiteral("UICTContentSizeCategoryM"), QStringLiteral("medium")},
        {QStringLiteral("UICTContentSizeCategoryL"), QStringLiteral("large")},
        {QStringLiteral("UICTContentSizeCategoryXL"), QStringLiteral("extra-large")},
        {QStringLiteral("UICTContentSizeCategoryXXL"), QStringLiteral("extra-extra-large")},
        {QStringLiteral("UICTContentSizeCategoryXXXL"), QStringLiteral("extra-extra-extra-large")},
        {QStringLiteral("UICTContentSizeCategoryAccessibilityM"), QStringLiteral("accessibility-medium")},
        {QStringLiteral("UICTContentSizeCategoryAccessibilityL"), QStringLiteral("accessibility-large")},
        {QStringLiteral("UICTContentSizeCategoryAccessibilityXL"), QStringLiteral("accessibility-extra-large")},
        {QStringLiteral("UICTContentSizeCategoryAccessibilityXXL"), QStringLiteral("accessibility-extra-extra-large")},
        {QStringLiteral("UICTContentSizeCategoryAccessibilityXXXL"),
         QStringLiteral("accessibility-extra-extra-extra-large")},
    };
    // An unknown category gives an empty text, which setContentSize() turns into an error. A new
    // size needs its row here before it can be sent.
    return words.value(category);
}

QString SimulatorService::urlSchemeMessage(const QString &url) {
    const auto colon = url.indexOf(u':');
    const auto scheme = colon < 0 ? url : url.left(colon);
    return QStringLiteral("No app on this simulator handles the \u201C%1://\u201D scheme. Install the app that declares "
                          "this URL scheme (or LSApplicationQueriesSchemes / Universal Link) first, then try again. "
                          "Built-in schemes like https:// always work because Safari handles them.")
        .arg(scheme);
}

// MARK: - Running commands

SimulatorService::SimulatorService(QString xcrunPath, QString openPath, std::chrono::milliseconds timeout, qint64 outputLimit)
    : m_xcrunPath(std::move(xcrunPath)), m_openPath(std::move(openPath)), m_timeout(timeout), m_outputLimit(outputLimit) {}

// Looks only at the file and doesn't run it. A bare program name would be looked up in the working
// directory, not along PATH.
bool SimulatorService::isXcrunAvailable() const {
    const QFileInfo info(m_xcrunPath);
    return info.isFile() && info.isExecutable();
}

// Takes its arguments by value, so the coroutine owns them while it is suspended, and it reads no
// member of the service. That lets a command finish after the service that started it is gone.
QCoro::Task<SimulatorService::CommandResult> SimulatorService::runTool(QString program, std::chrono::milliseconds timeout,
                                                                       qint64 outputLimit, QStringList arguments) {
    ProcessResult result;
    try {
        result = co_await ProcessRunner::run(program, arguments, timeout, std::nullopt, outputLimit);
    } catch (const ProcessError &error) {
        // A program that can't be started is reported as missing xcrun, whatever program was asked
        // for. boot() also runs the open tool through here, but it discards that error.
        if (error.kind() == ProcessError::Kind::couldNotStart) throw SimulatorError(SimulatorError::Kind::xcrunMissing);
        throw SimulatorError(SimulatorError::Kind::commandFailed, error.description());
    }
    if (result.succeeded()) co_return CommandResult{result.standardOutput, result.standardError};
    // Standard error is preferred, and standard output is used only when the former is wholly
    // empty. If trimming leaves nothing, the exit code is the message, as in "Exit code 1".
    auto message = (result.standardError.isEmpty() ? result.standardOutput : result.standardError).trimmed();
    if (message.isEmpty()) message = QStringLiteral("Exit code %1").arg(result.exitCode);
    throw SimulatorError(SimulatorError::Kind::commandFailed, message);
}

// Not a coroutine itself: it hands over copies of the path and limits and returns runTool()'s
// task, so that task doesn't refer back to this object.
QCoro::Task<SimulatorService::CommandResult> SimulatorService::simctl(QStringList arguments) const {
    arguments.prepend(QStringLiteral("simctl"));
    return runTool(m_xcrunPath, m_timeout, m_outputLimit, std::move(arguments));
}

QCoro::Task<QList<BootedDevice>> SimulatorService::listDevices() const {
    auto command = simctl(QStringList{QStringLiteral("list"), QStringLiteral("devices"),
                                         QStringLiteral("available"), QStringLiteral("-j")});
    const auto result = co_await std::move(command);
    // A list of many thousand devices takes a moment to read: not on the main thread.
    struct Parsed {
        QList<BootedDevice> devices;
        std::optional<SimulatorError> error;
    };
    // The conversion to UTF-8 happens here, before the hand-over, and the lambda owns the bytes.
    // It captures no `this`, so the worker thread never touches the service.
    auto parsing = QtConcurrent::run(OffThread::pool(), [json = result.stdoutText.toUtf8()] {
        try {
            return Parsed{parseDeviceList(json), std::nullopt};
        } catch (const SimulatorError &error) {
            // The error crosses back from the worker as a value and is thrown after the wait, so
            // callers handle it like a failed command.
            return Parsed{{}, error};
        }
    });
    auto parsed = co_await std::move(parsing);
    if (parsed.error) throw *parsed.error;
    co_return std::move(parsed.devices);
}

QCoro::Task<QStringList> SimulatorService::listApps(QString udid) const {
    auto command = simctl(QStringList{QStringLiteral("listapps"), udid});
    const auto result = co_await std::move(command);
    co_return parseAppList(result.stdoutText);
}

QCoro::Task<> SimulatorService::boot(QString udid) const {
    // Copies: the service may be gone by the time the first command ends.
    const auto openPath = m_openPath;
    const auto timeout = m_timeout;
    const auto outputLimit = m_outputLimit;
    // Holds the boot error while the second command runs. The language doesn't allow co_await
    // inside a catch block, so the wait has to come after it.
    std::exception_ptr failure;
    try {
        auto command = simctl(QStringList{QStringLiteral("boot"), udid});
        co_await std::move(command);
    } catch (const SimulatorError &) {
        failure = std::current_exception();
    }
    // Runs even when the boot failed, so the Simulator application still opens on this device; the
    // boot error is thrown only afterwards.
    try {
        auto command = runTool(openPath, timeout, outputLimit, QStringList{QStringLiteral("-a"), QStringLiteral("Simulator"), QStringLiteral("--args"),
                                  QStringLiteral("-CurrentDeviceUDID"), udid});
        co_await std::move(command);
    } catch (const SimulatorError &) {
        // Bringing the application forward is a courtesy; the boot decides the outcome.
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SimulatorService::push(QString udid, QString bundleId, QString payload) const {
    // A fresh UUID in the name keeps pushes that run at the same time from sharing a file.
    const auto path = QDir(QDir::tempPath())
                          .filePath(QStringLiteral("tolvaren-push-%1.apns")
                                        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    {
        QFile file(path);
        // Created afresh (never through an existing file or link) and readable by the user only.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            throw SimulatorError(SimulatorError::Kind::commandFailed,
                                 QStringLiteral("Couldn't write the push payload: %1").arg(file.errorString()));
        }
        const auto bytes = payload.toUtf8();
        // The count is in UTF-8 bytes, not characters. The flush matters because write() may only
        // fill a buffer, and a full disk can first show when that buffer is written out.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            // Read before close(), which can clear the error text. The partial file is removed
            // because nothing after the throw would do it.
            const auto reason = file.errorString();
            file.close();
            QFile::remove(path);
            throw SimulatorError(SimulatorError::Kind::commandFailed,
                                 QStringLiteral("Couldn't write the push payload: %1").arg(reason));
        }
    }
    // The inner block above has ended, so the file is closed and complete before simctl reads it.
    // The error is held back so that the payload file is removed after success and failure alike.
    std::exception_ptr failure;
    try {
        auto command = simctl(QStringList{QStringLiteral("push"), udid, bundleId, path});
        co_await std::move(command);
    } catch (const SimulatorError &) {
        failure = std::current_exception();
    }
    QFile::remove(path);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SimulatorService::openURL(QString udid, QString url) const {
    std::optional<QString> rewritten;
    try {
        auto command = simctl(QStringList{QStringLiteral("openurl"), udid, url});
        co_await std::move(command);
    } catch (const SimulatorError &error) {
        const auto text = error.description();
        // Only a failed command whose output carries one of these two markers gets the friendlier
        // text. A missing xcrun or any other failure is rethrown unchanged, so its own message
        // reaches the user.
        if (error.kind() != SimulatorError::Kind::commandFailed ||
            !(text.contains(QStringLiteral("-10814")) || text.contains(QStringLiteral("NSOSStatusError")))) {
            throw;
        }
        rewritten = urlSchemeMessage(url);
    }
    if (rewritten) throw SimulatorError(SimulatorError::Kind::commandFailed, *rewritten);
}

// MARK: - Settings and capture

QCoro::Task<> SimulatorService::clearStatusBar(QString udid) const {
    auto command = simctl(QStringList{QStringLiteral("status_bar"), udid, QStringLiteral("clear")});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::overrideStatusBar(QString udid, QString time, QString batteryState, int batteryLevel,
                                                  int cellularBars, int wifiBars,
                                                  std::optional<QString> operatorName) const {
    QStringList arguments{QStringLiteral("status_bar"),   udid,
                          QStringLiteral("override"),     QStringLiteral("--time"),
                          time,                           QStringLiteral("--batteryState"),
                          batteryState,                   QStringLiteral("--batteryLevel"),
                          QString::number(batteryLevel),  QStringLiteral("--cellularBars"),
                          QString::number(cellularBars),  QStringLiteral("--wifiBars"),
                          QString::number(wifiBars)};
    // With no name, or an empty one, the option is left out altogether instead of being sent with
    // an empty value.
    if (operatorName && !operatorName->isEmpty()) arguments << QStringLiteral("--operatorName") << *operatorName;
    auto command = simctl(std::move(arguments));
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::setLocation(QString udid, double latitude, double longitude) const {
    // formatCoordinate() relies on this check. With it, 37.7749 and -122.4194 go out as the single
    // argument "37.7749,-122.4194".
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        throw SimulatorError(SimulatorError::Kind::commandFailed,
                             QStringLiteral("The latitude and longitude must be numbers."));
    }
    auto command = simctl(QStringList{QStringLiteral("location"), udid, QStringLiteral("set"),
                     formatCoordinate(latitude) + u',' + formatCoordinate(longitude)});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::clearLocation(QString udid) const {
    auto command = simctl(QStringList{QStringLiteral("location"), udid, QStringLiteral("clear")});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::setAppearance(QString udid, bool dark) const {
    auto command = simctl(QStringList{QStringLiteral("ui"), udid, QStringLiteral("appearance"),
                     dark ? QStringLiteral("dark") : QStringLiteral("light")});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::setContentSize(QString udid, QString category) const {
    const auto word = contentSizeWord(category);
    if (word.isEmpty()) {
        throw SimulatorError(SimulatorError::Kind::commandFailed,
                             QStringLiteral("Unknown text size \u201C%1\u201D.").arg(category));
    }
    auto command = simctl(QStringList{QStringLiteral("ui"), udid, QStringLiteral("content_size"), word});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::setIncreaseContrast(QString udid, bool on) const {
    auto command = simctl(QStringList{QStringLiteral("ui"), udid, QStringLiteral("increase_contrast"),
                     on ? QStringLiteral("enabled") : QStringLiteral("disabled")});
    co_await std::move(command);
}

// Writes a preference inside the simulator by running `defaults` there, unlike the neighbouring
// settings, which use `simctl ui`. The value is therefore typed as an integer, 1 or 0, rather than
// given as a word.
QCoro::Task<> SimulatorService::setReduceMotion(QString udid, bool on) const {
    auto command = simctl(QStringList{QStringLiteral("spawn"), udid, QStringLiteral("defaults"), QStringLiteral("write"),
                     QStringLiteral("com.apple.Accessibility"), QStringLiteral("ReduceMotionEnabled"),
                     QStringLiteral("-int"), on ? QStringLiteral("1") : QStringLiteral("0")});
    co_await std::move(command);
}

QCoro::Task<> SimulatorService::setLanguage(QString udid, QStringList codes) const {
    QStringList arguments{QStringLiteral("spawn"),         udid,
                          QStringLiteral("defaults"),      QStringLiteral("write"),
                          QStringLiteral("NSGlobalDomain"), QStringLiteral("AppleLanguages"),
                          QStringLiteral("-array")};
    // The codes must stay last: `defaults` takes everything after -array as elements. Their order
    // is kept and is the order of preference, so "fr", "en" asks for French first.
    arguments += codes;
    auto command = simctl(std::move(arguments));
    co_await std::move(command);
}

// -string makes `defaults` store the value as plain text, such as "en_US", rather than try to read
// it as a property list.
QCoro::Task<> SimulatorService::setLocale(QString udid, QString locale) const {
    auto command = simctl(QStringList{QStringLiteral("spawn"), udid, QStringLiteral("defaults"), QStringLiteral("write"),
                     QStringLiteral("NSGlobalDomain"), QStringLiteral("AppleLocale"), QStringLiteral("-string"),
                     locale});
    co_await std::move(command);
}

// The format is fixed to PNG, whatever extension the path has.
QCoro::Task<> SimulatorService::screenshot(QString udid, QString path) const {
    auto command = simctl(QStringList{QStringLiteral("io"), udid, QStringLiteral("screenshot"), QStringLiteral("--type=png"), path});
    co_await std::move(command);
}

// Bypasses runTool() because a recording has no end of its own, so the command timeout mustn't
// apply. The caller owns the result, and destroying it ends the recording.
std::unique_ptr<SimulatorRecording> SimulatorService::startRecording(const QString &udid, const QString &path) const {
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_xcrunPath);
    process->setArguments({QStringLiteral("simctl"), QStringLiteral("io"), udid, QStringLiteral("recordVideo"),
                           QStringLiteral("--codec=h264"), path});
    // Nothing reads the recorder's chatter, so it goes nowhere rather than into a pipe that fills.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // Blocks for up to 10 seconds, and only until the process has started. A recorder that starts
    // and then exits, say over a bad udid, isn't reported here; it shows only as isRunning()
    // turning false.
    if (!process->waitForStarted(10000)) throw SimulatorError(SimulatorError::Kind::xcrunMissing);
    return std::make_unique<SimulatorRecording>(std::move(process));
}
