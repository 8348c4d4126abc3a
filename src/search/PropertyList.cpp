/*
 * Parses an XML property list by recursive descent over a QXmlStreamReader. document() steps into
 * the plist element and hands its single root to value(), which reads scalars itself and sends
 * containers to dict() and array(), which call value() again one level deeper. Each of them leaves
 * the stream at the end element of what it read, and the callers rely on that. A failure anywhere
 * empties the whole result.
 */
#include "search/PropertyList.h"

#include <QXmlStreamReader>

namespace PropertyList {

namespace {

class Reader {
public:
    Reader(const QByteArray &xml, int maxDepth, qsizetype maxValues) : m_xml(xml), m_maxDepth(maxDepth), m_maxValues(maxValues) {}

    std::optional<QVariant> document() {
        if (!nextElement() || m_xml.name() != QLatin1String("plist")) return std::nullopt;
        if (!nextElement()) return std::nullopt;
        auto root = value(1);
        if (!root) return std::nullopt;
        // Only the end of <plist> and of the document may follow.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) return std::nullopt;
        }
        if (m_xml.hasError()) return std::nullopt;
        return root;
    }

private:
    // Moves to the next start element; false at an end element, the end or an error.
    bool nextElement() {
        // Text between elements stops the walk without reaching an end element. dict() and array()
        // then fail their isEndElement() check, which is how stray text is told from a normal end.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement()) return true;
            if (m_xml.isEndElement()) return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) return false;
        }
        return false;
    }

    // The value whose start element the reader is at; the reader ends at its end element.
    std::optional<QVariant> value(int depth) {
        // Containers and scalars count alike, dictionary keys don't. The root has depth 1, so a
        // limit of 32 refuses the 33rd level before recursing into it.
        if (depth > m_maxDepth || ++m_values > m_maxValues) return std::nullopt;
        const auto name = m_xml.name();
        if (name == QLatin1String("dict")) return dict(depth);
        if (name == QLatin1String("array")) return array(depth);
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // name is a view into the reader's own data, so the flag is worked out before
            // readElementText() moves the reader on.
            const bool flag = name == QLatin1String("true");
            if (!m_xml.readElementText().isEmpty() || m_xml.hasError()) return std::nullopt;
            return QVariant(flag);
        }
        if (name == QLatin1String("string") || name == QLatin1String("date") || name == QLatin1String("data")) {
            // readElementText() raises an error on a child element, which the check below picks
            // up. Dates and data stay as plain text; no Base64 is decoded.
            const QString text = m_xml.readElementText();
            if (m_xml.hasError()) return std::nullopt;
            return QVariant(text);
        }
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Base 10 refuses forms such as "0x10", and a number beyond 64 bits clears ok.
            const qint64 number = m_xml.readElementText().trimmed().toLongLong(&ok, 10);
            if (!ok || m_xml.hasError()) return std::nullopt;
            return QVariant(number);
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double number = m_xml.readElementText().trimmed().toDouble(&ok);
            if (!ok || m_xml.hasError()) return std::nullopt;
            return QVariant(number);
        }
        return std::nullopt;
    }

    std::optional<QVariant> dict(int depth) {
        QVariantMap map;
        while (nextElement()) {
            if (m_xml.name() != QLatin1String("key")) return std::nullopt;
            const QString key = m_xml.readElementText();
            if (m_xml.hasError() || !nextElement()) return std::nullopt;
            auto entry = value(depth + 1);
            if (!entry) return std::nullopt;
            // A repeated key replaces the earlier value, and QVariantMap orders by key, so
            // document order is lost.
            map.insert(key, *entry);
        }
        if (m_xml.hasError() || !m_xml.isEndElement()) return std::nullopt;
        return QVariant(map);
    }

    std::optional<QVariant> array(int depth) {
        QVariantList list;
        while (nextElement()) {
            auto entry = value(depth + 1);
            if (!entry) return std::nullopt;
            list.append(*entry);
        }
        if (m_xml.hasError() || !m_xml.isEndElement()) return std::nullopt;
        return QVariant(list);
    }

    QXmlStreamReader m_xml;
    int m_maxDepth;
    qsizetype m_maxValues;
    // Runs over the whole document rather than per container, so many small lists can't exceed the
    // limit together.
    qsizetype m_values = 0;
};

}

std::optional<QVariant> read(const QByteArray &xml, int maxDepth, qsizetype maxValues) {
    return Reader(xml, maxDepth, maxValues).document();
}

bool looksLikeXml(const QByteArray &body) {
    // The byte-order mark is skipped only at the very start, before white space. An empty body
    // answers false.
    qsizetype at = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t' || body[at] == '\r' || body[at] == '\n')) ++at;
    return at < body.size() && body[at] == '<';
}

}
