// A headline wraps into the same lines in every picture of a project: the
// studio's preview at any size, the upload sheet's thumbnail and the full-size
// export, upload and site render.

#include "studio/ScreenshotCanvas.h"

#include "studio/CanvasDrawing.h"
#include "studio/views/ScreenshotUploadSheet.h"

#include <QImage>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Headline {
    const char *name;
    QString text;
};

// Headlines that wrap differently when each size measures its own glyphs, or
// that tempt a breaker to split a number from its unit.
std::vector<Headline> headlines() {
    return {
        {"long English", QStringLiteral("Plan your whole week in five minutes flat")},
        {"German with a percentage", QStringLiteral("Schneller ver\u00f6ffentlichen \u2013 100 % lokal")},
        {"a word longer than the line", QStringLiteral("Donaudampfschifffahrtsgesellschaftskapit\u00e4nsm\u00fctze heute")},
        {"emoji", QStringLiteral("Ship faster \U0001F680 and sleep better \U0001F634 every single night")},
        {"CJK without spaces", QStringLiteral("\u6bce\u65e5\u306e\u4e88\u5b9a\u3092\u4e94\u5206\u3067\u7acb\u3066\u3066\u3001"
                                              "\u3082\u3063\u3068\u81ea\u7531\u306a\u6642\u9593\u3092\u697d\u3057\u3082\u3046")},
        {"right to left", QStringLiteral("\u05ea\u05db\u05e0\u05e0\u05d5 \u05d0\u05ea \u05db\u05dc \u05d4\u05e9\u05d1\u05d5\u05e2 "
                                         "\u05e9\u05dc\u05db\u05dd \u05d1\u05d7\u05de\u05e9 \u05d3\u05e7\u05d5\u05ea \u05d1\u05dc\u05d1\u05d3")},
    };
}

// White text on black, so whatever isn't black is text.
ScreenshotProject projectWith(const QString &headline, CanvasPreset preset = CanvasPreset::iPhone69) {
    auto project = ScreenshotProject::create(QStringLiteral("Wrap"));
    project.setPreset(preset);
    project.useCustomPalette = true;
    project.headline = headline;
    project.subheadline = QStringLiteral("Fewer taps, more time: 30 % less planning, every week of the year.");
    return project;
}

QSize scaledTo(int width, QSize full) { return {width, int(double(width) * full.height() / full.width() + 0.5)}; }

std::string shown(const QStringList &lines) {
    return lines.join(QStringLiteral(" / ")).replace(QChar(0xa0), u' ').toStdString();
}

// Sizes a picture of `preset` is drawn at: the upload sheet's thumbnail at
// scale factors 1, 1.5 and 2, as the sheet renders it, and preview widths
// with their heights rounded down and up.
std::vector<QSize> drawnSizes(CanvasPreset preset) {
    std::vector<QSize> sizes;
    for (const double ratio : {1.0, 1.5, 2.0})
        sizes.push_back((QSizeF(ScreenshotUploadSheet::thumbnailSize(preset)) * ratio).toSize());
    const QSize full = pixelSize(preset);
    for (int width = 97; width <= 620; width += 43) {
        const double height = double(width) * full.height() / full.width();
        sizes.push_back({width, int(std::floor(height))});
        sizes.push_back({width, int(std::ceil(height))});
    }
    return sizes;
}

std::string named(QSize size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }

// Every size shows the lines of the full-size render, and is cut exactly when
// the full-size render is (which is what the screens warn of).
void expectCutAlikeAtEverySize(const ScreenshotCanvas &canvas, CanvasPreset preset) {
    const QSizeF full(pixelSize(preset));
    const std::string headline = shown(canvas.headlineLines(full));
    const std::string subheadline = shown(canvas.subheadlineLines(full));
    ASSERT_EQ(canvas.geometry(full).textCut, canvas.cutsText());
    for (const QSize size : drawnSizes(preset)) {
        SCOPED_TRACE(named(size));
        EXPECT_EQ(canvas.geometry(QSizeF(size)).textCut, canvas.cutsText());
        EXPECT_EQ(shown(canvas.headlineLines(QSizeF(size))), headline);
        EXPECT_EQ(shown(canvas.subheadlineLines(QSizeF(size))), subheadline);
    }
}

// How much ink (light on the black ground) each row and each column of
// `area` holds.
struct Ink {
    std::vector<double> rows, columns;
};

Ink inkOf(const QImage &image, const QRect &area) {
    Ink ink{std::vector<double>(size_t(area.height())), std::vector<double>(size_t(area.width()))};
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QRgb pixel = image.pixel(area.left() + x, area.top() + y);
            const double light = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / (3 * 255.0);
            ink.rows[size_t(y)] += light;
            ink.columns[size_t(x)] += light;
        }
    }
    return ink;
}

