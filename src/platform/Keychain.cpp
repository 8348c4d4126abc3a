/*
 * Saves, reads and deletes binary items in the system keyring through QtKeychain jobs, as
 * coroutines. Each operation builds a job for one service and account, awaits run(), then passes
 * the job through throwIfFailed(), so failures reach the caller as KeychainError exceptions.
 */
#include "platform/Keychain.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// The coroutine may resume inside the job's own finished signal, where deleting the sender
// directly would be unsafe.
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename JobType>
std::unique_ptr<JobType, DeleteLater> makeJob(const QString &service, const QString &account) {
    std::unique_ptr<JobType, DeleteLater> job(new JobType(service));
    // The job is deleted by us once its result has been read.
    job->setAutoDelete(false);
    // Without a usable keyring the job fails instead of storing the data in plain text.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// Starts the job and resumes once it has finished.
QCoro::Task<> run(QKeychain::Job *job) {
    auto finished = qCoro(job, &QKeychain::Job::finished);   // connected before the start
    job->start();
    co_await std::move(finished);
}

void throwIfFailed(const QKeychain::Job &job) {
    const auto error = job.error();
    if (error == QKeychain::NoError) return;
    throw KeychainError(error == QKeychain::EntryNotFound ? KeychainError::Kind::notFound : KeychainError::Kind::failure,
                        static_cast<int>(error), job.errorString());
}

}

namespace Keychain {

QString appService() { return QStringLiteral("com.ulmora.Tolvaren"); }

QCoro::Task<> save(QString service, QString account, QByteArray data) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setBinaryData(data);
    // The job is owned by this coroutine's frame, so the raw pointer stays valid through the wait.
    co_await run(job.get());
    throwIfFailed(*job);
}

QCoro::Task<QByteArray> read(QString service, QString account) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    co_await run(job.get());
    // Must come before binaryData(), or a failed read would pass for an empty item.
    throwIfFailed(*job);
    co_return job->binaryData();
}

QCoro::Task<> remove(QString service, QString account) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    co_await run(job.get());
    throwIfFailed(*job);
}

}

// m_what is built from description(), which reads the other three members, so they must be
// declared before it.
KeychainError::KeychainError(Kind kind, int code, QString detail)
    : m_kind(kind), m_code(code), m_detail(std::move(detail)), m_what(description().toUtf8()) {}

// Code 5 with no detail gives "failed (error 5)"; a detail, when present, replaces the number.
QString KeychainError::description() const {
    if (m_kind == Kind::notFound) return QStringLiteral("The item isn't in the system keyring.");
    if (m_detail.isEmpty()) return QStringLiteral("The system keyring failed (error %1).").arg(m_code);
    return QStringLiteral("The system keyring failed: %1").arg(m_detail);
}
