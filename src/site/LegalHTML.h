#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Checks the model's rewrite of a legal page's prose before it goes on the
// page: only plain text markup survives.
namespace LegalHTML {

// The HTML reduced to an allow-list: headings, paragraphs, lists, emphasis,
// line breaks and links (whose only attribute is an http(s), mailto or
// relative href). Every other tag is dropped, keeping its text, except
// script, style and the like, which go with their content; comments go too.
// Text keeps its entities and has stray "&", "<", ">" and quotes escaped.
QString sanitized(const QString &html);

// The texts of the h2 headings of sanitized HTML, tags inside removed, trimmed.
QStringList headings(const QString &html);

// The sanitized rewrite, or nothing when it is empty or lost any of the
// `required` headings (compared as escaped text): the caller keeps its own.
std::optional<QString> acceptedPolish(const QString &answer, const QStringList &required);

}
