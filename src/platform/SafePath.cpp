#include "platform/SafePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <string>
#include <cstring>
#include <sys/stat.h>

namespace SafePath {

namespace {

constexpr int maxComponentBytes = 255;
constexpr int maxExtensionLength = 16;

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Characters that show as nothing at the ends of a name: white space and
// separators of every kind, format characters (zero-width spaces, joiners,
// the byte-order mark, soft hyphens; not the tags that end a flag emoji) and
// the blank fillers of Hangul and Braille.
bool isBlank(char32_t c) {
    if (QChar::isSpace(c)) return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    case QChar::Other_Format: return c < 0xE0020 || c > 0xE007F;
    default: break;
    }
    return c == 0x115F || c == 0x1160 || c == 0x2800 || c == 0x3164 || c == 0xFFA0;
}

int utf8Size(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

int utf8Size(const std::u32string &text) {
    int size = 0;
    for (const char32_t c : text) size += utf8Size(c);
    return size;
}

// Cuts the text to at most `bytes` bytes of UTF-8 without splitting a code point.
QString cutToBytes(const QString &text, int bytes) {
    QString result;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        if (used + utf8Size(c) > bytes) break;
        used += utf8Size(c);
        result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

// Removes blanks from the end; with `leading`, also blanks and dots from the
// start, until neither end changes (". .x" loses both dots and the space).
void trim(std::u32string &text, bool leading) {
    std::size_t start = 0;
    if (leading)
        while (start < text.size() && (isBlank(text[start]) || text[start] == U'.')) ++start;
    std::size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    text = text.substr(start, end - start);
}

QString clean(const QString &name) {
    std::u32string out;
    out.reserve(std::size_t(name.size()));
    // toUcs4 gives U+FFFD for a lone surrogate.
    for (const char32_t c : name.toUcs4()) {
        if (c == U'/' || c == U'\\') {
            out.push_back(U'-');
            continue;
        }
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || isBidiControl(c)) continue;
        if (category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            out.push_back(U' ');
            continue;
        }
        out.push_back(c);
    }
    trim(out, true);
    if (utf8Size(out) > maxComponentBytes) {
        // Keep a short extension ("clip.mov") so the file still opens.
        const auto dot = out.rfind(U'.');
        const bool keepsExtension = dot != std::u32string::npos && dot > 0 && out.size() - dot <= maxExtensionLength;
        const std::u32string extension = keepsExtension ? out.substr(dot) : std::u32string();
        std::u32string stem = keepsExtension ? out.substr(0, dot) : out;
        int room = maxComponentBytes - utf8Size(extension);
        std::size_t kept = 0;
        while (kept < stem.size() && room - utf8Size(stem[kept]) >= 0) room -= utf8Size(stem[kept++]);
        stem.resize(kept);
        trim(stem, false);
        out = stem + extension;
    }
    return QString::fromStdU32String(out);
}

QString canonical(const QString &path) {
    // The existing part resolved, the rest appended as it is.
    QFileInfo info(path);
    QStringList tail;
    QString current = QDir::cleanPath(info.absoluteFilePath());
    while (!QFileInfo::exists(current)) {
        const QFileInfo step(current);
        const QString parent = step.path();
        if (parent == current) return {};
        tail.prepend(step.fileName());
        current = parent;
    }
    QString resolved = QFileInfo(current).canonicalFilePath();
    if (resolved.isEmpty()) return {};
    for (const auto &part : tail) {
        // A part that doesn't exist yet can't be a link; ".." can't appear after cleanPath of an absolute path.
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    }
    return resolved;
}

}

QString component(const QString &name, const QString &fallback) {
    QString safe = clean(name);
    if (!safe.isEmpty()) return safe;
    safe = clean(fallback);
    return safe.isEmpty() ? QStringLiteral("untitled") : safe;
}

bool isInside(const QString &folder, const QString &path, bool allowSame) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir()) return false;
    const QString target = canonical(path);
    if (target.isEmpty()) return false;
    if (target == root) return allowSame;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return target.startsWith(prefix);
}

QString unusedName(const QString &folder, const QString &name) {
    const QDir dir(folder);
    // lstat-like test: a dangling link is an entry too.
    const auto taken = [&](const QString &candidate) {
        const QFileInfo info(dir.filePath(candidate));
        return info.exists() || info.isSymLink();
    };
    const auto bytes = [](const QString &text) { return int(text.toUtf8().size()); };
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An extension that leaves no room for a number and some of the stem is part of the stem.
    if (bytes(extension) > maxComponentBytes - 16) {
        stem = name;
        extension.clear();
    }
    const QString first = bytes(name) <= maxComponentBytes ? name : cutToBytes(stem, maxComponentBytes - bytes(extension)) + extension;
    if (!taken(first)) return first;
    for (int n = 2;; ++n) {
        const QString suffix = QLatin1Char(' ') + QString::number(n) + extension;
        const QString candidate = cutToBytes(stem, maxComponentBytes - bytes(suffix)) + suffix;
        if (!taken(candidate)) return candidate;
    }
}

std::optional<QString> makeFolderInside(const QString &folder, const QStringList &relative, QString *error,
                                        QStringList *created) {
    const auto fail = [&](const QString &path, const QString &reason) -> std::optional<QString> {
        if (error) *error = QStringLiteral("Couldn't create the folder ") + QDir::toNativeSeparators(path) +
                            QStringLiteral(": ") + reason;
        return std::nullopt;
    };
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QFileInfo(current).isDir()) return fail(current, QStringLiteral("the chosen folder doesn't exist"));
    for (const auto &part : relative) {
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..") || part.contains(QLatin1Char('/')))
            return fail(current, QStringLiteral("an unsafe folder name"));
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        if (!info.exists() && !info.isSymLink()) {
            if (::mkdir(QFile::encodeName(current).constData(), 0755) != 0 && errno != EEXIST)
                return fail(current, QString::fromLocal8Bit(std::strerror(errno)));
            if (created) created->append(current);
        }
        if (!isInside(folder, current)) return fail(current, QStringLiteral("it lies outside the chosen folder"));
        if (!QFileInfo(current).isDir()) return fail(current, QStringLiteral("a file of that name is in the way"));
    }
    return current;
}

}
