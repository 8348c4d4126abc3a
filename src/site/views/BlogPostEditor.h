#pragma once

#include "store/BlogPost.h"

#include <QDialog>

#include <functional>

class ObjectStore;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SiteEdits;
class ToggleSwitch;
namespace SiteWidgets {
class BoundLine;
class BoundText;
}

// The sheet that edits one blog post in place: every change lands in the post
// at once (through the studio's typing buffer); Done stamps updatedAt. The
// edits are saved when the sheet closes, however it closes.
class BlogPostEditor : public QDialog {
    Q_OBJECT
public:
    // Opens the sheet, window-modal, over `parent`; nothing when the post is gone.
    static BlogPostEditor *present(ObjectStore &store, SiteEdits &edits, const PersistentId &post, QWidget *parent);
    BlogPostEditor(ObjectStore &store, SiteEdits &edits, BlogPost post, QWidget *parent);

    // Picks the hero image file; tests answer it. Empty: cancelled.
    static void setImageChooser(std::function<QString(QWidget *parent)> chooser);
    void chooseHeroImage();
    void removeHeroImage();
    void finish();   // Done

    const BlogPost &post() const { return m_post; }
    SiteWidgets::BoundLine *titleField() const { return m_title; }
    SiteWidgets::BoundLine *slugField() const { return m_slug; }
    ToggleSwitch *draftSwitch() const { return m_draft; }

protected:
    void done(int result) override;

private:
    template <class M>
    void edit(M BlogPost::*member, M value);
    void showHero();

    ObjectStore &m_store;
    SiteEdits &m_edits;
    BlogPost m_post;
    SiteWidgets::BoundLine *m_title;
    SiteWidgets::BoundLine *m_slug;
    ToggleSwitch *m_draft;
    QDateTimeEdit *m_published;
    QLabel *m_hero;
    QPushButton *m_remove;
};