// How far, in pixels on average, the ink of one profile lies from where the
// other has it (the earth mover's distance of the two, each taken as a whole):
// a line of text moved or wrapped elsewhere shows as whole pixels, the blur of
// scaling as a fraction of one.
double distance(const std::vector<double> &a, const std::vector<double> &b) {
    double totalA = 0, totalB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        totalA += a[i];
        totalB += b[i];
    }
    if (totalA <= 0 || totalB <= 0) return 1e9;
    double runA = 0, runB = 0, moved = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        runA += a[i] / totalA;
        runB += b[i] / totalB;
        moved += std::abs(runA - runB);
    }
    return moved;
}

}

// The lines at three preview sizes and at the thumbnail's size are those of
// the full-size render, for the headline and the subheadline.
TEST(HeadlineWrap, EverySizeHasTheFullSizeLines) {
    for (const CanvasPreset preset : {CanvasPreset::iPhone69, CanvasPreset::iPad13, CanvasPreset::macBook}) {
        const QSize full = pixelSize(preset);
        for (const auto &headline : headlines()) {
            SCOPED_TRACE(rawValue(preset).toStdString() + ", " + headline.name);
            const ScreenshotCanvas canvas(projectWith(headline.text, preset));
            const QStringList exported = canvas.headlineLines(QSizeF(full));
            const QStringList exportedSub = canvas.subheadlineLines(QSizeF(full));
            ASSERT_GE(exported.size(), 2) << shown(exported);
            for (const int width : {110, 283, 431, 1003}) {
                const QSize size = scaledTo(width, full);
                EXPECT_EQ(shown(canvas.headlineLines(QSizeF(size))), shown(exported)) << "at " << width;
                EXPECT_EQ(shown(canvas.subheadlineLines(QSizeF(size))), shown(exportedSub)) << "at " << width;
            }
        }
    }
}

// A number keeps its unit, and a closing mark its word, on the line: a
// space before them is no place to break.
TEST(HeadlineWrap, NeverBreaksBeforeAUnitOrAClosingMark) {
    const QString closers = QStringLiteral("%\u2030!?:;\u00bb)]}\u2026");
    const QStringList texts = {
        QStringLiteral("Schneller ver\u00f6ffentlichen \u2013 100 % lokal"),
        QStringLiteral("Vos projets publi\u00e9s en un clic, enfin ! Vraiment ?"),
        QStringLiteral("Sauvegardez tout : vos notes ; vos id\u00e9es \u00bb et plus \u2026"),
        QStringLiteral("Sync your notes everywhere (really ) and keep 99 \u2030 of it [ yes ] { ok }"),
        QStringLiteral("Alles in einem Rutsch erledigt: 25 % schneller, 50 % leichter und 75 % sicherer"),
        QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9\U0001F1EA\U0001F1F8\U0001F1EF\U0001F1F5"
                       "\U0001F1FA\U0001F1F8\U0001F1EC\U0001F1E7\U0001F1E8\U0001F1E6\U0001F468\u200D\U0001F469\u200D\U0001F467!"),
        QStringLiteral("Fahre 5 km weiter, spare 12 \u20ac im Monat, lade in 30 min und 2 x schneller"),
    };
    const QStringList units = {QStringLiteral("5 km"), QStringLiteral("12 \u20ac"), QStringLiteral("30 min"),
                               QStringLiteral("2 x")};
    // Widths that put each of the spaces above at a line's end somewhere.
    const QFont font = CanvasDrawing::roundedFont(90.3, QFont::Bold, CanvasDrawing::measuringDevice());
    for (const QString &text : texts) {
        for (int width = 400; width <= 1200; width += 5) {
            const auto layout = CanvasDrawing::wrappedText(text, font, width, CanvasDrawing::measuringDevice());
            const QStringList lines = CanvasDrawing::lines(*layout);
            SCOPED_TRACE(shown(lines));
            // Characters stay whole: a flag's pair, a family joined by ZWJ.
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
            for (int i = 1; i < layout->lineCount(); ++i) {
                characters.setPosition(layout->lineAt(i).textStart());
                EXPECT_TRUE(characters.isAtBoundary()) << "line " << i << " starts inside a character";
            }
            for (const QString &line : lines) {
                ASSERT_FALSE(line.isEmpty());
                EXPECT_FALSE(closers.contains(line.front())) << "a line starts with " << QString(line.front()).toStdString();
            }
            const QString joined = QString::fromStdString(shown(lines));
            for (const QString &unit : units)
                if (text.contains(unit)) EXPECT_TRUE(joined.contains(unit)) << unit.toStdString() << " is split";
        }
    }
}

