#pragma once

#include "store/PersistentId.h"

#include <QDialog>

class ObjectStore;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ScreenshotStudioModel;
class StatusLine;
class TranslateHeadlinesModel;

// Picks a further locale for the studio's project; Add creates its empty
// entry and makes it active. Only codes the project doesn't use are offered.
class AddScreenshotLocaleSheet : public QDialog {
    Q_OBJECT
public:
    AddScreenshotLocaleSheet(ScreenshotStudioModel &model, QWidget *parent = nullptr);
    QComboBox *picker() const { return m_picker; }
    QPushButton *addButton() const { return m_add; }
    StatusLine *failureLine() const { return m_failure; }

private:
    ScreenshotStudioModel &m_model;
    QComboBox *m_picker;
    QPushButton *m_add;
    StatusLine *m_failure;
};

// Has the on-device model write the headline and subheadline of the ticked
// further locales from the primary ones.
class TranslateScreenshotHeadlinesSheet : public QDialog {
    Q_OBJECT
public:
    TranslateScreenshotHeadlinesSheet(ObjectStore &store, const PersistentId &project, QWidget *parent = nullptr);
    // Tests hand in a model whose service talks to a fake.
    TranslateScreenshotHeadlinesSheet(TranslateHeadlinesModel *model, QWidget *parent = nullptr);
    TranslateHeadlinesModel &model() const { return *m_model; }
    QPushButton *translateButton() const { return m_translate; }

protected:
    void reject() override;

private:
    void build();
    void sync();

    TranslateHeadlinesModel *m_model;
    QLabel *m_intro = nullptr;
    QLabel *m_unavailable = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_listButtons = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_translate = nullptr;
};
