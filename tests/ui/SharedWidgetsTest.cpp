#include "ui/ShellRegistry.h"
#include "ui/SymbolIcon.h"
#include "ui/views/BackgroundGradient.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ProjectPickerBar.h"
#include "ui/views/TextStyle.h"
#include "ui/views/WrappingLabel.h"

#include <QPainter>
#include <QPixmapCache>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/Paths.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QImage render(QWidget &widget, QSize size) {
    widget.resize(size);
    widget.ensurePolished();
    if (widget.layout()) widget.layout()->activate();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

int distinctColours(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// 'r' or 'b': whether red or blue weighs more in the image's visible pixels ('-' for neither).
char dominantRedOrBlue(const QImage &image) {
    qint64 r = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red() * c.alpha();
            b += c.blue() * c.alpha();
        }
    return r > b ? 'r' : (b > r ? 'b' : '-');
}

QStringList menuTexts(QMenu *menu) {
    QStringList texts;
    for (auto *action : menu->actions()) texts.append(action->isSeparator() && action->text().isEmpty() ? QStringLiteral("--") : action->text());
    return texts;
}

QAction *menuAction(QMenu *menu, const QString &text) {
    for (auto *action : menu->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

}

TEST(SymbolIcon, EveryCatalogueSymbolHasAThemeIcon) {
    for (const auto item : SidebarItem::allCases()) {
        EXPECT_FALSE(SymbolIcon::themeName(item.symbol()).isEmpty()) << item.symbol().toStdString();
        EXPECT_FALSE(SymbolIcon::icon(item.symbol()).isNull()) << item.symbol().toStdString();
    }
    for (const auto section : SidebarSection::allCases()) EXPECT_FALSE(SymbolIcon::icon(section.symbol()).isNull());
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
}

TEST(SymbolIcon, EachSizeColourAndPixelRatioIsRenderedOnce) {
    const QIcon red = SymbolIcon::icon(QStringLiteral("house.fill"), QColor(255, 0, 0));
    const QIcon blue = SymbolIcon::icon(QStringLiteral("house.fill"), QColor(0, 0, 255));
    const auto rendering = [](const QIcon &icon, int side, qreal ratio) {
        QImage target(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        icon.paint(&painter, QRect(0, 0, side, side));
        return target;
    };
    // The same request is drawn from the cache: the very same pixmap comes back.
    EXPECT_EQ(red.pixmap(QSize(24, 24), 2.0).cacheKey(), red.pixmap(QSize(24, 24), 2.0).cacheKey());
    // Another size, ratio or colour is a rendering of its own.
    const auto small = red.pixmap(QSize(16, 16), 1.0), sharp = red.pixmap(QSize(16, 16), 2.0), other = blue.pixmap(QSize(16, 16), 1.0);
    EXPECT_EQ(small.size(), QSize(16, 16));
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_NE(small.cacheKey(), other.cacheKey());
    const auto dominant = dominantRedOrBlue;
    // Painting into a high-density target after a plain one keeps both colours and densities apart.
    EXPECT_EQ(dominant(rendering(red, 16, 1.0)), 'r');
    EXPECT_EQ(dominant(rendering(blue, 16, 1.0)), 'b');
    EXPECT_EQ(dominant(rendering(red, 16, 2.0)), 'r');
    // The same symbol and colour is one shared icon.
    EXPECT_EQ(SymbolIcon::icon(QStringLiteral("house.fill"), QColor(255, 0, 0)).cacheKey(), red.cacheKey());
}

TEST(SymbolIcon, PaintsInTheGivenTint) {
    const QIcon icon = SymbolIcon::icon(QStringLiteral("house.fill"), QColor(255, 0, 0));
    const QImage image = icon.pixmap(32, 32).toImage();
    int red = 0, other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200) continue;
            (c.red() > 200 && c.green() < 40 && c.blue() < 40) ? ++red : ++other;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST(SymbolIcon, RenderingsAreKeptOnDiskAndABrokenFileIsDrawnAgain) {
    // Sizes no other test asks for, so these renderings are made here.
    const QIcon red = SymbolIcon::icon(QStringLiteral("house.fill"), QColor(250, 0, 0));
    const QIcon blue = SymbolIcon::icon(QStringLiteral("house.fill"), QColor(0, 0, 250));
    const auto dominant = [](const QIcon &icon) { return dominantRedOrBlue(icon.pixmap(QSize(21, 21), 1.0).toImage()); };
    ASSERT_EQ(dominant(red), 'r');
    ASSERT_EQ(dominant(blue), 'b');

    const auto renderings = [](const char *colour) {
        QStringList found;
        QDirIterator it(Paths::cacheDir() + QStringLiteral("/icons"), {QStringLiteral("user-home-symbolic@21x21-*")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String(colour))) found << path;
        }
        return found;
    };
    const auto redFiles = renderings("-ffff00000000fafa-");    // the colour as QRgba64 (a, b, g, r)
    const auto blueFiles = renderings("-fffffafa00000000-");
    ASSERT_EQ(redFiles.size(), 1);
    ASSERT_EQ(blueFiles.size(), 1);

    // A later run reads the file: the red rendering stored under the blue one's name paints red.
    ASSERT_TRUE(QFile::remove(blueFiles.first()));
    ASSERT_TRUE(QFile::copy(redFiles.first(), blueFiles.first()));
    QPixmapCache::clear();
    EXPECT_EQ(dominant(blue), 'r');

    // A truncated file is drawn again, and written whole.
    QFile truncated(blueFiles.first());
    ASSERT_TRUE(truncated.resize(30));
    QPixmapCache::clear();
    EXPECT_EQ(dominant(blue), 'b');
    EXPECT_GT(QFileInfo(blueFiles.first()).size(), 21 * 21 * 4);
    QPixmapCache::clear();
    EXPECT_EQ(dominant(blue), 'b');
}

TEST(SharedWidgets, RenderOffscreen) {
    BackgroundGradient background;
    auto *column = new QVBoxLayout(&background);
    column->addWidget(new FeatureHeader(QStringLiteral("Keyword Research"),
                                        QStringLiteral("Search the App Store and save keywords for rank tracking."),
                                        QStringLiteral("text.magnifyingglass")));
    auto *card = new GlassCard(16);
    card->contentLayout()->addWidget(new QLabel(QStringLiteral("Inside a card")));
    column->addWidget(card);
    const QImage image = render(background, {700, 300});
    EXPECT_GT(distinctColours(image), 10);
    // The card pads its content by 20 on every edge.
    EXPECT_EQ(card->contentLayout()->contentsMargins(), QMargins(20, 20, 20, 20));
}

// The backdrop is drawn from an image kept per size: it shows the gradient it
// stands for, whole or in part, at each size, and in another palette.
TEST(SharedWidgets, TheBackdropShowsTheDiagonalWashAtEverySize) {
    const auto expected = [](QSize size, const QPalette &palette) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.fillRect(image.rect(), palette.color(QPalette::Window));
        QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
        for (const auto &[t, alpha] : {std::pair{0.0, 0.18}, {0.5, 0.04}, {1.0, 0.0}}) {
            QColor colour = palette.color(QPalette::Highlight);
            colour.setAlphaF(alpha);
            gradient.setColorAt(t, colour);
        }
        painter.fillRect(image.rect(), gradient);
        return image;
    };
    // The largest difference of a colour channel inside `area`.
    const auto difference = [](const QImage &a, const QImage &b, QRect area) {
        int most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    };
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 34));
    dark.setColor(QPalette::Highlight, QColor(255, 140, 20));
    BackgroundGradient first, second;
    second.setPalette(dark);
    for (const QSize size : {QSize(300, 200), QSize(40, 500), QSize(300, 200)}) {
        for (auto *background : {&first, &second}) {
            ASSERT_EQ(TextStyle::accent(background->palette()), background->palette().color(QPalette::Highlight));
            const QImage want = expected(size, background->palette());
            const QImage whole = render(*background, size);
            EXPECT_LE(difference(whole, want, whole.rect()), 2) << size.width() << "×" << size.height();
            EXPECT_GT(distinctColours(whole), 5);

            const QRect part(size.width() / 3, size.height() / 4, size.width() / 2, size.height() / 2);
            QImage repainted(size, QImage::Format_ARGB32_Premultiplied);
            repainted.fill(Qt::black);
            background->render(&repainted, part.topLeft(), QRegion(part));
            EXPECT_LE(difference(repainted, want, part), 2) << size.width() << "×" << size.height();
        }
    }
}

