/*
 * Edits one blog post through a private copy, m_post, and a shared buffer, SiteEdits. Each field's
 * callback goes through edit(), which changes the copy and passes the same value to the buffer.
 * The hero image takes another path: it is written straight to the store, so the buffer is flushed
 * first and the copy gets the new image data only after a successful save. Closing by any dialog
 * route ends in done(), which flushes what is left.
 */
#include "site/views/BlogPostEditor.h"

#include "site/SiteEdits.h"
#include "site/SiteEntries.h"
#include "site/views/SiteEditorSheet.h"
#include "site/views/SiteWidgets.h"
#include "store/ObjectStore.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ToggleSwitch.h"
#include "platform/UiLocale.h"

#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One chooser serves the whole program. It is returned by reference so that setImageChooser can
// replace it in place.
std::function<QString(QWidget *)> &imageChooser() {
    static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
        QStringList patterns;
        // The filter follows the formats the running Qt can read, as in "*.png *.jpg", so it
        // changes with the installed image plugins.
        for (const auto &format : QImageReader::supportedImageFormats()) patterns << QStringLiteral("*.") + QString::fromLatin1(format);
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a hero image"), QString(),
                                            QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    };
    return chooser;
}
}

// The replacement stays for every sheet opened afterwards. It must hold a callable, since
// chooseHeroImage calls it without a check.
void BlogPostEditor::setImageChooser(std::function<QString(QWidget *)> chooser) { imageChooser() = std::move(chooser); }

