#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// Value enumerations that are persisted as their raw text. Each enumeration
// specialises RawValues with its cases in declaration order:
//
//   template <> struct RawValues<HeadlineAlignment> {
//       static constexpr std::pair<HeadlineAlignment, QStringView> cases[] = {...};
//   };
//
// Parsing compares the whole text exactly, letter case included.
template <class E>
struct RawValues;

template <class E>
QString rawValue(E value) {
    for (const auto &[item, raw] : RawValues<E>::cases)
        if (item == value) return raw.toString();
    return {};
}

template <class E>
std::optional<E> fromRawValue(QStringView raw) {
    for (const auto &[item, text] : RawValues<E>::cases)
        if (text == raw) return item;
    return std::nullopt;
}

template <class E>
E fromRawValue(QStringView raw, E fallback) {
    return fromRawValue<E>(raw).value_or(fallback);
}

template <class E>
QList<E> allCases() {
    QList<E> result;
    for (const auto &entry : RawValues<E>::cases) result.append(entry.first);
    return result;
}