// A run without spaces (a hash) breaks at the label's edge onto as many lines
// as it asks for, with no interaction flags, with links by mouse (which some
// platforms give labels by default) and selectable (a failure quoting a
// service): each line band is painted, the last one included, and a
// selected text is the text as given.
TEST(WrappingLabel, AnUnbrokenRunFillsEveryLineItAsksFor) {
    for (const auto flags : {Qt::TextInteractionFlags(Qt::NoTextInteraction), Qt::TextInteractionFlags(Qt::LinksAccessibleByMouse),
                             Qt::TextInteractionFlags(Qt::TextSelectableByMouse),
                             Qt::TextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)}) {
        SCOPED_TRACE(int(flags));
        WrappingLabel label(QStringLiteral("Verify sha256 ") + QString(96, QLatin1Char('f')));
        label.setTextInteractionFlags(flags);
        const int width = 260;
        const int lineHeight = label.fontMetrics().height();
        const int height = label.heightForWidth(width);
        ASSERT_GE(height, 3 * lineHeight);   // the words, then the run over two lines or more
        label.resize(width, height);
        QImage image(label.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The band of the last line holds ink.
        bool inked = false;
        for (int y = height - lineHeight; y < height && !inked; ++y)
            for (int x = 0; x < width && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << "the run's last line isn't painted";
        if (flags & Qt::TextSelectableByMouse) {
            label.setSelection(0, int(label.text().size()));
            EXPECT_EQ(label.selectedText(), label.text());
        }
    }
}

// A selectable line shown wide, then narrowed with its window (its text
// unchanged), wraps at its new width: the painted text keeps within it.
TEST(WrappingLabel, ASelectableLineNarrowedWrapsAtItsNewWidth) {
    WrappingLabel label(QStringLiteral("Submitted for review. Track progress in the Submissions tab."));
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    label.resize(900, label.heightForWidth(900));
    label.grab();
    const int narrow = 200;
    label.resize(narrow, label.heightForWidth(narrow));
    label.grab();
    auto *document = label.findChild<QTextDocument *>();
    ASSERT_TRUE(document);
    EXPECT_LE(document->size().width(), narrow);
    EXPECT_LE(document->size().height(), label.height());
}

// A selectable line on show paints once and then rests: its paint lays the
// text out to break runs, and that must not ask for another paint (a line left
// on a screen kept a core busy repainting it).
TEST(WrappingLabel, ASelectableLineOnShowPaintsOnceAndRests) {
    struct Paints final : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    };
    for (const QString &text : {QStringLiteral("App Store Connect didn't show your event “Spring” before Tolvaren last closed."),
                                QStringLiteral("Verify sha256 ") + QString(96, QLatin1Char('f'))}) {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *label = new WrappingLabel(text, &window);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
        Paints paints;
        label->installEventFilter(&paints);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }));
        paints.count = 0;
        // Every update asked for is painted within a few turns of the event loop.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_LE(paints.count, 1) << text.toStdString();
    }
}

