#pragma once

#include <QString>

#include <functional>
#include <optional>

// How a generated folder (a built site, an icon set) reaches the place the
// user chose: it is written into a hidden staging folder beside that place
// and swapped in when complete, so the place holds the earlier output or the
// new one at every instant, also when the app is killed midway.
//
//   FolderSwap::Staging staging(target, {QStringLiteral("-building-"), QStringLiteral("-old-")});
//   if (!staging.isValid()) fail(staging.error());
//   write(staging.path());
//   if (!staging.swapIn()) fail(staging.error());
//
// A run that ended early (a crash, kill -9) can leave such hidden folders
// behind; tidyLeftovers() clears them before the next build into the same place.
namespace FolderSwap {

// The parts of the hidden names beside the target "<name>":
// ".<name><staging>XXXXXX" while the new output is written, and
// ".<name><aside>XXXXXX" for the earlier output while it is replaced on a
// filesystem that can't exchange two folders in one step.
struct Names {
    QString staging;
    QString aside;
};

// The staging folder of one build. It is made with the permissions of any
// new folder (0777 less the umask), and no tidyLeftovers() elsewhere removes
// it while this object lives.
class Staging {
public:
    Staging(const QString &target, Names names);
    ~Staging();   // removes the staging folder unless it was swapped in
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString target() const { return m_target; }
    QString error() const { return m_error; }

    // Puts the staging folder in the target's place. A missing target or an
    // empty folder is replaced in one rename; any other folder (the caller has
    // checked that it is an earlier output) is exchanged with it in one step
    // and then removed. Where the filesystem can't exchange, the earlier
    // output is set aside first and put back when the second rename fails.
    // False with error() set when nothing changed.
    bool swapIn();

private:
    bool fail(const QString &message);

    QString m_target;
    Names m_names;
    QString m_path;
    QString m_error;
    int m_lock = -1;
    bool m_swapped = false;
};

// Clears the hidden folders of our own name forms beside `target` that an
// earlier run left: when the target is missing, the earlier output that run
// had set aside is put back first (`earlierOutput` gives the complete output
// a leftover holds, if any); every other leftover is removed. Folders of a
// build still running, in this process or another, are left alone.
void tidyLeftovers(const QString &target, const Names &names,
                   const std::function<std::optional<QString>(const QString &leftover)> &earlierOutput);

// Test seams: `step` is called at each step of a swap ("created",
// "complete", "exchanged", "set-aside", "swapped"), so a test can stop a
// child process there; `withoutExchange` acts as a filesystem without the
// one-step exchange.
struct TestHooks {
    std::function<void(const char *step)> step;
    bool withoutExchange = false;
};
void setTestHooks(TestHooks hooks);

}
