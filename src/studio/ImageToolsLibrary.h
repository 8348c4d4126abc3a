#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// What libtolvaren_imagetools exports: the image analysis that needs OpenCV
// (k-means, GrabCut) and Tesseract (text recognition), over Qt types only.
// The library is opened the first time a screen asks for one of them
// (ImageHelpers does, through LazyLibrary), so the program starts without
// loading OpenCV or Tesseract. The functions are synchronous and safe to run
// on a worker thread.

// How a cut-out ended.
enum class CutOutOutcome : int { lifted, noImage, noSubject, failed };

extern "C" {

// `count` cluster centres of the image's colours in cluster order, into
// `colours`; false when clustering fails (fewer pixels than clusters, …).
using DominantColorsFunction = bool(const QImage *image, int count, QList<QColor> *colours);

// The recognized text lines in reading order, joined with "\n", into `text`;
// false with the reason in `failure` when the recognizer can't run.
using RecognizeTextFunction = bool(const QImage *image, QString *text, QString *failure);

// The image with everything but its subject transparent, into `subject`.
using LiftSubjectFunction = CutOutOutcome(const QImage *image, QImage *subject);

}

namespace ImageToolsLibrary {
inline constexpr char name[] = "imagetools";
inline constexpr char dominantColors[] = "tolvaren_dominantColors";
inline constexpr char recognizeText[] = "tolvaren_recognizeText";
inline constexpr char liftSubject[] = "tolvaren_liftSubject";
}