// A page of many short wrapping lines in a scroll area is as tall as its
// lines at the page's width: no empty room under the last (each label's
// least height is its text's, not its height at the width of one word).
TEST(WrappingLabel, APageOfManyLinesInAScrollAreaIsAsTallAsItsLines) {
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QList<WrappingLabel *> labels;
    for (int i = 0; i < 60; ++i) {
        labels.append(new WrappingLabel(QStringLiteral("As read at 10:00. Read again from 11:00."), page));
        column->addWidget(labels.last());
    }
    // A long text still takes every line it needs.
    labels.append(new WrappingLabel(QString(40, QLatin1Char('w')).split(QString()).join(QLatin1Char(' ')).repeated(4), page));
    column->addWidget(labels.last());
    column->addStretch(1);
    area.setWidget(page);
    area.resize(700, 300);
    area.show();
    QApplication::processEvents();
    const int width = page->width();
    int lines = -column->spacing();
    for (auto *label : std::as_const(labels)) lines += label->heightForWidth(width) + column->spacing();
    EXPECT_GT(labels.last()->heightForWidth(width), 2 * labels.last()->fontMetrics().height());
    EXPECT_EQ(labels.last()->height(), labels.last()->heightForWidth(width));
    EXPECT_LE(page->height(), lines + column->spacing()) << "room under the last line";
    EXPECT_GE(page->height(), lines);
}

// The height at a width follows the label's text, font and margins as they
// are now, however often that width was asked before.
TEST(WrappingLabel, ItsHeightFollowsANewTextFontOrMargin) {
    WrappingLabel label(QStringLiteral("one line"));
    const int width = 200;
    const int oneLine = label.heightForWidth(width);
    EXPECT_EQ(label.heightForWidth(width), oneLine);
    label.setText(QStringLiteral("many words that take several lines at this width, more than one"));
    const int lines = label.heightForWidth(width);
    EXPECT_GT(lines, 2 * oneLine);
    QFont bigger = label.font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    label.setFont(bigger);
    EXPECT_GT(label.heightForWidth(width), lines);
    label.setMargin(10);
    EXPECT_GE(label.heightForWidth(width), lines + 20);
    label.setText(QStringLiteral("one line"));
    label.setFont(QFont());
    label.setMargin(0);
    label.setFont(QApplication::font());
    EXPECT_EQ(label.heightForWidth(width), oneLine);
}

