#include "store/StoreReader.h"

#include "store/ObjectStore.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace StoreReader {

namespace {

std::atomic<QThreadPool *> made{nullptr};

// Which file a path names now: a store deleted and written again at the same
// path is another file, and a connection to the old one would read stale rows.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

std::optional<FileIdentity> identityOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Touched on the pool's one thread only.
struct Reader {
    QString path;
    FileIdentity identity;
    std::unique_ptr<ObjectStore> store;
};
Reader &current() {
    static Reader reader;
    return reader;
}

// Set on the pool's thread once it has run a read.
thread_local bool onReaderThread = false;

void closeReader() {
    current().store.reset();
    current().path.clear();
}

}

QThreadPool *pool() {
    if (auto *existing = made.load(std::memory_order_acquire)) return existing;
    static QThreadPool *const once = [] {
        // Never deleted: its thread may still hold the connection while the program ends.
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setExpiryTimeout(-1);   // the thread (and its allocator arena) stays
        return created;
    }();
    made.store(once, std::memory_order_release);
    return once;
}

const ObjectStore *readerFor(const QString &path) {
    onReaderThread = true;
    Reader &reader = current();
    const auto identity = identityOf(path);
    if (!identity) {
        closeReader();
        return nullptr;
    }
    if (reader.store && reader.path == path && reader.identity == *identity) return reader.store.get();
    closeReader();
    auto store = std::make_unique<ObjectStore>();
    if (store->openForReading(path)) return nullptr;
    reader = Reader{path, *identity, std::move(store)};
    return reader.store.get();
}

void release(const QString &path) {
    QThreadPool *const existing = made.load(std::memory_order_acquire);
    if (!existing || path.isEmpty()) return;
    // A store closed by work on the reader's own thread: waiting for that
    // thread would never end, and the work may still hold the reader.
    if (onReaderThread) return;
    QSemaphore closed;
    existing->start([&path, &closed] {
        if (current().path == path) closeReader();
        closed.release();
    });
    closed.acquire();
}

}
