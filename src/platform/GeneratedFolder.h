#pragma once

#include "platform/FolderSwap.h"

#include <QString>

#include <memory>

// A folder the app generates (an icon set, a site) at a place the user chose.
// It is built in a staging folder beside the target and swapped in only when
// complete, so a failed build leaves the previous output as it was. The
// staging folder gets a marker file naming the kind of output; an existing
// target is replaced only when it carries the same marker (our own earlier
// output). Anything else at the target is the user's: the caller asks first,
// and it then goes to the trash, never deleted. Hidden folders an earlier
// run left beside the target (killed midway) are cleared first.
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

    bool isValid() const { return m_staging && m_staging->isValid(); }
    QString path() const { return isValid() ? m_staging->path() : QString(); }
    QString error() const { return m_error; }

    // Puts the staging folder in the target's place. An earlier output of
    // ours is exchanged with it in one step and then removed; a foreign
    // target is moved to the trash when `replaceForeign`, else the commit
    // fails and nothing changes.
    bool commit(bool replaceForeign);

private:
    bool fail(const QString &message);

    QString m_target;
    QString m_kind;
    std::unique_ptr<FolderSwap::Staging> m_staging;
    QString m_error;
    bool m_committed = false;
};