TEST(CapsuleLabel, DrawsItsTextInItsColourOnARoundedFillAsWideAsTheText) {
    CapsuleLabel capsule(QStringLiteral("PENDING"));
    QFont font = capsule.font();
    font.setPixelSize(14);
    capsule.setFont(font);
    capsule.setPadding(8, 3);
    capsule.setColors(QColor(0, 0, 255), QColor(255, 0, 0));
    const QFontMetrics metrics(font);
    EXPECT_EQ(capsule.sizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("PENDING")) + 16, metrics.height() + 6));
    EXPECT_EQ(CapsuleLabel::width(metrics, QStringLiteral("PENDING"), 8), capsule.sizeHint().width());

    // Drawn without the window's background, so what the capsule leaves stays clear.
    const auto draw = [&capsule] {
        capsule.resize(capsule.sizeHint());
        QImage image(capsule.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        capsule.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QImage image = draw();
    const int middle = image.height() / 2;
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);   // rounded: the corners stay clear
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(4, middle), QColor(255, 0, 0));   // the fill, inside the padding
    int text = 0;
    for (int x = 8; x < image.width() - 8; ++x) {
        const QColor c = image.pixelColor(x, middle);
        if (c.blue() > 150 && c.red() < 100) ++text;
    }
    EXPECT_GT(text, 0);

    // Without a text colour the palette's text colour is used.
    capsule.setColors({}, QColor(255, 0, 0));
    QPalette palette = capsule.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 255, 0));
    capsule.setPalette(palette);
    const QImage plain = draw();
    int green = 0;
    for (int x = 8; x < plain.width() - 8; ++x) green += plain.pixelColor(x, middle).green() > 150 ? 1 : 0;
    EXPECT_GT(green, 0);
}

TEST(FeatureHeader, AnUnknownSymbolKeepsAnEmptyTileAtTheTop) {
    FeatureHeader header(QStringLiteral("A title long enough to wrap across several lines in a narrow window"),
                         QStringLiteral("subtitle"), QStringLiteral("no.such.symbol"));
    render(header, {260, 200});
    auto *tile = header.findChild<SymbolTile *>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), QSize(52, 52));
    EXPECT_EQ(tile->y(), 0);
    EXPECT_EQ(header.title(), QStringLiteral("A title long enough to wrap across several lines in a narrow window"));
}

class PickerBar : public ::testing::Test {
protected:
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    ProjectPickerBar bar{QStringLiteral("Icon")};
    PersistentId first = PersistentId::create(ModelType::IconProject);
    PersistentId second = PersistentId::create(ModelType::IconProject);
    void SetUp() override {
        bar.setNow([this] { return now; });
        bar.setItems({{first, QStringLiteral("Same"), now.addSecs(-300)}, {second, QStringLiteral("Same"), now.addDays(-1)}});
    }
};

TEST_F(PickerBar, WithoutASelectionOffersOnlyNew) {
    EXPECT_EQ(bar.menuLabelText(), QStringLiteral("No icon"));
    EXPECT_TRUE(bar.editedText().isEmpty());
    EXPECT_EQ(menuTexts(bar.menu()),
              (QStringList{QStringLiteral("Icon"), QStringLiteral("Same"), QStringLiteral("Same"), QStringLiteral("--"),
                           QStringLiteral("New"), QStringLiteral("Duplicate"), QStringLiteral("Rename\u2026"),
                           QStringLiteral("--"), QStringLiteral("Delete")}));
    EXPECT_TRUE(menuAction(bar.menu(), QStringLiteral("New"))->isEnabled());
    for (const auto *text : {"Duplicate", "Rename\u2026", "Delete"})
        EXPECT_FALSE(menuAction(bar.menu(), QString::fromUtf8(text))->isEnabled()) << text;
    for (auto *action : bar.menu()->actions()) EXPECT_TRUE(action->icon().isNull() || action->text() != QStringLiteral("Same"));

    bar.setSelectedID(PersistentId::create(ModelType::IconProject));   // matches nothing: same as none
    EXPECT_EQ(bar.menuLabelText(), QStringLiteral("No icon"));
}

TEST_F(PickerBar, MarksTheSelectedItemByIdentifierAndSaysWhenItWasEdited) {
    bar.setSelectedID(second);
    EXPECT_EQ(bar.menuLabelText(), QStringLiteral("Same"));
    EXPECT_EQ(bar.editedText(), QStringLiteral("Edited yesterday"));
    const auto actions = bar.menu()->actions();
    EXPECT_TRUE(actions.at(1)->icon().isNull());
    EXPECT_FALSE(actions.at(2)->icon().isNull());   // the checkmark sits on the second "Same" only

    QSignalSpy chosen(&bar, &ProjectPickerBar::selectedIDChanged);
    actions.at(1)->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<PersistentId>(), first);
    EXPECT_EQ(bar.editedText(), QStringLiteral("Edited 5 minutes ago"));
}

TEST(ProjectPickerBar, DescribesTimeLikeARelativeDateFormatter) {
    const auto now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {{0, "now"},           {1, "1 second ago"},   {59, "59 seconds ago"}, {60, "1 minute ago"},
                 {7200, "2 hours ago"}, {86400, "yesterday"},  {3 * 86400, "3 days ago"}, {7 * 86400, "last week"},
                 {15 * 86400, "2 weeks ago"}, {45 * 86400, "last month"}, {800 * 86400, "2 years ago"},
                 {-3600, "in 1 hour"}};
    for (const auto &c : cases)
        EXPECT_EQ(ProjectPickerBar::relativeDescription(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text));
}

