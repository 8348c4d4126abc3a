/*
 * Resolves relative names against a root folder and creates folders or writes files there. Each
 * name goes through checked() before the disk is touched, and a refused name or a failed operation
 * ends in SiteBuildError. Two roots travel together: m_root is where the bytes go, while
 * m_shownRoot appears only in errors. sub() extends both by the same name, which keeps them in
 * step.
 */
#include "site/SiteFolder.h"

#include "platform/SafePath.h"
#include "platform/TextUnits.h"
#include "site/SiteBuilder.h"

#include <QDir>
#include <QFile>

SiteFolder::SiteFolder(QString root, QString shownRoot) : m_root(std::move(root)), m_shownRoot(std::move(shownRoot)) {}

QString SiteFolder::checked(const QString &relative) const {
    // Cleaning comes first so that inner ".." parts are folded: "a/../b" becomes "b". One that
    // climbs out stays in front, as "a/../../x" becomes "../x", and meets the test of each part
    // below.
    const auto cleaned = QDir::cleanPath(relative);
    bool safe = !cleaned.isEmpty() && !QDir::isAbsolutePath(cleaned);
    if (safe && cleaned != u".") {
        // Every part must be a name the one path sanitizer leaves as it is.
        for (const auto &part : cleaned.split(u'/')) safe = safe && SafePath::component(part, QStringLiteral("-")) == part;
    }
    if (!safe)
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("“%1” is no name inside the site folder.").arg(relative), m_shownRoot);
    return cleaned;
}

QString SiteFolder::path(const QString &relative) const { return m_root + u'/' + checked(relative); }

SiteFolder SiteFolder::sub(const QString &relative) const {
    const auto name = checked(relative);
    return SiteFolder(m_root + u'/' + name, m_shownRoot + u'/' + name);
}

void SiteFolder::makeFolder(const QString &relative) const {
    const auto name = checked(relative);
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(m_root + u'/' + name))
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't create the folder “%1”.").arg(m_shownRoot + u'/' + name),
                             m_shownRoot + u'/' + name);
}

void SiteFolder::write(const QString &relative, const QByteArray &bytes) const {
    const auto name = checked(relative);
    QFile file(m_root + u'/' + name);
    // flush() is part of the test because QFile buffers: a full disk may show only then, and an
    // error at the destructor would go unnoticed. Parent folders are not created here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw SiteBuildError(SiteBuildError::Kind::FileSystem,
                             QStringLiteral("Couldn't write “%1”: %2").arg(m_shownRoot + u'/' + name, file.errorString()),
                             m_shownRoot + u'/' + name);
}

void SiteFolder::write(const QString &relative, const QString &text) const {
    write(relative, TextUnits::markupSafe(text).toUtf8());
}

bool SiteFolder::tryWrite(const QString &relative, const QByteArray &bytes) const {
    // A refused name gives false just as a failed write does; other exceptions pass through.
    try {
        write(relative, bytes);
        return true;
    } catch (const SiteBuildError &) {
        return false;
    }
}
