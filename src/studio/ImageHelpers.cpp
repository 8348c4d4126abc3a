/*
 * Finds dominant colours, reads text and cuts out subjects by calling functions of an image tools
 * library that is opened on first use. Colour clustering runs on the calling thread and reports a
 * missing library through `error`; the two coroutines for text and cut-outs run the library call
 * on the OffThread pool and throw ImageToolException after the await. recognizeScreenshotText
 * builds on recognizeText: it downloads pictures one after another and joins what could be read,
 * skipping those that fail.
 */
#include "studio/ImageHelpers.h"

#include "platform/LazyLibrary.h"
#include "studio/ImageToolsLibrary.h"
#include "platform/OffThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace {

QString genericDescription(ImageToolError error) {
    switch (error) {
    case ImageToolError::noCGImage: return QStringLiteral("The image has no readable pixels.");
    case ImageToolError::noSubject: return QStringLiteral("No subject stands out from the background.");
    case ImageToolError::renderFailed: return QStringLiteral("The cut-out couldn't be drawn.");
    }
    return {};
}

// The largest download recognizeScreenshotText reads.
constexpr qint64 maxScreenshotBytes = 64LL * 1024 * 1024;

// A function of the image tools library, opening it on first use; nothing,
// with the reason for the screen in `error`, when it can't be opened.
template <class Function>
Function *tool(const char *symbol, QString *error) {
    // The reason is collected locally first, so a caller may pass null for `error`, and a
    // successful lookup leaves the caller's string untouched.
    QString reason;
    auto *function = LazyLibrary::function<Function>(QString::fromLatin1(ImageToolsLibrary::name), symbol, &reason);
    if (!function && error) *error = QStringLiteral("The image tools aren't available: %1").arg(reason);
    return function;
}

template <class Function>
Function *toolOrThrow(const char *symbol) {
    QString error;
    auto *function = tool<Function>(symbol, &error);
    if (!function) throw ImageToolException::unavailable(error);
    return function;
}

// Carries the worker's outcome back as a value, so the exception is thrown in the coroutine and
// not on the pool thread. `failure` is separate from `text` because empty text is a valid result:
// a picture without words.
struct Recognition {
    QString text;
    std::optional<QString> failure;
};

}

ImageToolException::ImageToolException(ImageToolError error) : ImageToolException(error, genericDescription(error)) {}

// m_what is made from m_description because the parameter has been moved from by then. This needs
// m_description to be declared before m_what, as members are initialised in order of declaration.
ImageToolException::ImageToolException(std::optional<ImageToolError> error, QString description)
    : m_error(error), m_description(std::move(description)), m_what(m_description.toUtf8()) {}

ImageToolException ImageToolException::recognitionFailed(QString detail) {
    // No ImageToolError goes with this one or with unavailable(), so a handler has only the
    // description to go by.
    return ImageToolException(std::nullopt, std::move(detail));
}

ImageToolException ImageToolException::unavailable(QString detail) {
    return ImageToolException(std::nullopt, std::move(detail));
}