TEST_F(PickerBar, RenameHandsOverTheItemAndTheNameAsTyped) {
    bar.setSelectedID(first);
    QSignalSpy renamed(&bar, &ProjectPickerBar::renameRequested);
    bar.beginRename();
    auto *sheet = bar.findChild<RenameSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Same"));

    sheet->field()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(renamed.count(), 0);

    sheet->field()->setText(QStringLiteral("  Spaced  "));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    bar.setSelectedID(second);   // the selection moves while the sheet is open
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.at(0).at(0).value<ProjectListEntry>().id, first);
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("  Spaced  "));
}

TEST_F(PickerBar, CancelCallsNothingAndReopeningShowsTheStoredName) {
    bar.setSelectedID(first);
    QSignalSpy renamed(&bar, &ProjectPickerBar::renameRequested);
    bar.beginRename();
    auto *sheet = bar.findChild<RenameSheet *>();
    sheet->field()->setText(QStringLiteral("Edited"));
    sheet->reject();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(renamed.count(), 0);
    bar.beginRename();
    sheet = bar.findChild<RenameSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Same"));
    sheet->reject();
}

TEST_F(PickerBar, DeleteAsksFirst) {
    bar.setSelectedID(second);
    QSignalSpy deleted(&bar, &ProjectPickerBar::deleteRequested);
    bar.confirmDelete();
    auto *box = bar.findChild<QMessageBox *>(QStringLiteral("confirmDelete"));
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Cancel)->click();
    EXPECT_EQ(deleted.count(), 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    bar.confirmDelete();
    box = bar.findChild<QMessageBox *>(QStringLiteral("confirmDelete"));
    ASSERT_NE(box, nullptr);
    for (auto *button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    }
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).value<ProjectListEntry>().id, second);
}

TEST(ShellRegistry, BuildsARegisteredScreenWithTheEnvironment) {
    ShellRegistry registry;
    EXPECT_EQ(registry.createScreen(SidebarItem::reviews, {}), nullptr);
    bool opened = false;
    registry.addScreen(SidebarItem::reviews, [](const ScreenEnvironment &environment) {
        auto *label = new QLabel(QStringLiteral("Reviews"));
        if (environment.openSettings) environment.openSettings();
        return label;
    });
    ScreenEnvironment environment;
    environment.openSettings = [&] { opened = true; };
    std::unique_ptr<QWidget> screen(registry.createScreen(SidebarItem::reviews, environment));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(registry.hasScreen(SidebarItem::reviews));
    EXPECT_FALSE(registry.hasScreen(SidebarItem::crashes));
}

#include "connect/UnansweredWrite.h"
#include "ui/views/ResendQuestion.h"

#include <QTimer>
#include <qcoro/qcorotask.h>

// The question before a write is sent again, as the window asks it: a real
// box, answered by a click or by Escape, hands its answer back to the write
// that waits for it, so the screen's button doesn't stay busy.
TEST(ResendQuestion, TheBoxsAnswerReachesTheWriteThatAsked) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    askResendOver(&window);
    auto forget = qScopeGuard([] { UnansweredWrite::setAsk({}); });
    struct Case {
        const char *name;
        std::function<void(QMessageBox *)> answer;
        bool yes;
    };
    const Case cases[] = {
        {"No clicked", [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }, false},
        {"Yes clicked", [](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); }, true},
        {"Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> answered;
        QMessageBox *asked = nullptr;
        // The box is answered from the event loop, as a user would, once it shows.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible() && box != asked) {
                    asked = box;
                    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
                    c.answer(box);
                }
        });
        poll.start();
        const UnansweredWrite::Ask ask = UnansweredWrite::ask();
        ASSERT_TRUE(ask);
        QCoro::connect(ask(UnansweredWrite::Question{QStringLiteral("Send again?"), QStringLiteral("App Store Connect never confirmed it.")}),
                       &window, [&](bool yes) { answered = yes; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 20'000)) << "the write never heard the answer; box found: " << (asked != nullptr);
        EXPECT_EQ(*answered, c.yes);
        EXPECT_NE(asked, nullptr);
    }
}

#include "connect/WriteRecords.h"
#include "support/MessageBoxes.h"
#include "support/UnansweredWaits.h"
#include "support/QuitBoxes.h"

#include <QDialog>
#include <QDir>
#include <QScopeGuard>
#include <QScrollBar>

namespace {
const QString quitAccount = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/KEY"));
}

