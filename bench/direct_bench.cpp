// Signing a release archive for an update feed: one Ed25519 signature over the
// whole file, as the Sparkle screen makes it. compare.sh sets
// TOLVAREN_SIGN_ARCHIVE to the file it also hands to `openssl pkeyutl -sign
// -rawin`, so both sign the same bytes; without it a 200 MB file is made here.
#include "direct/SparkleService.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QString archivePath() {
    const QString given = qEnvironmentVariable("TOLVAREN_SIGN_ARCHIVE");
    if (!given.isEmpty()) return given;
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("archive.zip"));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < 200; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    return path;
}

void SignArchive(benchmark::State &state) {
    const QString path = archivePath();
    const QString key = SparkleService::generateKeyPair().privateKeyBase64;
    qint64 length = 0;
    for (auto _ : state) {
        const auto signature = SparkleService::sign(path, key);
        length = signature.length;
        benchmark::DoNotOptimize(signature.signature.constData());
    }
    const double megabytes = double(length) / (1 << 20);
    state.counters["MB"] = megabytes;
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(SignArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