namespace ImageHelpers {

double luminance(const QColor &color) {
    // An invalid colour counts as black, which puts it at the dark end of a sorted list.
    if (!color.isValid()) return 0;
    const QColor rgb = color.toRgb();
    return 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
}

QList<QColor> dominantColors(const QImage &image, int count, QString *error) {
    if (image.isNull() || count <= 0) return {};
    auto *cluster = tool<DominantColorsFunction>(ImageToolsLibrary::dominantColors, error);
    if (!cluster) return {};
    QList<QColor> colours;
    if (!cluster(&image, count, &colours)) return {};
    // Darkest first. The stable sort keeps the library's order between colours of equal luminance,
    // so the same clusters give the same list.
    std::stable_sort(colours.begin(), colours.end(),
                     [](const QColor &a, const QColor &b) { return luminance(a) < luminance(b); });
    return colours;
}

QCoro::Task<QString> recognizeText(QImage image) {
    if (image.isNull()) co_return QString();
    // Looked up before the work is queued, so a library that can't be opened throws here and no
    // worker starts.
    auto *recognize = toolOrThrow<RecognizeTextFunction>(ImageToolsLibrary::recognizeText);
    // Named before the await: g++ 12 destroys a capturing temporary inside co_await twice.
    auto work = [image, recognize] {
        Recognition result;
        QString failure;
        if (!recognize(&image, &result.text, &failure)) result.failure = failure;
        return result;
    };
    // The lambda owns its copy of the image, which shares the pixels and keeps them alive while
    // the pool thread reads them.
    auto future = QtConcurrent::run(OffThread::pool(), std::move(work));
    const Recognition result = co_await future;
    if (result.failure) throw ImageToolException::recognitionFailed(*result.failure);
    co_return result.text;
}

QCoro::Task<QString> recognizeScreenshotText(QList<QUrl> urls, std::function<void(int, int)> progress) {
    // Without the recognizer nothing below can be read: say so before downloading.
    if (!urls.isEmpty()) toolOrThrow<RecognizeTextFunction>(ImageToolsLibrary::recognizeText);
    QNetworkAccessManager network;
    // A redirect from https to http is refused, and the download then ends as an error and is
    // skipped.
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QString combined;
    const int total = int(urls.size());
    for (int i = 0; i < total; ++i) {
        // Reported before the address is looked at, so skipped entries count as well and the last
        // call is (total, total).
        if (progress) progress(i + 1, total);
        const QUrl &url = urls.at(i);
        if (url.scheme() != u"https" && url.scheme() != u"http") continue;
        QNetworkRequest request(url);
        request.setTransferTimeout(30'000);
        // The reply is deleted at the end of each round, also on `continue`, and so before
        // `network`, which is declared outside the loop.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // A screenshot is a few megabytes; a far larger answer is no screenshot.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
            // The limit is 67,108,864 bytes. Aborting finishes the reply with an error, so the
            // await below returns and the picture is skipped; checking while data arrives avoids
            // holding the whole answer in memory.
            if (received > maxScreenshotBytes) r->abort();
        });
        co_await reply.get();
        if (reply->error() != QNetworkReply::NoError) continue;
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull()) continue;
        try {
            auto recognition = recognizeText(image);
            const QString text = co_await std::move(recognition);
            // The heading keeps the position in `urls`: if the second of three fails, the text has
            // [Screenshot 1] and [Screenshot 3]. Both values go into one arg() call, so a "%1"
            // inside the recognized text isn't taken for a placeholder.
            if (!text.isEmpty()) combined += QStringLiteral("\n[Screenshot %1]\n%2\n").arg(QString::number(i + 1), text);
        } catch (const ImageToolException &) {
            // One unreadable picture doesn't cost the text of the others; the caller learns of it
            // only from the missing heading.
            continue;
        }
    }
    // Trimming removes the line break that each block starts with, and gives an empty string when
    // nothing was read.
    co_return combined.trimmed();
}

QCoro::Task<QImage> liftSubject(QImage image) {
    if (image.isNull()) throw ImageToolException(ImageToolError::noCGImage);
    auto *lift = toolOrThrow<LiftSubjectFunction>(ImageToolsLibrary::liftSubject);
    auto work = [image, lift] {
        QImage subject;
        const CutOutOutcome outcome = lift(&image, &subject);
        // The outcome travels with the picture, and the switch below turns it into an exception
        // once the coroutine has resumed. `subject` is returned for `lifted` alone.
        return std::pair{outcome, subject};
    };
    auto future = QtConcurrent::run(OffThread::pool(), std::move(work));
    const auto [outcome, subject] = co_await future;
    switch (outcome) {
    case CutOutOutcome::lifted: co_return subject;
    case CutOutOutcome::noImage: throw ImageToolException(ImageToolError::noCGImage);
    case CutOutOutcome::noSubject: throw ImageToolException(ImageToolError::noSubject);
    // Leaves the switch for the throw below, which also catches a value outside the enum, so the
    // coroutine can't end without a result.
    case CutOutOutcome::failed: break;
    }
    throw ImageToolException(ImageToolError::renderFailed);
}

}