// A write whose record can't be kept on disk is asked about over the window
// in the same box as a resend: "Send anyway?", No the default.
TEST(ResendQuestion, AWriteWhoseRecordCantBeKeptIsAskedInTheBox) {
    UnansweredWaits waits;
    QWidget window;
    window.resize(960, 600);
    window.show();
    askResendOver(&window);
    // A file where the data folder should be: no record can be made below it.
    const QString data = QFileInfo(WriteRecords::folder()).path();
    const QString away = data + QStringLiteral(".away");
    ASSERT_TRUE(!QFileInfo::exists(data) || QDir().rename(data, away));
    {
        QFile file(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto restore = qScopeGuard([&] {
        UnansweredWrite::setAsk({});
        UnansweredWrite::setAskUnrecorded({});
        QFile::remove(data);
        if (QFileInfo::exists(away)) QDir().rename(away, data);
    });
    UnansweredWrite::Writes::instance().unanswered(quitAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    const QString failure = UnansweredWrite::Writes::instance().saveFailure(quitAccount);
    ASSERT_FALSE(failure.isEmpty());
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        MessageBoxAnswerer answerer;
        bool noByDefault = false;
        answerer.answer = [&](QMessageBox *box) {
            noByDefault = box->defaultButton() == box->button(QMessageBox::No);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        };
        std::optional<bool> answered;
        QCoro::connect(UnansweredWrite::mayGoUnrecorded(quitAccount), &window, [&](bool goes) { answered = goes; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 20'000));
        EXPECT_EQ(*answered, yes);
        EXPECT_EQ(answerer.answered, 1);
        // Fitted as every question is: a long path may break anywhere.
        EXPECT_EQ(QString(answerer.lastText).remove(QChar(0x200B)), UnansweredWrite::unrecordedQuestion(failure).text);
        EXPECT_TRUE(noByDefault);
    }
}

// A quit while a write settles or is watched: a box names the writes App
// Store Connect hasn't confirmed and asks; "Don't Quit" is the default, and
// Escape or closing the box answers it. With none, nothing is shown.
TEST(ResendQuestion, AQuitWithUnconfirmedWritesAsksAndStayingIsTheDefault) {
    UnansweredWaits waits;
    QWidget window;
    window.resize(960, 600);
    window.show();
    {
        QuitBoxAnswerer answerer;
        EXPECT_TRUE(mayQuitWithUnconfirmed(&window));
        EXPECT_EQ(answerer.answered, 0);
    }
    UnansweredWrite::Writes::instance().unanswered(quitAccount, QStringLiteral("create:1\nRelaunch Ev"), {},
                                                   QStringLiteral("create \u201cRelaunch Ev\u201d"));
    const struct {
        const char *how;
        std::function<void(QDialog *)> answer;
        bool quits;
    } cases[] = {
        {"Quit", [](QDialog *box) { quitBoxButton(box, "quit")->click(); }, true},
        {"Don't Quit", [](QDialog *box) { quitBoxButton(box, "dontQuit")->click(); }, false},
        {"Return (the default)", [](QDialog *box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QDialog *box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"the window's close", [](QDialog *box) { box->close(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        QString title, dontQuit, quit;
        QuitBoxAnswerer answerer;
        answerer.answer = [&](QDialog *box) {
            title = box->windowTitle();
            quit = quitBoxButton(box, "quit")->text();
            dontQuit = quitBoxButton(box, "dontQuit")->text();
            EXPECT_TRUE(static_cast<QPushButton *>(quitBoxButton(box, "dontQuit"))->isDefault());
            c.answer(box);
        };
        EXPECT_EQ(mayQuitWithUnconfirmed(&window), c.quits);
        EXPECT_EQ(answerer.answered, 1);
        EXPECT_EQ(title, QStringLiteral("Unconfirmed changes"));
        EXPECT_EQ(quit, QStringLiteral("Quit"));
        EXPECT_EQ(dontQuit, QStringLiteral("Don't Quit"));
        EXPECT_EQ(answerer.lastText, UnansweredWrite::quitText(UnansweredWrite::Writes::instance().pendingWrites()));
        EXPECT_TRUE(answerer.lastText.contains(QStringLiteral("create \u201cRelaunch Ev\u201d")));
    }
    // Asked again at the next quit: nothing is left asked for good.
    QuitBoxAnswerer answerer;
    EXPECT_TRUE(mayQuitWithUnconfirmed(&window));
    EXPECT_EQ(answerer.answered, 1);
}

// Over a window of 960 × 600: sixty writes scroll inside the box, a name of
// 2,000 characters without a space is cut in the middle with "…" (its whole
// text in the tooltip), an address of 320 characters wraps, and the box, no
// larger than the window, keeps the paragraph after the list and its buttons
// in view.
TEST(ResendQuestion, TheQuitBoxWrapsOrCutsLongNamesAndScrollsALongList) {
    UnansweredWaits waits;
    QWidget window;
    window.resize(960, 600);
    window.show();
    auto &writes = UnansweredWrite::Writes::instance();
    const QString name(2000, QLatin1Char('x'));
    const QString address = QString(308, QLatin1Char('a')) + QStringLiteral("@example.com");
    const struct {
        const char *what;
        QStringList attempts;
        bool cut, scrolls;
    } cases[] = {
        {"a 2,000-character name without a space", {QStringLiteral("create \u201c") + name + QStringLiteral("\u201d")}, true, false},
        {"a 320-character address", {QStringLiteral("invite ") + address}, false, false},
        {"sixty writes", [] {
             QStringList many;
             for (int i = 0; i < 60; ++i) many << QStringLiteral("create \u201cSpring Festival %1\u201d").arg(i);
             return many;
         }(), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writes.forgetAll();
        for (qsizetype i = 0; i < c.attempts.size(); ++i)
            writes.unanswered(quitAccount, QStringLiteral("create:%1").arg(i), {}, c.attempts.at(i));
        const QString text = UnansweredWrite::quitText(writes.pendingWrites());
        bool fits = false, wraps = false, scrolls = false, buttonsShown = false, noteShown = false;
        QString shown, tip;
        QuitBoxAnswerer answerer;
        answerer.answer = [&](QDialog *box) {
            QLabel *label = quitBoxLabel(box);
            auto *pane = qobject_cast<QScrollArea *>(label->parentWidget()->parentWidget());
            fits = box->width() <= window.width() && box->height() <= window.height();
            // No run wider than the label, and the label within the box.
            wraps = label->minimumSizeHint().width() <= label->width() && pane->width() <= box->width();
            scrolls = pane->verticalScrollBar()->isVisible() && pane->verticalScrollBar()->maximum() > 0;
            QAbstractButton *dontQuit = quitBoxButton(box, "dontQuit");
            buttonsShown = box->rect().contains(QRect(dontQuit->mapTo(box, QPoint(0, 0)), dontQuit->size()));
            shown = quitBoxText(box);
            tip = label->toolTip();
            auto *note = box->findChild<QLabel *>(QStringLiteral("quitNote"));
            noteShown = note && note->isVisible() && box->rect().contains(QRect(note->mapTo(box, QPoint(0, 0)), note->size()));
            quitBoxButton(box, "dontQuit")->click();
        };
        EXPECT_FALSE(mayQuitWithUnconfirmed(&window));
        ASSERT_EQ(answerer.answered, 1);
        EXPECT_TRUE(fits);
        EXPECT_TRUE(wraps);
        EXPECT_TRUE(buttonsShown);
        EXPECT_TRUE(noteShown) << "what Tolvaren does about them stays in view below the list";
        EXPECT_EQ(scrolls, c.scrolls);
        if (c.cut) {
            EXPECT_LT(shown.size(), 600);
            EXPECT_TRUE(shown.contains(QStringLiteral("xxx\u2026xxx")));
            EXPECT_EQ(tip, quitTextParts(text).first());
        } else {
            EXPECT_EQ(shown, text);
            EXPECT_EQ(tip, QString());
        }
    }
}

#include "ui/views/QuestionBox.h"

// A question box that names something long: an address of 320 characters
// without a space, or a name of 2,000 characters, over a window of 960 × 600.
// The name wraps (anywhere in a run) or is cut in the middle, with the whole
// text in the box's tooltip, and the box, no larger than the window, shows its
// last sentence whole.
TEST(QuestionBox, ALongNameWrapsOrIsCutAndTheLastSentenceStaysInView) {
    QWidget window;
    window.resize(960, 600);
    window.show();
    askResendOver(&window);
    auto forget = qScopeGuard([] { UnansweredWrite::setAsk({}); });
    const QString address = QString(308, QLatin1Char('a')) + QStringLiteral("@example.com");
    QString name;
    for (int i = 0; name.size() < 2000; ++i) name += QStringLiteral("Spring Festival %1 ").arg(i);
    name = name.left(2000);
    const struct {
        const char *what;
        QString attempt;
        bool cut;
    } cases[] = {
        {"a 320-character address", QStringLiteral("invite ") + address, false},
        {"a 2,000-character name", QStringLiteral("create \u201c") + name + QStringLiteral("\u201d"), true},
        {"a short name", QStringLiteral("create \u201cLate Event 60\u201d"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const UnansweredWrite::Question question = UnansweredWrite::resendQuestion(c.attempt);
        std::optional<bool> answered;
        QPointer<QMessageBox> asked;
        QString shown, tip;
        bool fits = false, whole = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (!box || !box->isVisible() || box == asked) continue;
                asked = box;
                auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                ASSERT_NE(label, nullptr);
                shown = label->text();
                tip = box->toolTip();
                fits = box->width() <= window.width() && box->height() <= window.height();
                // No run wider than the label, and every line of the text within it.
                whole = label->minimumSizeHint().width() <= label->width() && label->heightForWidth(label->width()) <= label->height() &&
                        box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size()));
                box->button(QMessageBox::No)->click();
            }
        });
        poll.start();
        QCoro::connect(UnansweredWrite::ask()(question), &window, [&](bool yes) { answered = yes; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 20'000));
        EXPECT_FALSE(*answered);
        EXPECT_TRUE(fits);
        EXPECT_TRUE(whole);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("If it still arrives, you'll have two. Send it again?"))) << shown.toStdString();
        QString unbroken = shown;
        unbroken.remove(QChar(0x200B));
        if (c.cut) {
            EXPECT_LT(unbroken.size(), 400);
            EXPECT_TRUE(unbroken.contains(QChar(0x2026)));
            EXPECT_TRUE(unbroken.contains(name.left(40))) << "the name's start stays";
            EXPECT_TRUE(unbroken.contains(name.right(40).trimmed())) << "and its end";
            EXPECT_EQ(tip, question.text);
        } else {
            EXPECT_EQ(unbroken, question.text);
            EXPECT_EQ(tip, QString());
        }
    }
}

// The texts as the boxes show them: names cut in the middle by whole
// characters, runs broken anywhere, everything else as it was.
TEST(QuestionBox, FittedTextsKeepWordsAndWholeCharacters) {
    const QString zwsp(QChar(0x200B));
    EXPECT_EQ(QuestionBox::fitted(QStringLiteral("Delete \u201cSpring\u201d? This can't be undone.")),
              QStringLiteral("Delete \u201cSpring\u201d? This can't be undone."));
    const QString run = QString(QuestionBox::breakAnywhereFrom + 1, QLatin1Char('x'));
    EXPECT_EQ(QuestionBox::fitted(QStringLiteral("Remove ") + run + QStringLiteral(" now")),
              QStringLiteral("Remove ") + run.split(QString(), Qt::SkipEmptyParts).join(zwsp) + QStringLiteral(" now"));
    // A name of emoji with skin tones (two code units and a modifier each) is cut between them, never inside one.
    QString emoji;
    for (int i = 0; i < 200; ++i) emoji += QStringLiteral("\U0001F44D\U0001F3FD ");
    const QString cut = QuestionBox::fitted(QStringLiteral("\u201c") + emoji + QStringLiteral("\u201d ends."));
    QString unbroken = cut;
    unbroken.remove(zwsp);
    EXPECT_TRUE(unbroken.endsWith(QStringLiteral("\u201d ends.")));
    const QString inside = unbroken.mid(1, unbroken.indexOf(QChar(0x201D)) - 1);
    const qsizetype ellipsis = inside.indexOf(QChar(0x2026));
    ASSERT_GT(ellipsis, 0);
    const QString head = inside.left(ellipsis), tail = inside.mid(ellipsis + 1);
    EXPECT_TRUE(emoji.startsWith(head));
    EXPECT_TRUE(emoji.endsWith(tail));
    // Each side ends (and begins) with a whole thumb and its skin tone, or a space.
    EXPECT_TRUE(head.endsWith(QStringLiteral("\U0001F3FD")) || head.endsWith(u' ')) << head.right(4).toStdString();
    EXPECT_TRUE(tail.startsWith(QStringLiteral("\U0001F44D")) || tail.startsWith(u' ')) << tail.left(4).toStdString();
}

// A quit box over one write of a few words is as tall as its text: the note
// follows the named write one spacing below it, no empty room between, and
// Tab goes between the two buttons.
TEST(ResendQuestion, TheQuitBoxOverOneShortWriteHasNoRoomUnderItsText) {
    UnansweredWaits waits;
    QWidget window;
    window.resize(1200, 780);
    window.show();
    UnansweredWrite::Writes::instance().unanswered(quitAccount, QStringLiteral("create:1\nDup Ev"), {},
                                                   QStringLiteral("create the event \u201cDup Ev\u201d in Pebble Journal"));
    QuitBoxAnswerer answerer;
    answerer.answer = [](QDialog *box) {
        QApplication::processEvents();
        auto *pane = box->findChild<QScrollArea *>();
        QLabel *text = quitBoxLabel(box);
        auto *note = box->findChild<QLabel *>(QStringLiteral("quitNote"));
        ASSERT_TRUE(pane && text && note);
        EXPECT_EQ(pane->height(), text->heightForWidth(text->width()));
        EXPECT_LE(note->geometry().top() - pane->geometry().bottom(), 2 * box->layout()->spacing());
        // Tab goes from button to button: there is nothing to scroll.
        QAbstractButton *stay = quitBoxButton(box, "dontQuit");
        EXPECT_TRUE(stay->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), quitBoxButton(box, "quit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stay);
        stay->click();
    };
    mayQuitWithUnconfirmed(&window);
    EXPECT_EQ(answerer.answered, 1);
    UnansweredWrite::Writes::instance().forgetAll();
}
