#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

// One running app per profile. A profile is the set of folders the app keeps
// its files in (the data folder with the object store, the config folder with
// the defaults); two copies on one of them would overwrite each other's saves.
//
// The first copy takes a lock file in each folder and listens on a local
// socket named after the folder. A later copy finds a lock taken, asks the
// holder through its socket to bring its window to the front, and ends. A
// running copy holds a file lock on its lock file for as long as it runs; a
// lock file that no process holds that way is stale and taken over, whatever
// process it names (a crash, a kill, a profile copied while a copy ran, a
// process number used again). A lock file this user can't open (one a run with
// sudo left, owned by root) tells nothing either way, and a lock written on
// another computer may belong to a copy there: both are left alone, and the
// copy ends naming every such file and what to do about it.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    enum class Claim {
        first,         // this copy holds the profile: it runs
        handedOver,    // another copy holds it and was asked to come to the front: this one ends
        unreachable,   // another copy holds it but didn't take the request: this one ends all the same
        otherHost,     // a lock written on another computer holds it: this one ends (endText says what to do)
        unreadable,    // a lock file this user can't open holds it: this one ends (endText names the file)
    };

    explicit SingleInstance(QStringList folders, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the profile, or hands the raise request over. `patience`: how long
    // a later copy waits for the holder to answer (it may be starting up).
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The lock file and the socket name of a folder of the profile.
    static QString lockPath(const QString &folder);
    static QString serverName(const QString &folder);
    // What a later copy writes on standard error before it ends (handedOver, unreachable).
    static QString alreadyRunningText(Claim claim);
    // The same for any claim, with what to do: for unreachable, the process
    // that holds the profile and how to end it; for otherHost and unreadable,
    // every lock file in the way (with its computer, or why it can't be read).
    QString endText(Claim claim) const;
    // A computer name from a lock file is cut past this many characters.
    static constexpr int maxHostCharacters = 64;

Q_SIGNALS:
    // A later launch on the same profile asked for the running window.
    void raiseRequested();

private:
    enum class Take { taken, held, otherHost, unreadable };
    Take takeLock(QLockFile &lock, const QString &path);
    QString blockedText() const;
    bool listen(const QString &folder);
    bool askHolder(const QString &folder, std::chrono::milliseconds patience) const;

    QStringList m_folders;
    std::vector<std::unique_ptr<QLockFile>> m_locks;
    std::vector<QLocalServer *> m_servers;
    // A lock file in the way: another computer's (its name), or one that can't
    // be opened (no host; the process on this computer that holds it, if one does).
    struct Blocking {
        QString path, host;
        qint64 holder = 0;
    };
    std::vector<Blocking> m_blocking;
    qint64 m_holder = 0;   // the process that holds the profile and didn't answer, if known
};
