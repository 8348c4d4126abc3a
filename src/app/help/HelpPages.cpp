/*
 * Loads the help pages from the JSON compiled into the application and serves them by topic. The
 * first call to page builds one HelpPage for each topic in Help::allTopics, taking the title from
 * the topic table and the subtitle and blocks from the JSON object under the topic's raw value.
 * searchableText flattens such a page for searching.
 */
#include "app/help/HelpPages.h"

#include "app/help/HelpMarkdown.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

// The resource lives in a static library: make sure its registration is linked in.
static void initHelpResource() { Q_INIT_RESOURCE(help); }

namespace {

// A value that is not a string becomes an empty item, so the list keeps the array's length.
QStringList toStringList(const QJsonArray &array) {
    QStringList list;
    for (const auto &value : array) list.append(value.toString());
    return list;
}

HelpBlock parseBlock(const QJsonObject &object) {
    HelpBlock block;
    // The presence of a key decides the kind, with section tested before card; an object with
    // neither is a paragraph.
    if (object.contains(QLatin1String("section"))) {
        block.kind = HelpBlock::Kind::Section;
        block.title = object.value(QLatin1String("section")).toString();
        block.bullets = toStringList(object.value(QLatin1String("bullets")).toArray());
        block.text = object.value(QLatin1String("text")).toString();
    } else if (object.contains(QLatin1String("card"))) {
        block.kind = HelpBlock::Kind::Card;
        block.tint = object.value(QLatin1String("card")).toString();
        block.icon = object.value(QLatin1String("icon")).toString();
        block.text = object.value(QLatin1String("text")).toString();
    } else {
        block.kind = HelpBlock::Kind::Text;
        block.text = object.value(QLatin1String("text")).toString();
    }
    return block;
}

QList<HelpPage> loadPages() {
    // Has to come before the open below, which needs the resource registered.
    initHelpResource();
    QList<HelpPage> pages;
    QFile file(QStringLiteral(":/help/pages.json"));
    QJsonObject root;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError) qWarning() << "Help pages unreadable:" << error.errorString();
        // After a parse error the document is null and this yields an empty object, so the loop
        // still makes a page for each topic, with a title but no blocks.
        root = document.object();
    } else {
        qWarning() << "Help pages missing from the application's resources";
    }
    for (const auto topic : Help::allTopics()) {
        HelpPage page;
        page.topic = topic;
        page.title = Help::title(topic);
        const auto object = root.value(Help::rawValue(topic)).toObject();
        page.subtitle = object.value(QLatin1String("subtitle")).toString();
        for (const auto &block : object.value(QLatin1String("blocks")).toArray()) {
            page.blocks.append(parseBlock(block.toObject()));
        }
        pages.append(page);   // indexed by the topic's position in the declaration order
    }
    return pages;
}

}  // namespace

namespace Help {

const HelpPage &page(HelpTopic topic) {
    static const QList<HelpPage> pages = loadPages();
    // Relies on loadPages adding the pages in enum order, without gaps. The list is static, so the
    // reference outlives the call.
    return pages.at(static_cast<qsizetype>(topic));
}

QString searchableText(HelpTopic topic) {
    const auto &p = page(topic);
    QStringList parts{rawValue(section(topic)), p.title, markdownToPlainText(p.subtitle)};
    for (const auto &block : p.blocks) {
        if (!block.title.isEmpty()) parts.append(markdownToPlainText(block.title));
        for (const auto &item : block.bullets) parts.append(markdownToPlainText(item));
        if (!block.text.isEmpty()) parts.append(markdownToPlainText(block.text));
    }
    // Newlines keep the last word of one part from fusing with the first of the next.
    return parts.join(QLatin1Char('\n'));
}

}  // namespace Help
