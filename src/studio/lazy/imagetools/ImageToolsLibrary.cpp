// libtolvaren_imagetools: dominant colours (OpenCV k-means), the subject
// cut-out (OpenCV GrabCut) and text recognition (Tesseract), opened the first
// time the studio needs one of them.
#include "studio/ImageToolsLibrary.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QStringList>

#include <algorithm>
#include <memory>

#define TOLVAREN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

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

}

TOLVAREN_EXPORT bool tolvaren_dominantColors(const QImage *image, int count, QList<QColor> *colours) {
    colours->clear();
    if (image->isNull() || count <= 0) return false;
    try {
        const cv::Mat small = shrunk(toBgr(*image), clusteringSide);
        cv::Mat lab;
        small.convertTo(lab, CV_32FC3, 1.0 / 255.0);
        cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);
        const cv::Mat samples = lab.reshape(1, int(lab.total()));
        if (samples.rows < count) return false;
        cv::Mat labels, centres;
        cv::theRNG().state = 0x5eed;   // the same image always gives the same colours
        cv::kmeans(samples, count, labels, cv::TermCriteria(cv::TermCriteria::COUNT, 4, 0), 1, cv::KMEANS_PP_CENTERS,
                   centres);
        cv::Mat centreLab = centres.reshape(3, 1);
        cv::Mat centreBgr;
        cv::cvtColor(centreLab, centreBgr, cv::COLOR_Lab2BGR);
        for (int i = 0; i < count; ++i) {
            const auto bgr = centreBgr.at<cv::Vec3f>(0, i);
            auto channel = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
            colours->append(QColor(channel(bgr[2]), channel(bgr[1]), channel(bgr[0])));
        }
        return true;
    } catch (const cv::Exception &) {
        colours->clear();
        return false;
    }
}

TOLVAREN_EXPORT bool tolvaren_recognizeText(const QImage *image, QString *text, QString *failure) {
    text->clear();
    if (image->isNull()) return true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    api->SetVariable("debug_file", "/dev/null");   // no warnings on the terminal
    if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        *failure = QStringLiteral("The English text-recognition data couldn't be loaded.");
        return false;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    const QImage gray = image->convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    api->SetSourceResolution(144);
    if (api->Recognize(nullptr) != 0) {
        *failure = QStringLiteral("Text recognition failed.");
        return false;
    }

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
    *text = lines.join(u'\n');
    return true;
}

TOLVAREN_EXPORT CutOutOutcome tolvaren_liftSubject(const QImage *image, QImage *subject) {
    if (image->isNull()) return CutOutOutcome::noImage;
    if (image->width() < 8 || image->height() < 8) return CutOutOutcome::noSubject;
    try {
        const cv::Mat full = toBgr(*image);
        const cv::Mat small = shrunk(full, cutOutSide);
        // A picture of one colour has nothing to lift.
        cv::Scalar mean, deviation;
        cv::meanStdDev(small, mean, deviation);
        if (deviation[0] + deviation[1] + deviation[2] < 3) return CutOutOutcome::noSubject;

        // The border is taken as background; the subject lies inside it.
        const int mx = std::max(1, small.cols / 20);
        const int my = std::max(1, small.rows / 20);
        cv::Mat mask(small.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
        cv::Mat background, foreground;
        cv::theRNG().state = 0x5eed;
        cv::grabCut(small, mask, cv::Rect(mx, my, small.cols - 2 * mx, small.rows - 2 * my), background, foreground, 5,
                    cv::GC_INIT_WITH_RECT);
        cv::Mat lifted = (mask == cv::GC_FGD) | (mask == cv::GC_PR_FGD);
        const double share = double(cv::countNonZero(lifted)) / double(lifted.total());
        if (share < 0.005) return CutOutOutcome::noSubject;

        cv::Mat alpha;
        cv::resize(lifted, alpha, full.size(), 0, 0, cv::INTER_LINEAR);
        QImage result = image->convertToFormat(QImage::Format_ARGB32);
        if (result.isNull()) return CutOutOutcome::failed;
        for (int y = 0; y < result.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
            const uchar *a = alpha.ptr<uchar>(y);
            for (int x = 0; x < result.width(); ++x)
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * a[x] / 255);
        }
        *subject = std::move(result);
        return CutOutOutcome::lifted;
    } catch (const cv::Exception &) {
        return CutOutOutcome::failed;
    }
}
