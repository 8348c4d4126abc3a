#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/RequestAllowance.h"
#include "platform/Clock.h"
#include "support/SharedLog.h"
#include "support/Temp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

namespace {

// One line of the request log, or nothing for a request the log leaves out.
std::optional<QByteArray> logLine(const FakeServer::Request &request) {
    // Pages after the first are addresses App Store Connect made itself
    // (links.next, with a "cursor" the OpenAPI document doesn't list).
    if (QUrlQuery(QString::fromLatin1(request.query)).hasQueryItem(QStringLiteral("cursor"))) return std::nullopt;
    QJsonValue body(QJsonValue::Null);
    if (!request.body.isEmpty()) {
        const auto document = QJsonDocument::fromJson(request.body);
        body = document.isObject() ? QJsonValue(document.object())
             : document.isArray()  ? QJsonValue(document.array())
                                   : QJsonValue(QString::fromUtf8(request.body));
    }
    const QJsonObject line{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                           {QStringLiteral("url"), QString::fromLatin1(request.target)},
                           {QStringLiteral("body"), body}};
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// A test's name as a file name: a parameterized test's slashes become underscores.
QString testLogName(QString test) { return test.replace(u'/', u'_') + QStringLiteral(".jsonl"); }

}

FakeServer::Response tooManyRequests(QByteArray retryAfter) {
    FakeServer::Response response = FakeServer::json(R"({"errors":[{"status":"429","code":"RATE_LIMIT_EXCEEDED"}]})", 429);
    if (!retryAfter.isEmpty()) response.headers.append({"Retry-After", retryAfter});
    return response;
}

QString rateLimitedText(const char *until) {
    return QStringLiteral("App Store Connect asked Tolvaren to wait until %1.").arg(QLatin1String(until));
}

bool isRateLimitedText(const QString &text, const QString &prefix) {
    static const QRegularExpression sentence(QStringLiteral("^App Store Connect asked Tolvaren to wait until [0-2]\\d:[0-5]\\d( tomorrow)?\\.$"));
    return text.startsWith(prefix) && sentence.match(text.mid(prefix.size())).hasMatch();
}

namespace {

// The folder of every test's own request log: asc-requests/ beside this program.
QString testLogFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/asc-requests"); }

// Where this process's App Store Connect fakes log their requests: the file named by
// TOLVAREN_ASC_REQUEST_LOG (a recording run), or else the running test's own file.
QString requestLogPath() {
    if (const auto path = qEnvironmentVariable("TOLVAREN_ASC_REQUEST_LOG"); !path.isEmpty()) return path;
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return {};
    return QDir(testLogFolder()).filePath(testLogName(QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name())));
}

// Each test starts its file empty, whether or not it makes a fake: the
// conformance tests take a file as the whole of what that test sent.
class RequestLogStarter : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        // Each test starts with the whole hourly allowance, whatever tests before it sent.
        RequestAllowance::shared().forgetAll();
        if (!qEnvironmentVariableIsEmpty("TOLVAREN_ASC_REQUEST_LOG")) return;
        const auto path = requestLogPath();
        if (path.isEmpty()) return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile log(path);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "Couldn't start the request log " << path.toStdString();
    }
};

const bool requestLogStarterAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RequestLogStarter);
    return true;
}();

}

AscFakeServer::AscFakeServer() {
    // A new fake may get the port of one gone: nothing an earlier fake answered is reused.
    ASCService::forgetAppLists();
    ASCService::forgetMissingReports();
    const QString path = requestLogPath();
    if (path.isEmpty()) return;
    // Runs on the server's threads, one request of this server at a time; other fakes of
    // the test add to the same file from threads of their own, so each line goes in whole.
    setObserver([path](const Request &request) {
        const auto line = logLine(request);
        if (line && !SharedLog::append(path, *line)) ADD_FAILURE() << "Couldn't add to the request log " << path.toStdString();
    });
}

struct HourlyLimitedAsc::State {
    mutable std::mutex mutex;
    std::map<QString, std::deque<QDateTime>> sent;   // by key, oldest first
    std::map<QString, int> limits;
    int refused = 0;
};

