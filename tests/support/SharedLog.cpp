/*
 * Appends records to a file and reads it back whole, using flock so that processes can share it:
 * exclusive for writers, shared for readers. The lock lasts as long as each call's LockedFile.
 */
#include "support/SharedLog.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// An open file descriptor, closed (and so unlocked) when it goes.
class LockedFile {
public:
    explicit LockedFile(int fd) : m_fd(fd) {}
    ~LockedFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    int get() const { return m_fd; }
    bool lock(int operation) const {
        while (::flock(m_fd, operation) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    }

private:
    int m_fd;
};

}

namespace SharedLog {

bool append(const QString &path, const QByteArray &record) {
    const LockedFile file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0 || !file.lock(LOCK_EX)) return false;
    qsizetype written = 0;
    while (written < record.size()) {
        // write may take only part of the record: after 6 of 10 bytes the next pass sends the last
        // 4, still under the lock so no other append comes between.
        const auto n = ::write(file.get(), record.constData() + written, size_t(record.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

QByteArray read(const QString &path) {
    const LockedFile file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || !file.lock(LOCK_SH)) return {};
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const auto n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file; an error also ends the loop, and the bytes read so far are
        // returned.
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

}
