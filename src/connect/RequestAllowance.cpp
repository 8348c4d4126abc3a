#include "connect/RequestAllowance.h"

#include "connect/RateLimitWaits.h"
#include "platform/CountText.h"

#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace {

std::optional<int> wholeNumber(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return text.toInt();
}

// Up to the next whole minute: the time said ("from 02:05") is when the walk goes on.
QDateTime upToMinute(const QDateTime &moment) {
    const qint64 intoMinute = moment.toMSecsSinceEpoch() % 60000;
    return intoMinute == 0 ? moment : moment.addMSecs(60000 - intoMinute);
}

}

RequestAllowance &RequestAllowance::shared() {
    // Never destroyed: requests may still be counted while the program exits.
    static auto *allowance = new RequestAllowance;
    return *allowance;
}

std::optional<RequestAllowance::Told> RequestAllowance::parseHeader(const QByteArray &header) {
    std::optional<int> limit;
    std::optional<int> remaining;
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.isEmpty()) continue;
        const qsizetype colon = item.indexOf(':');
        if (colon <= 0) return std::nullopt;
        const QByteArray name = item.left(colon).trimmed();
        const auto value = wholeNumber(item.mid(colon + 1).trimmed());
        if (name == "user-hour-lim") {
            if (!value || limit) return std::nullopt;
            limit = value;
        } else if (name == "user-hour-rem") {
            if (!value || remaining) return std::nullopt;
            remaining = value;
        }
    }
    if (!limit || !remaining || *limit <= 0 || *remaining > *limit) return std::nullopt;
    return Told{*limit, *remaining};
}

const RequestAllowance::Key *RequestAllowance::find(const QUrl &address, const QString &account, const AccountLease &root) const {
    for (const Key &key : m_keys)
        if (key.isOf(address, account, root)) return &key;
    return nullptr;
}

RequestAllowance::Key &RequestAllowance::findOrAdd(const QUrl &address, const QString &account, const AccountLease &root) {
    // Counts of credentials replaced or cleared meanwhile go.
    m_keys.removeIf([](const Key &key) { return key.lease.isRevoked(); });
    for (Key &key : m_keys)
        if (key.isOf(address, account, root)) return key;
    Key key;
    key.service = address;
    key.account = account;
    key.lease = root;
    m_keys.append(std::move(key));
    return m_keys.last();
}

int RequestAllowance::limitOf(const Key &key) { return key.lastLimit > 0 ? key.lastLimit : assumedHourLimit; }

int RequestAllowance::leftAt(const Key &key, const QDateTime &at) {
    const QDateTime hourBefore = at.addSecs(-hourSeconds);
    const int limit = limitOf(key);
    const auto inHour = std::count_if(key.sent.cbegin(), key.sent.cend(), [&](const Sent &sent) { return sent.at > hourBefore; });
    int left = limit - int(inHour);
    if (key.told && key.toldAt > hourBefore) {
        // What the header said, less what went since, plus what it counted that has left the hour since.
        const QDateTime toldHourBefore = key.toldAt.addSecs(-hourSeconds);
        int byHeader = key.told->remaining;
        for (const Sent &sent : key.sent) {
            if (sent.number > key.toldLastSent || key.toldPending.contains(sent.number)) --byHeader;
            else if (sent.at > toldHourBefore && sent.at <= hourBefore) ++byHeader;
        }
        left = std::min(left, byHeader);
    }
    return std::max(left, 0);
}

bool RequestAllowance::countedInTold(const Key &key, const Sent &sent) {
    if (!key.told || !sent.used) return false;
    // What this process's requests freed between the two answers, as leftAt counts it: the
    // count may have fallen by as much without the request having come first.
    const QDateTime toldHourBefore = key.toldAt.addSecs(-hourSeconds);
    const QDateTime sentHourBefore = sent.answeredAt.addSecs(-hourSeconds);
    const auto freed = std::count_if(key.sent.cbegin(), key.sent.cend(),
                                     [&](const Sent &other) { return other.at > toldHourBefore && other.at <= sentHourBefore; });
    return *sent.used + int(freed) < key.told->limit - key.told->remaining;
}

RequestAllowance::Standing RequestAllowance::standing(const QUrl &service, const QString &account, const AccountLease &lease,
                                                      const QDateTime &now) const {
    QMutexLocker lock(&m_mutex);
    const Key *key = find(RateLimitWaits::origin(service), account, lease.root());
    if (!key || key->lease.isRevoked()) return {};
    return {leftAt(*key, now), limitOf(*key)};
}