namespace {

// "issuer/key ID" of a bearer token, as ASCCredentials::accountID names the key.
QString tokenKey(const QByteArray &token) {
    const auto parts = token.split('.');
    if (parts.size() != 3) return {};
    const auto header = QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding)).object();
    return tokenClaims(token).value(QStringLiteral("iss")).toString() + u'/' + header.value(QStringLiteral("kid")).toString();
}

}

HourlyLimitedAsc::HourlyLimitedAsc(const Clock &clock, int limit, Handler answer, Telling telling)
    : m_state(std::make_shared<State>()), m_clock(clock) {
    setFallback([state = m_state, &clock, limit, answer = std::move(answer), telling](const Request &request) {
        const QString key = tokenKey(request.bearerToken());
        const QDateTime now = clock.now();
        int keyLimit = limit;
        int remaining = 0;
        std::optional<qint64> retryAfter;
        {
            std::lock_guard lock(state->mutex);
            if (const auto it = state->limits.find(key); it != state->limits.end()) keyLimit = it->second;
            auto &sent = state->sent[key];
            while (!sent.empty() && sent.front().addSecs(3600) <= now) sent.pop_front();
            if (int(sent.size()) >= keyLimit) {
                ++state->refused;
                retryAfter = std::max<qint64>(now.secsTo(sent.front().addSecs(3600)), 1);
            } else {
                sent.push_back(now);
            }
            remaining = keyLimit - int(sent.size());
        }
        Response response = retryAfter ? tooManyRequests(QByteArray::number(*retryAfter)) : answer(request);
        if (telling == Telling::told)
            response.headers.append({"X-Rate-Limit", "user-hour-lim:" + QByteArray::number(keyLimit) + ";user-hour-rem:" +
                                                         QByteArray::number(remaining) + ";"});
        else if (telling == Telling::malformed)
            response.headers.append({"X-Rate-Limit", "user-hour-lim:" + QByteArray::number(keyLimit) + ";user-hour-rem:-" +
                                                         QByteArray::number(remaining) + ";"});
        return response;
    });
}

int HourlyLimitedAsc::refused() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->refused;
}

int HourlyLimitedAsc::sentInHour(const QString &account) const {
    std::lock_guard lock(m_state->mutex);
    const auto it = m_state->sent.find(account);
    if (it == m_state->sent.end()) return 0;
    const QDateTime now = m_clock.now();
    return int(std::count_if(it->second.cbegin(), it->second.cend(), [&](const QDateTime &at) { return at.addSecs(3600) > now; }));
}

void HourlyLimitedAsc::spendElsewhere(const QString &account, int count) {
    std::lock_guard lock(m_state->mutex);
    auto &sent = m_state->sent[account];
    for (int i = 0; i < count; ++i) sent.push_back(m_clock.now());
}

void HourlyLimitedAsc::setLimit(const QString &account, int limit) {
    std::lock_guard lock(m_state->mutex);
    m_state->limits[account] = limit;
}

const TestKeys::P256 &testKey() {
    static const TestKeys::P256 key = TestKeys::generateP256();
    return key;
}

ASCCredentials testCredentials() {
    return ASCCredentials{QStringLiteral("69a6de7e-1111-47e3-e053-5b8c7c11a4d1"), QStringLiteral("2X9R4HXF34"),
                          QString::fromLatin1(testKey().pkcs8Pem), QStringLiteral("85012345")};
}

QJsonObject jsonBody(const FakeServer::Request &request) { return QJsonDocument::fromJson(request.body).object(); }

QJsonObject json(const char *text) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

QJsonObject tokenClaims(const QByteArray &token) {
    const auto parts = token.split('.');
    if (parts.size() != 3) return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

void expectEndpointRequests(AscFakeServer &server, ASCService &service, std::span<const EndpointCase> cases) {
    for (const auto &c : cases) {
        server.clear();
        c.run(service, testCredentials());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.sent.size()) << c.name;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const auto &request = requests[i];
            const auto &expected = c.sent[i];
            EXPECT_EQ(request.method, expected.method) << c.name;
            EXPECT_EQ(request.target, expected.target) << c.name;
            EXPECT_TRUE(TestKeys::verifyJwtES256(testKey().publicPem, request.bearerToken())) << c.name;
            if (expected.body) {
                EXPECT_EQ(jsonBody(request), json(expected.body)) << c.name << "\n" << request.body.constData();
                EXPECT_EQ(request.header("Content-Type"), "application/json") << c.name;
            } else {
                EXPECT_TRUE(request.body.isEmpty()) << c.name;
                EXPECT_FALSE(request.hasHeader("Content-Type")) << c.name;
            }
        }
    }
}