BlogPostEditor *BlogPostEditor::present(ObjectStore &store, SiteEdits &edits, const PersistentId &id, QWidget *parent) {
    auto post = store.fetch<BlogPost>(id);
    if (!post) return nullptr;
    // The overlay has to come before the copy is handed over, because the constructor fills the
    // fields from it just once.
    edits.overlay(*post);
    auto *sheet = new BlogPostEditor(store, edits, *post, parent);
    // The sheet deletes itself on closing, and open() returns at once, so the caller may use the
    // returned pointer only while the sheet is open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// Store and edits are kept as references and must outlive the sheet; the post is the sheet's own
// copy.
BlogPostEditor::BlogPostEditor(ObjectStore &store, SiteEdits &edits, BlogPost post, QWidget *parent)
    : QDialog(parent), m_store(store), m_edits(edits), m_post(std::move(post)) {
    setWindowTitle(QStringLiteral("Edit blog post"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 600);
    resize(720, 720);
    auto *column = SiteEditorSheet::frame(this);

    auto *header = new QHBoxLayout;
    header->addWidget(SiteEditorSheet::title(QStringLiteral("Edit blog post"), this));
    header->addStretch(1);
    header->addWidget(new QLabel(QStringLiteral("Draft"), this));
    m_draft = new ToggleSwitch(this);
    m_draft->setAccessibleName(QStringLiteral("Draft"));
    m_draft->setChecked(m_post.isDraft);
    // clicked comes from the user's action and not from setChecked, so filling the switch writes
    // no edit.
    connect(m_draft, &QAbstractButton::clicked, this, [this](bool on) { edit(&BlogPost::isDraft, on); });
    header->addWidget(m_draft);
    column->addLayout(header);

    auto *form = SiteEditorSheet::section(QString(), this, column);
    // The callback uses m_slug, which is created further down, so it must not run before then.
    m_title = new SiteWidgets::BoundLine(QStringLiteral("Title"), QString(), [this](const QString &text) {
        edit(&BlogPost::title, text);
        // The rule gets the slug as it stands now and the new title, and decides whether the slug
        // follows. The new slug is recorded through edit() first and then shown, so the post
        // doesn't depend on the field reporting it back.
        const auto slug = SiteEntries::slugAfterTitleChange(m_post.slug, text);
        if (slug != m_post.slug) {
            edit(&BlogPost::slug, slug);
            m_slug->setValue(slug);
        }
    }, this, 90);
    m_title->setValue(m_post.title);
    form->addWidget(m_title);
    m_slug = new SiteWidgets::BoundLine(QStringLiteral("Slug"), QStringLiteral("welcome-to-our-app"),
                                        [this](const QString &text) { edit(&BlogPost::slug, text); }, this, 90);
    m_slug->field()->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_slug->setValue(m_post.slug);
    form->addWidget(m_slug);
    auto *dateRow = new QHBoxLayout;
    auto *dateLabel = SiteWidgets::caption(QStringLiteral("Published"), this);
    dateLabel->setFixedWidth(90);
    dateRow->addWidget(dateLabel);
    // The date is shown in local time and turned back to UTC on each change. The signal is
    // connected only after this first value is set, so opening the sheet doesn't count as an edit.
    m_published = new QDateTimeEdit(m_post.publishedAt.toLocalTime(), this);
    m_published->setCalendarPopup(true);
    m_published->setLocale(UiLocale::dates());
    m_published->setDisplayFormat(QStringLiteral("MMM d, yyyy  h:mm AP"));
    m_published->setAccessibleName(QStringLiteral("Published"));
    connect(m_published, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &value) { edit(&BlogPost::publishedAt, value.toUTC()); });
    dateRow->addWidget(m_published);
    dateRow->addStretch(1);
    form->addLayout(dateRow);

    auto *excerptSection = SiteEditorSheet::section(QStringLiteral("Excerpt (optional)"), this, column);
    auto *excerpt = new SiteWidgets::BoundText([this](const QString &text) { edit(&BlogPost::excerpt, text); }, 0, false, this);
    excerpt->editor()->setPlaceholderText(QStringLiteral("Short summary shown on the index"));
    excerpt->editor()->setAccessibleName(QStringLiteral("Short summary shown on the index"));
    const int lineHeight = excerpt->editor()->fontMetrics().lineSpacing();
    // Room for three lines and 14 pixels more: a line spacing of 17 gives a height of 65.
    excerpt->editor()->setFixedHeight(lineHeight * 3 + 14);
    excerpt->setValue(m_post.excerpt);
    excerptSection->addWidget(excerpt);

    auto *bodySection = SiteEditorSheet::section(QStringLiteral("Body"), this, column, 1);
    auto *body = new SiteWidgets::BoundText([this](const QString &text) { edit(&BlogPost::body, text); }, 240, true, this);
    body->editor()->setAccessibleName(QStringLiteral("Body"));
    body->setValue(m_post.body);
    bodySection->addWidget(body, 1);

    auto *heroSection = SiteEditorSheet::section(QStringLiteral("Hero image (optional)"), this, column);
    auto *heroRow = new QHBoxLayout;
    m_hero = new QLabel(this);
    heroRow->addWidget(m_hero);
    heroRow->addStretch(1);
    auto *choose = new QPushButton(QStringLiteral("Choose\u2026"), this);
    // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise open the
    // file chooser; the same holds for Remove.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &BlogPostEditor::chooseHeroImage);
    heroRow->addWidget(choose);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setAutoDefault(false);
    connect(m_remove, &QPushButton::clicked, this, &BlogPostEditor::removeHeroImage);
    heroRow->addWidget(m_remove);
    heroSection->addLayout(heroRow);
    // Must follow the creation of both m_hero and m_remove, as it sets the one and shows or hides
    // the other.
    showHero();

    SiteEditorSheet::footer(this, [this] { finish(); });
}

// The copy is set before the value is moved into the buffer. It has to stay current, since the
// title callback reads the slug back from it.
template <class M>
void BlogPostEditor::edit(M BlogPost::*member, M value) {
    m_post.*member = value;
    m_edits.set(m_post.id, member, std::move(value), false);
}

void BlogPostEditor::showHero() {
    const auto image = m_post.heroImage();
    if (image) {
        // Fits the image into 400 by 120 with its proportions kept: 1600 by 900 becomes about 213
        // by 120. A smaller image is enlarged.
        const QPixmap pixmap = QPixmap::fromImage(image->scaled(400, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_hero->setPixmap(SiteEditorSheet::rounded(pixmap, 8));
        // Undoes the caption font that the branch without an image sets on the same label.
        m_hero->setFont(QFont());
    } else {
        m_hero->setPixmap({});
        m_hero->setText(QStringLiteral("No image"));
        m_hero->setFont(TextStyle::caption());
        TextStyle::makeSecondary(m_hero);
    }
    m_remove->setVisible(image.has_value());
}

void BlogPostEditor::chooseHeroImage() {
    const auto path = imageChooser()(this);
    if (path.isEmpty()) return;
    const auto image = SiteEditorSheet::readImage(path);
    if (!image) return;   // not a readable image: nothing changes
    // Typed changes must reach the store before the post is fetched; otherwise the whole post
    // would be saved back with older texts.
    m_edits.flush();
    auto stored = m_store.fetch<BlogPost>(m_post.id);
    // The post may have been deleted while the chooser was open, or the image may be refused; the
    // preview then stays as it was.
    if (!stored || !stored->setHeroImage(*image)) return;
    // A true result from save means failure, so the sheet's copy isn't touched and goes on
    // matching the preview.
    if (m_store.save(*stored)) return;
    // Only the image data is taken over, as edit() already keeps the other fields of the copy
    // current.
    m_post.heroImageData = stored->heroImageData;
    showHero();
}

void BlogPostEditor::removeHeroImage() {
    // Flushed before the fetch for the same reason as in chooseHeroImage: the post is saved as a
    // whole.
    m_edits.flush();
    auto stored = m_store.fetch<BlogPost>(m_post.id);
    if (!stored) return;
    stored->setHeroImage(std::nullopt);
    if (m_store.save(*stored)) return;
    m_post.heroImageData = stored->heroImageData;
    showHero();
}

void BlogPostEditor::finish() {
    // The stamp goes first because accept() leads to done(), whose flush ends the editing.
    // Cancelling or closing the window skips the stamp but not the flush.
    m_edits.stamp<BlogPost>(m_post.id);
    accept();
}

void BlogPostEditor::done(int result) {
    m_edits.flush();   // whatever closes the sheet, the edits are kept
    // The base class hides the sheet and emits finished, so a listener that reloads the post then
    // comes after the flush.
    QDialog::done(result);
}
