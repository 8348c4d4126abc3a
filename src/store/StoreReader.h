#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <type_traits>

class ObjectStore;
class QThreadPool;

// One long-lived read-only connection to a store file, on a thread of its own
// that stays for the whole run. Reads that come back again and again (the rank
// histories) run there one after another and pay neither for opening a
// connection nor for a fresh thread (with its own allocator arena) each time;
// the connection reads the file through a memory map.
//
// The connection follows the file: it is opened on first use, opened again
// when asked for another path or when the file at the path was replaced, and
// closed when the app's own connection to that file closes (ObjectStore::close
// calls release()), so that one stays the last and tidies up the journal.
namespace StoreReader {

QThreadPool *pool();
// The reader of `path`, opened when needed; null when the file can't be read
// as a store. Only on the pool's thread.
const ObjectStore *readerFor(const QString &path);

// Runs `work(const ObjectStore *reader)` on the reader's thread; the reader is
// null when the store can't be opened.
//
// Always on that thread: a QtConcurrent task would run on a thread that waits
// for its future before the pool started it, beside the reader's own work.
template <class Work> auto run(const QString &path, Work work) -> QFuture<std::invoke_result_t<Work, const ObjectStore *>> {
    using Result = std::invoke_result_t<Work, const ObjectStore *>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool()->start([promise, path, work = std::move(work)]() mutable {
        promise->addResult(work(readerFor(path)));
        promise->finish();
    });
    return future;
}

// Closes the reader of `path` (after the work already handed to it). Nothing
// when no reader was ever made.
void release(const QString &path);

}