bool recordRequests(const QString &log, const QString &filter) {
    QProcess tests;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TOLVAREN_ASC_REQUEST_LOG"), log);
    tests.setProcessEnvironment(environment);
    tests.setProcessChannelMode(QProcess::MergedChannels);
    tests.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    // The whole program runs again: under AddressSanitizer on a busy machine that takes minutes.
    // The bound only keeps a run that never ends from outliving the test's own time limit (240 s).
    if (!tests.waitForFinished(220'000)) return false;
    EXPECT_EQ(tests.exitStatus(), QProcess::NormalExit) << tests.readAll().toStdString();
    return true;
}

std::pair<int, QString> checkRecordedRequests(const QString &requests) {
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOLVAREN_ASC_CONFORMANCE_TOOL), requests,
                                                      QStringLiteral("--openapi"), QStringLiteral(TOLVAREN_ASC_OPENAPI)});
    EXPECT_TRUE(checker.waitForFinished(60'000));
    return std::pair(checker.exitCode(), QString::fromUtf8(checker.readAll()));
}

namespace {

// The tests of this program that `filter` selects, as "Suite.Name" (disabled ones left out).
QStringList testsSelectedBy(const QString &filter) {
    QProcess lister;
    lister.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_list_tests"), QStringLiteral("--gtest_filter=") + filter});
    EXPECT_TRUE(lister.waitForFinished(60'000));
    QStringList tests;
    QString suite;
    for (const auto &line : QString::fromUtf8(lister.readAllStandardOutput()).split(u'\n')) {
        const auto name = line.trimmed().section(u' ', 0, 0);
        if (name.isEmpty()) continue;
        if (!line.startsWith(u' ')) suite = name;   // "Suite." (its dot kept)
        else if (!suite.startsWith(QStringLiteral("DISABLED_")) && !name.startsWith(QStringLiteral("DISABLED_")))
            tests.append(suite + name);
    }
    return tests;
}

}

void expectRecordedRequestsConform(const QString &filter, const QList<QByteArray> &expected, qsizetype minimumRequests,
                                   const QList<QByteArray> &absent) {
    // Every test logged its own requests when it ran (under CTest each conformance test runs
    // after the other tests of its program). A test whose log is missing, or older than
    // this program, runs again here, recording.
    const QString folder = testLogFolder();
    const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    QByteArray lines;
    QStringList unrecorded;
    for (const auto &test : testsSelectedBy(filter)) {
        QFile own(QDir(folder).filePath(testLogName(test)));
        if (QFileInfo(own).lastModified() >= built && own.open(QIODevice::ReadOnly))
            lines += own.readAll();
        else
            unrecorded.append(test);
    }
    TempFolder temp;
    if (!unrecorded.isEmpty()) {
        const QString log = temp.path(QStringLiteral("requests.jsonl"));
        ASSERT_TRUE(recordRequests(log, unrecorded.join(u':'))) << "the recording run didn't finish";
        QFile recorded(log);
        if (recorded.open(QIODevice::ReadOnly)) lines += recorded.readAll();
    }
    EXPECT_GE(lines.count('\n'), minimumRequests) << "the tests sent fewer requests than expected";
    for (const auto &text : expected) EXPECT_TRUE(lines.contains(text)) << text.toStdString();
    for (const auto &text : absent) EXPECT_FALSE(lines.contains(text)) << text.toStdString();
    QFile all(temp.path(QStringLiteral("all.jsonl")));
    ASSERT_TRUE(all.open(QIODevice::WriteOnly));
    all.write(lines);
    all.close();
    const auto [code, report] = checkRecordedRequests(all.fileName());
    EXPECT_EQ(code, 0) << report.toStdString();
}