// The preview's pixels are the full render drawn small: its text has its ink
// in the same rows and columns, within the blur of scaling.
TEST(HeadlineWrap, PreviewIsTheFullRenderDrawnSmall) {
    const QSize full = pixelSize(CanvasPreset::iPhone69);
    for (const auto &headline : headlines()) {
        SCOPED_TRACE(headline.name);
        const ScreenshotCanvas canvas(projectWith(headline.text));
        const QImage exported = canvas.renderFullSize();
        for (const int width : {283, 431}) {
            SCOPED_TRACE(width);
            const QSize size = scaledTo(width, full);
            const QImage preview = canvas.render(size);
            const QImage shrunk = exported.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QRect text = canvas.geometry(QSizeF(size)).textBlock.toAlignedRect().intersected(preview.rect());
            const Ink drawn = inkOf(preview, text);
            const Ink expected = inkOf(shrunk, text);
            EXPECT_LT(distance(drawn.rows, expected.rows), 0.4);
            EXPECT_LT(distance(drawn.columns, expected.columns), 0.2);
        }
    }
}

// A subheadline a word longer than the canvas holds whole, and one word
// shorter: at every size the picture is drawn, the thumbnail's included, it is
// cut (or whole) as at full size, with the same lines.
TEST(HeadlineWrap, TextAtTheCutLimitIsCutAlikeAtEverySize) {
    const QStringList words =
        QStringLiteral("Your calendar, tasks and habits in one calm place, planned in minutes and kept all week long.")
            .split(u' ');
    auto subheadline = [&](int count) {
        QStringList taken;
        for (int i = 0; i < count; ++i) taken << words.at(i % words.size());
        return taken.join(u' ');
    };
    for (const CanvasPreset preset : allCases<CanvasPreset>()) {
        for (const QString &headline : {QStringLiteral("Plan your whole week"),
                                        QStringLiteral("Plan your whole week in five minutes flat")}) {
            SCOPED_TRACE(rawValue(preset).toStdString() + ", " + headline.toStdString());
            auto project = projectWith(headline, preset);
            auto cutAt = [&](int count) {
                project.subheadline = subheadline(count);
                return ScreenshotCanvas(project).cutsText();
            };
            // The fewest words the full-size render cuts.
            int whole = 0, cut = 1000;
            ASSERT_FALSE(cutAt(whole));
            ASSERT_TRUE(cutAt(cut));
            while (cut - whole > 1) {
                const int middle = (whole + cut) / 2;
                (cutAt(middle) ? cut : whole) = middle;
            }
            for (const int count : {whole, cut}) {
                SCOPED_TRACE(count);
                project.subheadline = subheadline(count);
                expectCutAlikeAtEverySize(ScreenshotCanvas(project), preset);
            }
        }
    }
}

// A line break typed into a text box (Enter, or a pasted "\r\n") starts a new
// line in every picture, even before a mark no wrapped line starts with; too
// many typed lines are cut at a line like wrapped ones.
TEST(HeadlineWrap, ATypedLineBreakStartsALineAtEverySize) {
    const struct {
        const char *name;
        QString text;
        const char *lines;
    } cases[] = {
        {"Enter", QStringLiteral("Plan\nyour week"), "Plan / your week"},
        {"a pasted Windows break", QStringLiteral("Plan\r\nyour week"), "Plan / your week"},
        {"an empty line between", QStringLiteral("Plan\n\nyour week"), "Plan /  / your week"},
        {"before an ellipsis", QStringLiteral("Wait for it\n\u2026 done"), "Wait for it / \u2026 done"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto project = projectWith(c.text, CanvasPreset::iPad13);
        project.subheadline = c.text;
        const ScreenshotCanvas canvas(project);
        const QSizeF full(pixelSize(CanvasPreset::iPad13));
        EXPECT_EQ(shown(canvas.headlineLines(full)), c.lines);
        EXPECT_EQ(shown(canvas.subheadlineLines(full)), c.lines);
        expectCutAlikeAtEverySize(canvas, CanvasPreset::iPad13);
    }

    QStringList typed;
    for (int i = 1; i <= 12; ++i) typed << QStringLiteral("Line %1").arg(i);
    const ScreenshotCanvas tall(projectWith(typed.join(u'\n'), CanvasPreset::macBook));
    ASSERT_TRUE(tall.cutsText());
    const QStringList lines = tall.headlineLines(QSizeF(pixelSize(CanvasPreset::macBook)));
    ASSERT_GE(lines.size(), 2);
    ASSERT_LT(lines.size(), typed.size());
    EXPECT_EQ(lines.mid(0, lines.size() - 1), typed.mid(0, lines.size() - 1));
    EXPECT_EQ(lines.back(), typed.at(lines.size() - 1) + QChar(0x2026));
    expectCutAlikeAtEverySize(tall, CanvasPreset::macBook);
}
