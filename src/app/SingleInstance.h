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
// holder through its socket to bring its window to the front, and ends. A lock
// whose process is gone (a crash, a kill) is stale and taken over; a lock file
// that can't be read at all is taken over once it stays unreadable.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    enum class Claim {
        first,         // this copy holds the profile: it runs
        handedOver,    // another copy holds it and was asked to come to the front: this one ends
        unreachable,   // another copy holds it but didn't take the request: this one ends all the same
    };

    explicit SingleInstance(QStringList folders, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the profile, or hands the raise request over. `patience`: how long
    // a later copy waits for the holder to answer (it may be starting up).
    Claim claim(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The lock file and the socket name of a folder of the profile.
    static QString lockPath(const QString &folder);
    static QString serverName(const QString &folder);
    // What a later copy writes on standard error before it ends.
    static QString alreadyRunningText(Claim claim);

Q_SIGNALS:
    // A later launch on the same profile asked for the running window.
    void raiseRequested();

private:
    bool listen(const QString &folder);
    bool askHolder(const QString &folder, std::chrono::milliseconds patience) const;

    QStringList m_folders;
    std::vector<std::unique_ptr<QLockFile>> m_locks;
    std::vector<QLocalServer *> m_servers;
};
