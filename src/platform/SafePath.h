#pragma once

#include <QString>

#include <optional>

// The one way a name from outside (a server's file name, an app name, a
// locale code, a slug, a project name) becomes part of a path on disk, and
// the checks that keep written files where the user asked for them.
namespace SafePath {

// The name as one path component: path separators become "-", control and
// bidirectional-override characters are dropped, blanks of every kind at the
// ends (white space, line separators, zero-width and other invisible
// characters) and dots at the start are trimmed in any mix (no hidden files,
// no "." or ".."), and the result is cut to 255 bytes of UTF-8, keeping a
// short extension. A name with nothing left gives `fallback` (itself made
// safe the same way, "untitled" when that is empty too). Never empty, never
// a relative step.
QString component(const QString &name, const QString &fallback = QStringLiteral("untitled"));

// True when `path` lies inside `folder` (or is the folder itself when
// `allowSame`), after resolving symbolic links of every part that exists: a
// link inside the folder that points elsewhere is outside. A folder that
// doesn't exist contains nothing.
bool isInside(const QString &folder, const QString &path, bool allowSame = false);

// A file name in `folder` that no entry there has yet: `name` itself, else
// "stem 2.ext", "stem 3.ext", …, so nothing existing is ever replaced.
// `name` must already be a component.
QString unusedName(const QString &folder, const QString &name);

// Creates `relative` (components already made safe) below `folder`, with
// its missing intermediate folders, and returns the absolute path; checks
// that the result is inside `folder`. On failure returns nothing and sets
// `error` to a sentence naming the folder and the reason. `created` receives
// every folder this call made, outermost first.
std::optional<QString> makeFolderInside(const QString &folder, const QStringList &relative, QString *error,
                                        QStringList *created = nullptr);

}
