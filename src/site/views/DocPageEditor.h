#pragma once

#include "store/DocPage.h"

#include <QDialog>

class ObjectStore;
class NumberField;
class QLabel;
class SiteEdits;
namespace SiteWidgets {
class BoundLine;
}

// The sheet that edits one documentation page in place, as the blog post
// sheet does: section, title (an empty slug follows it), slug, order and body.
class DocPageEditor : public QDialog {
    Q_OBJECT
public:
    static DocPageEditor *present(ObjectStore &store, SiteEdits &edits, const PersistentId &page, QWidget *parent);
    DocPageEditor(SiteEdits &edits, DocPage page, QWidget *parent);

    void finish();   // Done
    const DocPage &page() const { return m_page; }
    SiteWidgets::BoundLine *titleField() const { return m_title; }
    SiteWidgets::BoundLine *slugField() const { return m_slug; }
    NumberField *orderField() const { return m_order; }

protected:
    void done(int result) override;

private:
    template <class M>
    void edit(M DocPage::*member, M value);

    SiteEdits &m_edits;
    DocPage m_page;
    SiteWidgets::BoundLine *m_title;
    SiteWidgets::BoundLine *m_slug;
    NumberField *m_order;
    QLabel *m_orderLabel;
};
