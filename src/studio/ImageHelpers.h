#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// Image analysis on this computer: dominant colours (k-means), text
// recognition and the subject cut-out. The heavy libraries behind them live
// in libtolvaren_imagetools (ImageToolsLibrary.h), opened the first time one
// of these is called; this header speaks Qt types only.

// What the image tools can fail with besides a recognizer's own error.
enum class ImageToolError { noCGImage, noSubject, renderFailed };

class ImageToolException : public std::exception {
public:
    explicit ImageToolException(ImageToolError error);
    // A failure of the text recognizer itself (no language data, …).
    static ImageToolException recognitionFailed(QString detail);
    // The image tools library can't be opened (not installed, broken).
    static ImageToolException unavailable(QString detail);

    // The tool's case; none for a recognizer failure.
    std::optional<ImageToolError> error() const { return m_error; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    ImageToolException(std::optional<ImageToolError> error, QString description);
    std::optional<ImageToolError> m_error;
    QString m_description;
    QByteArray m_what;
};

namespace ImageHelpers {

// 0.299 R + 0.587 G + 0.114 B of the sRGB components; 0 for an invalid colour.
double luminance(const QColor &color);

// `count` cluster centres of the image's colours (k-means over perceptual
// Lab colours, four passes, a fixed seed so the same image gives the same
// colours), as opaque sRGB colours sorted darkest first (ties keep cluster
// order). Empty for a null image, a count of 0 or below, or when clustering
// fails (fewer pixels than clusters); also when the image tools can't be
// opened, with the reason in `error`. Synchronous.
QList<QColor> dominantColors(const QImage &image, int count, QString *error = nullptr);

// The text of the image: one line per recognized line of text, in reading
// order, joined with "\n"; empty for a null image or one without text. Runs
// off the main thread. Throws ImageToolException::recognitionFailed when the
// recognizer can't start, ImageToolException::unavailable when the image
// tools can't be opened.
QCoro::Task<QString> recognizeText(QImage image);

// Downloads each address in turn (http and https only), recognizes its text
// and gathers "\n[Screenshot <i>]\n<text>\n" for every screenshot with text,
// trimmed at both ends. A screenshot that can't be downloaded, decoded or
// read is skipped. `progress` gets (current, total) before each download.
// Throws ImageToolException::unavailable when the image tools can't be opened.
QCoro::Task<QString> recognizeScreenshotText(QList<QUrl> urls, std::function<void(int, int)> progress = {});

// The image with everything but its foreground subject transparent, at the
// same pixel size. Runs off the main thread. Throws ImageToolException with
// noCGImage (null image), noSubject (nothing stands out) or renderFailed, or
// ImageToolException::unavailable when the image tools can't be opened.
QCoro::Task<QImage> liftSubject(QImage image);

}
