#pragma once

#include "connect/ASCService.h"
#include "events/EventWrites.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class EventSheetModel;

// The images tab's state: the localization whose images are shown, its
// images as last loaded and a loading flag; uploading a card or detail image
// (reserve, send the parts without the bearer token, commit) and deleting
// one. Results and failures go to the sheet's status line. Uses the sheet's
// client and its list of localizations.
class EventImagesModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventImagesModel)
public:
    using Kind = ASCService::EventImageKind;
    using Image = ASCService::ASCEventScreenshot;

    struct Slot {
        Kind kind;
        QString title;      // "Card image"
        QString sizeText;   // "1080×1080 square"
    };
    static const QList<Slot> &imageSlots();

    explicit EventImagesModel(EventSheetModel &sheet, QObject *parent = nullptr);

    // The chosen localization, else the first; none without localizations.
    std::optional<ASCService::ASCEventLocalization> activeLocalization() const;
    QString selectedLocaleID() const { return m_selectedLocaleID; }
    const QList<Image> &images() const { return m_images; }
    // The first image of the slot's asset type.
    std::optional<Image> imageOf(Kind kind) const;
    bool isLoading() const { return m_runningLoads > 0; }

    // The picker: choose a localization and load its images.
    QCoro::Task<> selectLocalization(QString localizationID);
    QCoro::Task<> load();
    // Reads the file and runs reserve → parts → commit, then loads again;
    // the status says what it waits for meanwhile. Unanswered by App Store
    // Connect, the status says the image may have been uploaded, and the
    // images load again to show what is there, again a few times while it
    // isn't (EventWrites::settle); then the status says whether it was: an
    // image of the slot, of the file's name, whole and not listed before, is
    // the one uploaded. An upload of the file not confirmed is read first
    // when it is asked again, and sent only when the image still isn't there.
    // The reservation and the commit are recorded under the upload's name
    // before each leaves (EventWrites::Named), so a tab or sheet closed, a
    // quit or a kill while either is out leaves it to be read first.
    QCoro::Task<> upload(QString path, Kind kind);
    // Deletes the image (the screen asks first), then loads again; likewise
    // unanswered, the image listed or not saying whether it was deleted.
    QCoro::Task<> deleteImage(Image image);

Q_SIGNALS:
    void imagesChanged();
    void loadingChanged();
    void selectionChanged();

private:
    void beginWork();
    void endWork();
    // load(); a failure is said under `lead` (a write that may have been made) when there is one.
    // Whether the images were read and published.
    QCoro::Task<bool> readImages(std::optional<QString> lead);
    // Whether the images shown are the localization's.
    bool shows(const QString &localizationID) const;
    // The upload of `fileName` into the slot of `kind` whose images were `before`, and the delete of an image, as their lines name them.
    EventWrites::Named uploadWrite(const ASCService::ASCEventLocalization &localization, Kind kind, const QString &fileName,
                                   const QSet<QString> &before) const;
    EventWrites::Named deleteWrite(const ASCService::ASCEventLocalization &localization, const Image &image) const;
    // "the card image “card.png”" ("the card image" without a file name).
    static QString imageText(Kind kind, const QString &fileName);
    // After a load: remembered uploads and deletes of the images shown that it shows made are found, and the sheet says so.
    void findImageWrites();
    QCoro::Task<> sendUpload(QString path, Kind kind, QSet<QString> before);
    QCoro::Task<> sendDelete(Image image);
    // After an upload of `fileName` into the slot of `kind`, whose images
    // were `before`: what the images read since say of it.
    EventWrites::Reader uploadReader(QString localizationID, Kind kind, QString fileName, QSet<QString> before, QString lead);
    // Whether the image is gone from the localization's images.
    EventWrites::Reader deletedReader(QString localizationID, QString imageID, QString lead);
    // An upload to the localization shown, or a delete of an image shown, the
    // watch found made after its reads (its tab may have been closed meanwhile): the images are read anew.
    void takeUpFound(const QString &account, const QString &key);
    // The watch's read of an image write: the locale's images, with a service of its own; `made` judges them.
    UnansweredWrite::Read imagesWatchRead(QString localizationID, ASCCredentials credentials, std::function<bool(const QList<Image> &)> made) const;

    EventSheetModel &m_sheet;
    QString m_selectedLocaleID;
    QList<Image> m_images;
    int m_runningLoads = 0;
    int m_generation = 0;
};
