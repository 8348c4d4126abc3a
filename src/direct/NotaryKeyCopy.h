#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <variant>

// The private copy of the App Store Connect key that one in-app run hands the
// notary tool: "kelvanter-key-<UUID>.p8" in the temporary folder, 0600 from its
// creation. The file is removed when the object goes. While it lives, the
// object holds a lock on the file, so the sweep another instance of the app
// makes at its start passes it by; a copy left by an app that was killed
// before it could remove it has no lock any more and is swept.
class NotaryKeyCopy {
public:
    // The new copy, or the reason it couldn't be written (nothing is left behind then).
    static std::variant<std::unique_ptr<NotaryKeyCopy>, QString> create(const QString &folder, const QByteArray &pem);
    ~NotaryKeyCopy();
    NotaryKeyCopy(const NotaryKeyCopy &) = delete;
    NotaryKeyCopy &operator=(const NotaryKeyCopy &) = delete;

    const QString &path() const { return m_path; }
    // Removes the file now (the destructor then has nothing left to do).
    void remove();

    // Whether a file name has the form of a key copy.
    static bool isKeyCopyName(const QString &fileName);
    // Removes the key copies in `folder` that no running app holds: regular
    // files of this user with the key copy's name form and some content. Never
    // anything else, nothing below the folder, no link. Returns how many went.
    static int sweep(const QString &folder);

private:
    NotaryKeyCopy(QString path, int lockedFile) : m_path(std::move(path)), m_lockedFile(lockedFile) {}

    QString m_path;
    int m_lockedFile = -1;   // open and locked until the copy is removed
};
