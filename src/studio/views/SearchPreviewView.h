#pragma once

#include "platform/Clock.h"
#include "studio/SearchPreviewModel.h"
#include "ui/BackgroundGradient.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SidebarSelectionStore;
class StatusLine;
struct ScreenEnvironment;

// The mock App Store search result, drawn from the model's content in fixed
// light colours; at most 440 wide, centred.
class SearchTileWidget : public QWidget {
    Q_OBJECT
public:
    explicit SearchTileWidget(QWidget *parent = nullptr);
    void setContent(SearchTileContent content);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SearchTileContent m_content;
};

// The Search Preview tool: the inputs card, the result tile with the field
// meters, and the share row that saves or copies the share card.
class SearchPreviewView : public BackgroundGradient {
    Q_OBJECT
public:
    explicit SearchPreviewView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    // clock: the app's (its import sheet stamps the draft it makes).
    SearchPreviewView(ObjectStore &store, SidebarSelectionStore &navigation, const Clock &clock = Clock::system(),
                      QWidget *parent = nullptr);

    SearchPreviewModel &model() const { return *m_model; }
    // The share card as "Save image…" and "Share…" render it.
    QImage shareCardImage() const;
    // "Save image…": asks where, writes the card and says how it went on the
    // share card's status line.
    void saveCardImage();
    using FileChooser = std::function<QString(const QString &suggested)>;
    void setSaveChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }
    StatusLine *shareStatus() const { return m_shareStatus; }
    void shareCardToClipboard();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void sync();
    void rebuildMeters();

    ObjectStore &m_store;
    const Clock &m_clock;
    SidebarSelectionStore &m_navigation;
    std::unique_ptr<SearchPreviewModel> m_model;
    QWidget *m_emptyRow = nullptr;
    QWidget *m_inputRows = nullptr;
    QComboBox *m_draft = nullptr;
    QComboBox *m_icon = nullptr;
    QLineEdit *m_term = nullptr;
    QWidget *m_previewCard = nullptr;
    QWidget *m_shareCard = nullptr;
    SearchTileWidget *m_tile = nullptr;
    QVBoxLayout *m_meters = nullptr;
    StatusLine *m_shareStatus = nullptr;
    FileChooser m_chooseSave;
};
