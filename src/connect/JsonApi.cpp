/*
 * Reads members of a parsed JSON object by key and turns a missing, null or wrongly typed one into
 * an exception naming its place in the body. The typed readers go through requiredValue or
 * optionalValue, which check the JSON type before anything is converted, so the conversions after
 * them never fall back to a default. Each Object points to its parent, and path() follows those
 * links to build the place for fail(), which throws. Objects borrow their JSON, so the storage
 * given to parse must outlive the root and what is read through it.
 */
#include "connect/JsonApi.h"

#include "connect/ASCError.h"

#include <QJsonDocument>

namespace JsonApi {

namespace {

QString typeName(QJsonValue::Type type) {
    switch (type) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return {};
}

// An integral JSON number that fits 64 bits, or nothing.
std::optional<qint64> integralNumber(const QJsonValue &value) {
    const qint64 a = value.toInteger(0);
    const qint64 b = value.toInteger(1);
    if (a != b) return std::nullopt;
    return a;
}

}

Object Object::parse(const QByteArray &body, QJsonObject &storage) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw ASCError::parseFailed(QStringLiteral("The body is not JSON (%1 at byte %2).").arg(error.errorString()).arg(error.offset));
    }
    if (!document.isObject()) throw ASCError::parseFailed(QStringLiteral("The body is not a JSON object."));
    storage = document.object();
    // No parent marks the root, where path() stops before it would read the null key; index -1
    // means "not an array element".
    return Object(&storage, nullptr, nullptr, -1);
}

QString Object::path() const {
    // Recursion ends at the root with an empty text, so a first-level member gets no leading dot.
    if (!m_parent) return {};
    QString path = m_parent->path();
    if (!path.isEmpty()) path += QLatin1Char('.');
    path += QLatin1String(m_key);
    if (m_index >= 0) path += QLatin1Char('[') + QString::number(m_index) + QLatin1Char(']');
    return path;
}

void Object::fail(const char *key, qsizetype index, const QString &problem) const {
    QString where = path();
    if (!where.isEmpty()) where += QLatin1Char('.');
    where += QLatin1String(key);
    if (index >= 0) where += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    throw ASCError::parseFailed(where + QLatin1Char(' ') + problem + QLatin1Char('.'));
}

// Undefined and null are told apart first, as they have their own wording. JSON has one number
// type, so `integer` is what makes the text say "an integer" instead of "a number".
QString Object::describeMismatch(QJsonValue::Type wanted, const QJsonValue &found, bool integer) {
    if (found.isUndefined()) return QStringLiteral("is missing");
    if (found.isNull()) return QStringLiteral("is null");
    return QStringLiteral("should be %1 but is %2").arg(integer ? QStringLiteral("an integer") : typeName(wanted), typeName(found.type()));
}

Object Object::child(const char *key, const QJsonObject &object) const {
    // There is one slot per parent: a second child() call overwrites what the first child points
    // to, so a child must be finished with before its sibling is made.
    m_childStorage = object;
    return Object(&m_childStorage, this, key, -1);
}

QJsonValue Object::requiredValue(const char *key, QJsonValue::Type type, bool integer) const {
    const auto it = m_object->constFind(QLatin1String(key));
    // An absent key becomes Undefined, which matches no wanted type and is reported as "is
    // missing".
    const QJsonValue value = it == m_object->constEnd() ? QJsonValue(QJsonValue::Undefined) : *it;
    if (value.type() != type) fail(key, -1, describeMismatch(type, value, integer));
    return value;
}

std::optional<QJsonValue> Object::optionalValue(const char *key, QJsonValue::Type type, bool integer) const {
    const auto it = m_object->constFind(QLatin1String(key));
    if (it == m_object->constEnd()) return std::nullopt;
    const QJsonValue value = *it;
    if (value.isNull()) return std::nullopt;
    if (value.type() != type) fail(key, -1, describeMismatch(type, value, integer));
    return value;
}

QString Object::string(const char *key) const { return requiredValue(key, QJsonValue::String).toString(); }

std::optional<QString> Object::optionalString(const char *key) const {
    const auto value = optionalValue(key, QJsonValue::String);
    if (!value) return std::nullopt;
    return value->toString();
}

std::optional<QList<QString>> Object::optionalStrings(const char *key) const {
    const auto value = optionalValue(key, QJsonValue::Array);
    if (!value) return std::nullopt;
    const QJsonArray items = value->toArray();
    QList<QString> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // A null element fails too; only the whole array may be null.
        if (!items.at(i).isString()) fail(key, i, QStringLiteral("should be a string"));
        out.append(items.at(i).toString());
    }
    return out;
}

qint64 Object::integer(const char *key) const {
    const auto value = requiredValue(key, QJsonValue::Double, true);
    const auto number = integralNumber(value);
    // A number such as 2.5 passes the type check and fails here; 4.0 is accepted as 4. As fail()
    // doesn't return, the dereference below has a value.
    if (!number) fail(key, -1, QStringLiteral("should be an integer but is %1").arg(value.toDouble()));
    return *number;
}

std::optional<qint64> Object::optionalInteger(const char *key) const {
    const auto value = optionalValue(key, QJsonValue::Double, true);
    if (!value) return std::nullopt;
    const auto number = integralNumber(*value);
    if (!number) fail(key, -1, QStringLiteral("should be an integer but is %1").arg(value->toDouble()));
    return number;
}

std::optional<double> Object::optionalNumber(const char *key) const {
    const auto value = optionalValue(key, QJsonValue::Double);
    if (!value) return std::nullopt;
    return value->toDouble();
}

bool Object::boolean(const char *key) const { return requiredValue(key, QJsonValue::Bool).toBool(); }

std::optional<bool> Object::optionalBoolean(const char *key) const {
    const auto value = optionalValue(key, QJsonValue::Bool);
    if (!value) return std::nullopt;
    return value->toBool();
}

}
