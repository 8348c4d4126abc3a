#pragma once

#include "ai/AIError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>

// The machinery behind the structured results the model fills. A result type
// lists its fields once, in order, each with the description the model reads;
// from that list come the JSON schema sent with the request and the strict
// decoder of the answer (a missing or mistyped field fails the whole answer;
// extra fields are ignored; values are kept exactly as the model wrote them).
namespace Generable {

// Compact JSON text written in the order given. QJsonObject sorts its keys,
// and the order of a schema's properties is the order the model writes them.
namespace JsonText {
QByteArray string(const QString &text);
QByteArray object(const QList<QPair<QByteArray, QByteArray>> &members);
QByteArray array(const QList<QByteArray> &items);
}

template <typename T>
struct Field {
    QString name;
    QString description;
    QList<QPair<QByteArray, QByteArray>> typeSchema;   // "type" and, for lists, "items"
    // Reads the field from the answer; on failure returns false and says why.
    std::function<bool(T &, const QJsonValue &, QString &why)> read;
};

template <typename M>
struct Codec;

template <>
struct Codec<QString> {
    static QList<QPair<QByteArray, QByteArray>> schema() { return {{"type", "\"string\""}}; }
    static bool read(const QJsonValue &json, QString &out, QString &why) {
        if (!json.isString()) { why = QStringLiteral("is not a text"); return false; }
        out = json.toString();
        return true;
    }
};

template <>
struct Codec<qint64> {
    static QList<QPair<QByteArray, QByteArray>> schema() { return {{"type", "\"integer\""}}; }
    static bool read(const QJsonValue &json, qint64 &out, QString &why) {
        // JSON has one number type: accept a whole number within the 64-bit range.
        const double value = json.toDouble();
        if (!json.isDouble() || !std::isfinite(value) || std::trunc(value) != value || value < -9.2233720368547758e18 ||
            value >= 9.2233720368547758e18) {
            why = QStringLiteral("is not an integer");
            return false;
        }
        out = json.toInteger(static_cast<qint64>(value));
        return true;
    }
};

template <>
struct Codec<double> {
    static QList<QPair<QByteArray, QByteArray>> schema() { return {{"type", "\"number\""}}; }
    static bool read(const QJsonValue &json, double &out, QString &why) {
        if (!json.isDouble()) { why = QStringLiteral("is not a number"); return false; }
        out = json.toDouble();
        return true;
    }
};

template <>
struct Codec<bool> {
    static QList<QPair<QByteArray, QByteArray>> schema() { return {{"type", "\"boolean\""}}; }
    static bool read(const QJsonValue &json, bool &out, QString &why) {
        if (!json.isBool()) { why = QStringLiteral("is not true or false"); return false; }
        out = json.toBool();
        return true;
    }
};

template <typename T>
QByteArray schemaOf();
template <typename T>
bool readObject(const QJsonValue &json, T &out, QString &why);

// A list of one of the types above, or of a nested result type.
template <typename E>
struct ListCodec {
    static QByteArray itemSchema() {
        if constexpr (requires { E::fields(); }) {
            return schemaOf<E>();
        } else {
            return JsonText::object(Codec<E>::schema());
        }
    }
    static QList<QPair<QByteArray, QByteArray>> schema() { return {{"type", "\"array\""}, {"items", itemSchema()}}; }
    template <typename L>
    static bool read(const QJsonValue &json, L &out, QString &why) {
        if (!json.isArray()) { why = QStringLiteral("is not a list"); return false; }
        const auto array = json.toArray();
        out.clear();
        for (qsizetype i = 0; i < array.size(); ++i) {
            E element{};
            QString inner;
            bool ok;
            if constexpr (requires { E::fields(); }) {
                ok = readObject(array.at(i), element, inner);
            } else {
                ok = Codec<E>::read(array.at(i), element, inner);
            }
            if (!ok) {
                why = QStringLiteral("item %1 %2").arg(i + 1).arg(inner);
                return false;
            }
            out.append(std::move(element));
        }
        return true;
    }
};

template <typename E>
struct Codec<QList<E>> : ListCodec<E> {};

template <typename T, typename M>
Field<T> field(const char *name, const char *description, M T::*member) {
    return {QString::fromUtf8(name), QString::fromUtf8(description), Codec<M>::schema(),
            [member](T &value, const QJsonValue &json, QString &why) { return Codec<M>::read(json, value.*member, why); }};
}

// {"type":"object","properties":{…},"required":[…],"additionalProperties":false},
// properties in field order, each with its type and description; every field is required.
template <typename T>
QByteArray schemaOf() {
    QList<QPair<QByteArray, QByteArray>> properties;
    QList<QByteArray> required;
    for (const auto &f : T::fields()) {
        auto members = f.typeSchema;
        members.insert(1, {"description", JsonText::string(f.description)});
        properties.append({f.name.toUtf8(), JsonText::object(members)});
        required.append(JsonText::string(f.name));
    }
    return JsonText::object({{"type", "\"object\""},
                             {"properties", JsonText::object(properties)},
                             {"required", JsonText::array(required)},
                             {"additionalProperties", "false"}});
}

template <typename T>
bool readObject(const QJsonValue &json, T &out, QString &why) {
    if (!json.isObject()) { why = QStringLiteral("is not an object"); return false; }
    const auto object = json.toObject();
    for (const auto &f : T::fields()) {
        const auto it = object.constFind(f.name);
        if (it == object.constEnd()) {
            why = QStringLiteral("has no field \"%1\"").arg(f.name);
            return false;
        }
        QString inner;
        if (!f.read(out, *it, inner)) {
            why = QStringLiteral("field \"%1\" %2").arg(f.name, inner);
            return false;
        }
    }
    return true;
}

// Decodes the model's answer text into T, or throws AIError::badStructure.
template <typename T>
T decode(const QByteArray &answer) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(answer, &error);
    const QString typeName = QString::fromLatin1(T::typeName);
    if (error.error != QJsonParseError::NoError) throw AIError::badStructure(typeName, QStringLiteral("it is not JSON"));
    T value{};
    QString why;
    if (!readObject(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), value, why)) {
        throw AIError::badStructure(typeName, QStringLiteral("the answer ") + why);
    }
    return value;
}

}
