#pragma once

#include <QByteArray>
#include <QString>

// The folder a site is written into. Names inside it are relative paths made
// of fixed names and slugs; a name that would leave the folder (an absolute
// path, "..") is refused. Failures throw SiteBuildError naming the file as
// it will stand in the finished site (`shownRoot`), not in the staging folder.
class SiteFolder {
public:
    SiteFolder(QString root, QString shownRoot);

    QString root() const { return m_root; }
    QString path(const QString &relative) const;
    SiteFolder sub(const QString &relative) const;

    void makeFolder(const QString &relative) const;
    void write(const QString &relative, const QByteArray &bytes) const;
    // A text file: characters no page may hold (TextUnits::markupSafe) are
    // dropped, also from the values that go in as typed.
    void write(const QString &relative, const QString &text) const;
    // A write whose failure the caller passes over.
    bool tryWrite(const QString &relative, const QByteArray &bytes) const;

private:
    QString checked(const QString &relative) const;
    QString m_root;
    QString m_shownRoot;
};
