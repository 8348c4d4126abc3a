#include "platform/SafePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace SafePath {

namespace {

constexpr int maxComponentBytes = 255;
constexpr int maxExtensionLength = 16;

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Cuts the text to at most `bytes` bytes of UTF-8 without splitting a code point.
QString cutToBytes(const QString &text, int bytes) {
    QString result;
    int used = 0;
    for (const char32_t c : text.toUcs4()) {
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + size > bytes) break;
        used += size;
        result.append(QString::fromUcs4(&c, 1));
    }
    return result;
}

QString clean(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        if (c == U'/' || c == U'\\') {
            out.append(QLatin1Char('-'));
            continue;
        }
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || isBidiControl(c)) continue;
        if (category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            out.append(QLatin1Char(' '));
            continue;
        }
        out.append(QString::fromUcs4(&c, 1));
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    out = out.trimmed();
    if (out.toUtf8().size() > maxComponentBytes) {
        // Keep a short extension ("clip.mov") so the file still opens.
        const int dot = out.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 && out.size() - dot <= maxExtensionLength ? out.mid(dot) : QString();
        const QString stem = extension.isEmpty() ? out : out.left(dot);
        out = cutToBytes(stem, maxComponentBytes - int(extension.toUtf8().size())).trimmed() + extension;
    }
    return out;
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
