/*
 * Turns sales points into the cache's JSON text and back, reads upload operations out of server
 * answers, and answers small lookups on version states and app names. Writing runs from encodeList
 * through toJson, where valueText renders each member; reading runs from decodeList through
 * fromJson, where typed readers return nothing for a value of the wrong kind. Both directions
 * share one reference date, so a change to it or to a member's name must be made on both sides.
 * Reading is strict about a point's date, units and proceeds, and lenient about its id and maps.
 */
#include "connect/ASCRecords.h"

#include "connect/JsonApi.h"
#include "platform/Http.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Dates in the sales cache count seconds from 2001-01-01T00:00:00Z.
constexpr qint64 referenceDateMSecs = 978307200000;

// toInteger returns its default when the number isn't whole or doesn't fit 64 bits. Asking with
// two different defaults exposes that: 2.5 gives 0 and 1 and is refused, while a stored 0 gives 0
// twice and a stored 1 gives 1 twice.
std::optional<qint64> integral(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const qint64 a = value.toInteger(0), b = value.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

std::optional<double> number(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

std::optional<QString> text(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

template <class T, class Read> QMap<QString, T> readMap(const QJsonValue &value, Read read) {
    QMap<QString, T> map;
    // A missing key arrives here as an undefined value, which isn't an object either, so it also
    // reads as an empty map.
    if (!value.isObject()) return map;
    const auto object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<T> entry = read(it.value());
        if (!entry) return {};   // one mistyped value makes the whole map unreadable
        map.insert(it.key(), *entry);
    }
    return map;
}

template <class T> QJsonObject writeMap(const QMap<QString, T> &map) {
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), it.value());
    return object;
}

// One JSON value as compact text.
QByteArray valueText(const QJsonValue &value) {
    // QJsonDocument takes only an array or an object at its top, so the value is wrapped in an
    // array and the brackets are cut off again: 12 becomes "[12]", and the middle two bytes are
    // kept. Strings get their quotes and escapes this way.
    const auto array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}

const QList<QString> &AppStoreVersionInfo::editableStates() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<QString> states{QStringLiteral("PREPARE_FOR_SUBMISSION"), QStringLiteral("DEVELOPER_REJECTED"),
                                       QStringLiteral("REJECTED"), QStringLiteral("METADATA_REJECTED")};
    return states;
}

bool AppStoreVersionInfo::isEditableState(const QString &state) { return editableStates().contains(state); }

// Not the opposite of isEditableState: a state in neither list, such as the placeholder "UNKNOWN",
// is false for both. The comparison is exact, including case.
bool AppStoreVersionInfo::isSubmittedState(const QString &state) {
    static const QList<QString> states{
        QStringLiteral("WAITING_FOR_REVIEW"),        QStringLiteral("READY_FOR_REVIEW"),
        QStringLiteral("IN_REVIEW"),                 QStringLiteral("WAITING_FOR_EXPORT_COMPLIANCE"),
        QStringLiteral("PENDING_DEVELOPER_RELEASE"), QStringLiteral("PENDING_APPLE_RELEASE"),
        QStringLiteral("PROCESSING_FOR_APP_STORE"),  QStringLiteral("PROCESSING_FOR_DISTRIBUTION"),
        QStringLiteral("ACCEPTED"),                  QStringLiteral("READY_FOR_SALE"),
        QStringLiteral("READY_FOR_DISTRIBUTION")};
    return states.contains(state);
}

QByteArray SalesPoint::toJson() const {
    // Written member by member so they keep their documented order.
    QByteArray json = "{\"id\":";
    json += valueText(id.toString(QUuid::WithoutBraces).toUpper());
    json += ",\"date\":";
    // Dividing by 1000.0 keeps milliseconds as a fraction: 978307201500 is written as 1.5.
    json += valueText(static_cast<double>(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0);
    json += ",\"units\":";
    json += valueText(units);
    json += ",\"proceeds\":";
    json += valueText(proceeds);
    json += ",\"proceedsByCurrency\":";
    json += valueText(writeMap(proceedsByCurrency));
    json += ",\"unitsByApp\":";
    json += valueText(writeMap(unitsByApp));
    json += ",\"titlesByApp\":";
    json += valueText(writeMap(titlesByApp));
    json += '}';
    return json;
}

std::optional<SalesPoint> SalesPoint::fromJson(const QJsonObject &object) {
    const auto seconds = number(object.value(QStringLiteral("date")));
    const auto units = integral(object.value(QStringLiteral("units")));
    const auto proceeds = number(object.value(QStringLiteral("proceeds")));
    // These test presence, not value, so a day with 0 units and 0 proceeds is still read.
    if (!seconds || !units || !proceeds) return std::nullopt;

    SalesPoint point;
    const QUuid id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    // Missing or malformed text parses to the null UUID; the point then keeps the random id it was
    // constructed with.
    if (!id.isNull()) point.id = id;
    // Rounded because a fraction times 1000 can land just below the whole millisecond, which
    // truncation would lose. 1.5 gives 1500, and so 978307201500 again.
    point.date = QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + std::llround(*seconds * 1000.0), Qt::UTC);
    point.units = *units;
    point.proceeds = *proceeds;
    point.proceedsByCurrency = readMap<double>(object.value(QStringLiteral("proceedsByCurrency")), number);
    point.unitsByApp = readMap<qint64>(object.value(QStringLiteral("unitsByApp")), integral);
    point.titlesByApp = readMap<QString>(object.value(QStringLiteral("titlesByApp")), text);
    return point;
}

QByteArray SalesPoint::encodeList(const QList<SalesPoint> &points) {
    QByteArray json = "[";
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0) json += ',';
        json += points[i].toJson();
    }
    json += ']';
    return json;
}

std::optional<QList<SalesPoint>> SalesPoint::decodeList(const QByteArray &json) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json, &error);
    // Empty bytes fail to parse and give no list, whereas "[]" gives a list without points;
    // callers can tell the two apart.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return decodeList(document.array());
}

std::optional<QList<SalesPoint>> SalesPoint::decodeList(const QJsonArray &array) {
    QList<SalesPoint> points;
    points.reserve(array.size());
    for (const auto &value : array) {
        if (!value.isObject()) return std::nullopt;
        auto point = fromJson(value.toObject());
        if (!point) return std::nullopt;
        points.append(std::move(*point));
    }
    return points;
}

namespace ASC {

ScreenshotUploadOperation ScreenshotUploadOperation::decode(const JsonApi::Object &object) {
    ScreenshotUploadOperation operation;
    operation.method = object.string("method");
    operation.url = object.string("url");
    operation.length = object.integer("length");
    operation.offset = object.integer("offset");
    // The lambda runs per header entry, and value_or below turns an absent array into an empty
    // list.
    operation.requestHeaders = object.optionalArray("requestHeaders", [](const JsonApi::Object &header) {
        Header out;
        out.name = header.string("name");
        out.value = header.string("value");
        // Both go into the upload's request as they stand.
        if (!Http::isHeaderName(out.name)) header.fail("name", -1, QStringLiteral("isn't a header name"));
        if (!Http::isHeaderValue(out.value)) header.fail("value", -1, QStringLiteral("isn't a header value"));
        return out;
    }).value_or(QList<Header>());
    return operation;
}

}

QString nameOf(const QList<ASCApp> &apps, const QString &appID, const QString &otherwise) {
    const auto app = std::find_if(apps.cbegin(), apps.cend(), [&appID](const ASCApp &listed) { return listed.id == appID; });
    // The first match wins if an id is listed twice. A listed app with an empty name returns that
    // empty name, not `otherwise`.
    return app == apps.cend() ? otherwise : app->name;
}
