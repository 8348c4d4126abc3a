#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

// Strict reading of JSON:API answers into envelopes.
//
// An envelope is a plain struct per operation that names exactly the members
// the operation reads; its decode() walks the body with a JsonApi::Object,
// reading fields in declaration order. The rules, the same everywhere:
//  - a required member must be present, not null and of its JSON type;
//  - an optional member that is absent or null is empty; present with
//    another type it fails like a required one;
//  - strings only from JSON strings, booleans only from true/false, integers
//    only from integral numbers that fit 64 bits; nothing is converted;
//  - every element of an array must decode; members not named are ignored;
//  - the first failure ends decoding with ASCError::parseFailed, whose detail
//    names the member ("data[3].attributes.rating should be an integer but is
//    a string"). Nothing partial is returned.
namespace JsonApi {

class Object {
public:
    // The body's top-level object; a body that isn't a JSON object fails.
    static Object parse(const QByteArray &body, QJsonObject &storage);

    QString string(const char *key) const;
    std::optional<QString> optionalString(const char *key) const;
    qint64 integer(const char *key) const;
    std::optional<qint64> optionalInteger(const char *key) const;
    std::optional<double> optionalNumber(const char *key) const;
    bool boolean(const char *key) const;
    std::optional<bool> optionalBoolean(const char *key) const;
    // An array of strings; absent or null is empty, any other element fails.
    std::optional<QList<QString>> optionalStrings(const char *key) const;

    // Nested records: decode is called with the member's Object.
    template <class F> auto object(const char *key, F &&decode) const {
        return decode(child(key, requiredValue(key, QJsonValue::Object).toObject()));
    }
    template <class F> auto optionalObject(const char *key, F &&decode) const {
        using T = std::invoke_result_t<F, const Object &>;
        const auto value = optionalValue(key, QJsonValue::Object);
        if (!value) return std::optional<T>();
        return std::optional<T>(decode(child(key, value->toObject())));
    }
    // Arrays of records.
    template <class F> auto array(const char *key, F &&decode) const {
        return decodeArray(key, requiredValue(key, QJsonValue::Array).toArray(), decode);
    }
    template <class F> auto optionalArray(const char *key, F &&decode) const {
        using T = std::invoke_result_t<F, const Object &>;
        const auto value = optionalValue(key, QJsonValue::Array);
        if (!value) return std::optional<QList<T>>();
        return std::optional<QList<T>>(decodeArray(key, value->toArray(), decode));
    }

    // Where this object sits in the body, e.g. "data[2].attributes" ("" for the top).
    QString path() const;
    const QJsonObject &json() const { return *m_object; }

    [[noreturn]] void fail(const char *key, qsizetype index, const QString &problem) const;

private:
    Object(const QJsonObject *object, const Object *parent, const char *key, qsizetype index)
        : m_object(object), m_parent(parent), m_key(key), m_index(index) {}
    Object child(const char *key, const QJsonObject &object) const;
    // `integer`: a number is wanted, and a mismatch is reported as "an integer".
    QJsonValue requiredValue(const char *key, QJsonValue::Type type, bool integer = false) const;
    std::optional<QJsonValue> optionalValue(const char *key, QJsonValue::Type type, bool integer = false) const;

    template <class F> auto decodeArray(const char *key, const QJsonArray &items, F &decode) const {
        using T = std::invoke_result_t<F, const Object &>;
        QList<T> out;
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const auto item = items.at(i);
            if (!item.isObject()) fail(key, i, describeMismatch(QJsonValue::Object, item, false));
            const QJsonObject element = item.toObject();
            out.append(decode(Object(&element, this, key, i)));
        }
        return out;
    }

    static QString describeMismatch(QJsonValue::Type wanted, const QJsonValue &found, bool integer);

    // Objects are decoded within their parent's call, so these stay valid.
    const QJsonObject *m_object;
    const Object *m_parent;
    const char *m_key;
    qsizetype m_index;

    // The child's storage lives in the parent's frame while the child decodes.
    mutable QJsonObject m_childStorage;
};

// Parses body and hands its top-level object to decode; returns what decode returns.
template <class F> auto decode(const QByteArray &body, F &&decode) {
    QJsonObject storage;
    const Object root = Object::parse(body, storage);
    return decode(root);
}

}
