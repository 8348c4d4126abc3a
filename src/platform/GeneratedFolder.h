#pragma once

#include <QString>

#include <optional>

// A folder the app generates (an icon set, a site) at a place the user chose.
// It is built in a staging folder beside the target and swapped in only when
// complete, so a failed build leaves the previous output as it was. The
// staging folder gets a marker file naming the kind of output; an existing
// target is replaced only when it carries the same marker (our own earlier
// output). Anything else at the target is the user's: the caller asks first,
// and it then goes to the trash, never deleted.
//
//   GeneratedFolder staging(target, QStringLiteral("icon set"));
//   if (!staging.isValid()) fail(staging.error());
//   writeInto(staging.path());
//   if (!staging.commit(replaceForeign)) fail(staging.error());
class GeneratedFolder {
public:
    enum class Target { absent, ours, foreign };

    static constexpr const char *markerName = ".tolvaren-generated";
    // What is at `target` now: nothing, our output of `kind`, or anything else
    // (a folder without our marker, a file, a link).
    static Target inspect(const QString &target, const QString &kind);

    GeneratedFolder(QString target, QString kind);
    ~GeneratedFolder();   // removes the staging folder unless committed
    GeneratedFolder(const GeneratedFolder &) = delete;
    GeneratedFolder &operator=(const GeneratedFolder &) = delete;

    bool isValid() const { return !m_staging.isEmpty(); }
    QString path() const { return m_staging; }
    QString error() const { return m_error; }

    // Moves the staging folder to the target. An earlier output of ours is
    // removed after the swap; a foreign target is moved to the trash when
    // `replaceForeign`, else the commit fails and nothing changes.
    bool commit(bool replaceForeign);

private:
    bool fail(const QString &message);

    QString m_target;
    QString m_kind;
    QString m_staging;
    QString m_error;
    bool m_committed = false;
};
