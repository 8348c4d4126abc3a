#include "studio/ImageHelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <variant>

namespace {

QString genericDescription(ImageToolError error) {
    switch (error) {
    case ImageToolError::noCGImage: return QStringLiteral("The image has no readable pixels.");
    case ImageToolError::noSubject: return QStringLiteral("No subject stands out from the background.");
    case ImageToolError::renderFailed: return QStringLiteral("The cut-out couldn't be drawn.");
    }
    return {};
}

// A 3-channel 8-bit BGR copy of the image (alpha dropped).
cv::Mat toBgr(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()), size_t(rgb.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(wrapped, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Clustering on every pixel of a large screenshot buys nothing: a copy of at
// most this many pixels a side keeps the colours' proportions.
constexpr int clusteringSide = 256;
// The largest download recognizeScreenshotText reads.
constexpr qint64 maxScreenshotBytes = 64LL * 1024 * 1024;
// GrabCut works on a copy of at most this side; the mask is scaled back up.
constexpr int cutOutSide = 512;

cv::Mat shrunk(const cv::Mat &image, int side) {
    const int longest = std::max(image.cols, image.rows);
    if (longest <= side) return image;
    const double scale = double(side) / longest;
    cv::Mat small;
    cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
    return small;
}

struct Recognition {
    QString text;
    std::optional<QString> failure;
};

Recognition recognize(const QImage &image) {
    if (image.isNull()) return {};
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");   // no warnings on the terminal
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        return {{}, QStringLiteral("The English text-recognition data couldn't be loaded.")};
    api->SetPageSegMode(tesseract::PSM_AUTO);
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->SetSourceResolution(144);
    if (api->Recognize(nullptr) != 0) return {{}, QStringLiteral("Text recognition failed.")};

    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!utf8) continue;
            QString line = QString::fromUtf8(utf8.get());
            while (line.endsWith(u'\n')) line.chop(1);
            if (!line.trimmed().isEmpty()) lines.append(line);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();   // the iterator reads the page results that End() frees
    api->End();
    return {lines.join(u'\n'), std::nullopt};
}

using CutOut = std::variant<QImage, ImageToolError>;

CutOut cutOut(const QImage &image) {
    if (image.isNull()) return ImageToolError::noCGImage;
    if (image.width() < 8 || image.height() < 8) return ImageToolError::noSubject;
    try {
        const cv::Mat full = toBgr(image);
        const cv::Mat small = shrunk(full, cutOutSide);
        // A picture of one colour has nothing to lift.
        cv::Scalar mean, deviation;
        cv::meanStdDev(small, mean, deviation);
        if (deviation[0] + deviation[1] + deviation[2] < 3) return ImageToolError::noSubject;

        // The border is taken as background; the subject lies inside it.
        const int mx = std::max(1, small.cols / 20);
        const int my = std::max(1, small.rows / 20);
        cv::Mat mask(small.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
        cv::Mat background, foreground;
        cv::theRNG().state = 0x5eed;
        cv::grabCut(small, mask, cv::Rect(mx, my, small.cols - 2 * mx, small.rows - 2 * my), background, foreground, 5,
                    cv::GC_INIT_WITH_RECT);
        cv::Mat subject = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        const double share = double(cv::countNonZero(subject)) / double(subject.total());
        if (share < 0.005) return ImageToolError::noSubject;

        cv::Mat alpha;
        cv::resize(subject, alpha, full.size(), 0, 0, cv::INTER_LINEAR);
        QImage result = image.convertToFormat(QImage::Format_ARGB32);
        if (result.isNull()) return ImageToolError::renderFailed;
        for (int y = 0; y < result.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
            const uchar *a = alpha.ptr<uchar>(y);
            for (int x = 0; x < result.width(); ++x)
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * a[x] / 255);
        }
        return result;
    } catch (const cv::Exception &) {
        return ImageToolError::renderFailed;
    }
}

}

ImageToolException::ImageToolException(ImageToolError error) : ImageToolException(error, genericDescription(error)) {}

ImageToolException::ImageToolException(std::optional<ImageToolError> error, QString description)
    : m_error(error), m_description(std::move(description)), m_what(m_description.toUtf8()) {}

ImageToolException ImageToolException::recognitionFailed(QString detail) {
    return ImageToolException(std::nullopt, std::move(detail));
}

namespace ImageHelpers {

double luminance(const QColor &color) {
    if (!color.isValid()) return 0;
    const QColor rgb = color.toRgb();
    return 0.299 * rgb.redF() + 0.587 * rgb.greenF() + 0.114 * rgb.blueF();
}

QList<QColor> dominantColors(const QImage &image, int count) {
    if (image.isNull() || count <= 0) return {};
    try {
        const cv::Mat small = shrunk(toBgr(image), clusteringSide);
        cv::Mat lab;
        small.convertTo(lab, CV_32FC3, 1.0 / 255.0);
        cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);
        const cv::Mat samples = lab.reshape(1, int(lab.total()));
        if (samples.rows < count) return {};
        cv::Mat labels, centres;
        cv::theRNG().state = 0x5eed;   // the same image always gives the same colours
        cv::kmeans(samples, count, labels, cv::TermCriteria(cv::TermCriteria::COUNT, 4, 0), 1, cv::KMEANS_PP_CENTERS,
                   centres);
        cv::Mat centreLab = centres.reshape(3, 1);
        cv::Mat centreBgr;
        cv::cvtColor(centreLab, centreBgr, cv::COLOR_Lab2BGR);
        QList<QColor> colours;
        for (int i = 0; i < count; ++i) {
            const auto bgr = centreBgr.at<cv::Vec3f>(0, i);
            auto channel = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
            colours.append(QColor(channel(bgr[2]), channel(bgr[1]), channel(bgr[0])));
        }
        std::stable_sort(colours.begin(), colours.end(),
                         [](const QColor &a, const QColor &b) { return luminance(a) < luminance(b); });
        return colours;
    } catch (const cv::Exception &) {
        return {};
    }
}

QCoro::Task<QString> recognizeText(QImage image) {
    // Named before the await: g++ 12 destroys a capturing temporary inside co_await twice.
    auto work = [image] { return recognize(image); };
    auto future = QtConcurrent::run(std::move(work));
    const Recognition result = co_await future;
    if (result.failure) throw ImageToolException::recognitionFailed(*result.failure);
    co_return result.text;
}

QCoro::Task<QString> recognizeScreenshotText(QList<QUrl> urls, std::function<void(int, int)> progress) {
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QString combined;
    const int total = int(urls.size());
    for (int i = 0; i < total; ++i) {
        if (progress) progress(i + 1, total);
        const QUrl &url = urls.at(i);
        if (url.scheme() != u"https" && url.scheme() != u"http") continue;
        QNetworkRequest request(url);
        request.setTransferTimeout(30'000);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        // A screenshot is a few megabytes; a far larger answer is no screenshot.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [r = reply.get()](qint64 received, qint64) {
            if (received > maxScreenshotBytes) r->abort();
        });
        co_await reply.get();
        if (reply->error() != QNetworkReply::NoError) continue;
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull()) continue;
        try {
            auto recognition = recognizeText(image);
            const QString text = co_await std::move(recognition);
            if (!text.isEmpty()) combined += QStringLiteral("\n[Screenshot %1]\n%2\n").arg(QString::number(i + 1), text);
        } catch (const ImageToolException &) {
            continue;
        }
    }
    co_return combined.trimmed();
}

QCoro::Task<QImage> liftSubject(QImage image) {
    auto work = [image] { return cutOut(image); };
    auto future = QtConcurrent::run(std::move(work));
    const CutOut result = co_await future;
    if (const auto *error = std::get_if<ImageToolError>(&result)) throw ImageToolException(*error);
    co_return std::get<QImage>(result);
}

}