RequestAllowance::WalkTurn RequestAllowance::walkTurn(const QUrl &service, const QString &account, const AccountLease &lease,
                                                      const QDateTime &now, int cost, Priority priority) const {
    QMutexLocker lock(&m_mutex);
    const Key *key = find(RateLimitWaits::origin(service), account, lease.root());
    if (!key || key->lease.isRevoked()) return {true, {}, assumedHourLimit, assumedHourLimit};
    const int limit = limitOf(*key);
    const int margin = marginOf(limit, priority);
    cost = std::max(cost, 1);
    const int left = leftAt(*key, now);
    if (left - cost >= margin) return {true, {}, left, limit};
    // The moments the count rises: a request leaves the hour, or the header's word runs out.
    QList<QDateTime> moments;
    for (const Sent &sent : key->sent) {
        const QDateTime leaves = sent.at.addSecs(hourSeconds);
        if (leaves > now) moments.append(leaves);
    }
    if (key->told && key->toldAt.addSecs(hourSeconds) > now) moments.append(key->toldAt.addSecs(hourSeconds));
    std::sort(moments.begin(), moments.end());
    // What is left only grows as time goes: the first moment it is enough.
    const auto enough = std::partition_point(moments.cbegin(), moments.cend(),
                                             [&](const QDateTime &moment) { return leftAt(*key, moment) - cost < margin; });
    const QDateTime from = enough == moments.cend() ? now.addSecs(hourSeconds) : *enough;
    return {false, upToMinute(from), left, limit};
}

QString RequestAllowance::pausedText(int read, int total, const QDateTime &from, const QDateTime &now, const QTimeZone &zone) {
    const int other = std::max(total - read, 0);
    const QString when = RateLimitWaits::untilText(from, now, zone);
    const QString rest = other == 1 ? QStringLiteral("The other one is read from %1").arg(when)
                                    : QStringLiteral("The other %1 are read from %2").arg(CountText::of(other), when);
    return QStringLiteral("Read %1 of %2. %3, so that App Store Connect stays open for your other screens.")
        .arg(CountText::of(read))
        .arg(CountText::counted(total, QStringLiteral("app"), QStringLiteral("apps")), rest);
}

quint64 RequestAllowance::noteSent(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &at) {
    QMutexLocker lock(&m_mutex);
    Key &key = findOrAdd(RateLimitWaits::origin(service), account, lease.root());
    const quint64 number = m_nextNumber++;
    // Two hours back: what a header told within the past hour counted goes back one more.
    const QDateTime kept = at.addSecs(-2 * hourSeconds);
    while (!key.sent.empty() && key.sent.front().at <= kept) key.sent.pop_front();
    QList<quint64> underWay;
    for (const Sent &sent : key.sent)
        if (!sent.answered) underWay.append(sent.number);
    key.sent.push_back(Sent{number, at, false, std::move(underWay)});
    return number;
}

void RequestAllowance::noteAnswer(const QUrl &service, const QString &account, const AccountLease &lease, quint64 sent,
                                  const QByteArray &header, const QDateTime &at) {
    const auto told = header.isEmpty() ? std::nullopt : parseHeader(header);
    QMutexLocker lock(&m_mutex);
    Key &key = findOrAdd(RateLimitWaits::origin(service), account, lease.root());
    QList<quint64> underWay;
    const Sent *answered = nullptr;
    for (Sent &noted : key.sent) {
        if (noted.number != sent) continue;
        noted.answered = true;
        noted.answeredAt = at;
        if (told) noted.used = told->limit - told->remaining;
        underWay = std::exchange(noted.underWay, {});
        answered = &noted;
    }
    if (!told) return;
    if (key.told && sent < key.toldFor) {
        // An answer overtaken by the answer to a later request says less, but may show that
        // its request is counted in that one.
        if (answered && key.toldPending.contains(sent) && countedInTold(key, *answered)) key.toldPending.remove(sent);
        return;
    }
    key.told = told;
    key.toldFor = sent;
    key.toldLastSent = m_nextNumber - 1;
    key.toldAt = at;
    key.lastLimit = told->limit;
    // Maybe not counted in it: the requests under way when it went out and those sent since,
    // but for those whose answers came already and show they are.
    key.toldPending = QSet<quint64>(underWay.cbegin(), underWay.cend());
    for (const Sent &noted : key.sent)
        if (noted.number > sent) key.toldPending.insert(noted.number);
    for (const Sent &noted : key.sent)
        if (key.toldPending.contains(noted.number) && countedInTold(key, noted)) key.toldPending.remove(noted.number);
}

void RequestAllowance::forget(const QString &account) {
    QMutexLocker lock(&m_mutex);
    m_keys.removeIf([&](const Key &key) { return key.account == account; });
}

void RequestAllowance::forgetAll() {
    QMutexLocker lock(&m_mutex);
    m_keys.clear();
}
