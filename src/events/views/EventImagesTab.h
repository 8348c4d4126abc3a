#pragma once

#include "events/EventImagesModel.h"

#include <QHash>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class EventSheetModel;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The Images tab: a locale picker and, for the chosen localization, a card
// and a detail slot, each showing its image (thumbnail, file name, upload
// state, delete after a confirmation) or "Choose file…" for a PNG or JPEG.
class EventImagesTab final : public QWidget {
    Q_OBJECT
public:
    explicit EventImagesTab(EventSheetModel &sheet, QWidget *parent = nullptr);

    EventImagesModel &model() const { return *m_model; }
    QComboBox *localePicker() const { return m_picker; }
    bool showsNoLocalizationLine() const;
    // The slot's "Choose file…" button, or its image's delete button, while shown.
    QPushButton *chooseButton(EventImagesModel::Kind kind) const;
    QPushButton *deleteButton(EventImagesModel::Kind kind) const;
    QString slotText(EventImagesModel::Kind kind) const;   // file name and state, or ""
    void chooseFile(EventImagesModel::Kind kind);

private:
    void syncPicker();
    void syncSlots();
    QWidget *buildSlot(const EventImagesModel::Slot &slot, QWidget *parent);
    void loadThumbnail(QLabel *target, QUrl url);

    EventSheetModel &m_sheet;
    EventImagesModel *m_model;
    // Fetches thumbnails, with a far smaller answer limit than the client's files.
    ASCService *m_thumbnails;
    QHash<QUrl, QPixmap> m_thumbnailCache;
    QComboBox *m_picker = nullptr;
    QLabel *m_none = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_slots = nullptr;
    QHash<int, QPushButton *> m_choose;
    QHash<int, QPushButton *> m_delete;
    QHash<int, QString> m_texts;
    int m_localizationCount = -1;
};
