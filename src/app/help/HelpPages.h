#pragma once

#include "app/help/HelpTopic.h"

#include <QList>
#include <QString>
#include <QStringList>

// One block of a help page. Texts use a small inline Markdown (see HelpMarkdown.h).
struct HelpBlock {
    enum class Kind {
        Section,   // a heading over a bullet list (bullets) or over a paragraph (text)
        Card,      // a tinted info card holding one text
        Text,      // a paragraph placed directly on the page
    };
    Kind kind = Kind::Text;
    QString title;         // Section: the heading
    QStringList bullets;   // Section: the list items, in order (empty when the section holds text)
    QString text;          // Section paragraph, card text or page paragraph
    QString tint;          // Card: "accent", "green", "purple", "orange" or "blue"
    QString icon;          // Card: symbol name
};

// A page of the manual: a header (the topic's title and a subtitle) and its blocks in order.
struct HelpPage {
    HelpTopic topic = HelpTopic::welcome;
    QString title;
    QString subtitle;
    QList<HelpBlock> blocks;
};

namespace Help {

// The page of a topic, from the pages compiled into the application (loaded once).
const HelpPage &page(HelpTopic topic);

// Everything a reader can find on a topic's page, as plain text without Markdown markers:
// the section heading, the title, the subtitle and every block. Used by the search field.
QString searchableText(HelpTopic topic);

}  // namespace Help
