#pragma once

#include "ai/AIService.h"
#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "connect/ASCService.h"
#include "store/MetadataDraft.h"
#include "platform/UiLocale.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class ObjectStore;

// The editorial nomination screen's state: the developer's App Store Connect
// apps and drafts to choose from, the eight fields of the nomination form,
// the four-step drafting run of the on-device model, and the copy
// confirmation. Nothing is written to the store or sent anywhere but the
// request that lists the apps.
class EditorialNominationModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorialNominationModel)
public:
    static constexpr int confirmationMs = 3000;
    static constexpr int descriptionContextLimit = 1200;

    // One step of a drafting run: the prompt's suffix, the field it fills and
    // that field's length limit.
    enum class Field { hookLine, whatsNewSummary, differentiators, marketingPlans };
    struct Step {
        QString suffix;
        Field field;
        int limit;
    };
    static const std::array<Step, 4> &steps();
    static QString instructions();
    static QString fieldTitle(Field field);

    // `ai` null: the model makes its own service from the settings.
    EditorialNominationModel(ObjectStore &store, QUrl ascBaseUrl = ASCService::defaultBaseUrl(), AIService *ai = nullptr,
                             QObject *parent = nullptr);

    const QList<MetadataDraft> &drafts() const { return m_drafts; }   // newest update first
    const QList<ASCApp> &ascApps() const { return m_apps; }
    std::optional<ASCApp> selectedApp;
    void selectApp(const QString &appId);   // none when no listed app has the id
    std::optional<MetadataDraft> draftSource() const;
    void selectDraft(std::optional<PersistentId> id);

    QDateTime releaseDate = QDateTime::currentDateTime();   // the form's first date: today, for real
    QString hookLine, whatsNewSummary, differentiators, marketingPlans;
    QString supportedDevices = QStringLiteral("iPhone, iPad");
    QString languages = QStringLiteral("English");
    QString pressLinks;
    QString &field(Field which);
    const QString &field(Field which) const { return const_cast<EditorialNominationModel *>(this)->field(which); }

    bool isGenerating() const { return m_generating; }
    std::optional<QString> generateError() const { return m_generateError; }
    QString statusMessage() const { return m_statusMessage; }

    // Lists the apps when the credentials are complete (a failure keeps the
    // list as it was and sets appsError()), then picks the newest draft when
    // none is chosen. The list is one read a moment ago
    // (ASCService::listAppsReusing) unless `readAnew`.
    QCoro::Task<> loadApps(ASCCredentials credentials, bool readAnew = false);
    bool isLoadingApps() const { return m_loadingApps > 0; }
    // "Couldn't load apps: …" while the newest app load has failed; cleared when another starts.
    std::optional<QString> appsError() const { return m_appsError; }
    // The credentials were cleared or replaced: the old account's apps, choice
    // and error go, and a load still under way for it publishes nothing.
    void clearApps();

    // The titles of the fields a run would replace that hold text the
    // developer typed (text the model didn't write).
    QStringList typedFieldsAGenerateReplaces() const;
    QCoro::Task<> generate();

    // The nomination as one plain text, the release date in the locale's medium style.
    QString nominationText(const QLocale &locale = UiLocale::dates()) const;
    // Composes the text, confirms for 3 s (each copy its own timer) and returns the text.
    QString copyNomination();

    static QString draftContext(const MetadataDraft &draft);
    static QString cleanAnswer(const QString &answer, int limit);
    static QString mediumDate(const QDate &date, const QLocale &locale);
    // The App Store Connect page of a new featuring nomination.
    static QUrl nominationFormUrl();

Q_SIGNALS:
    void appsChanged();
    void draftsChanged();
    void fieldsChanged();
    void runChanged();
    void statusChanged();

private:
    void reloadDrafts();

    ObjectStore &m_store;
    ASCService m_service;
    AIService *m_ai;
    QList<MetadataDraft> m_drafts;
    QList<ASCApp> m_apps;
    int m_loadingApps = 0;
    int m_appsGeneration = 0;
    std::optional<QString> m_appsError;
    std::optional<PersistentId> m_draftID;
    bool m_generating = false;
    std::optional<QString> m_generateError;
    QString m_statusMessage;
    std::array<std::optional<QString>, 4> m_written;   // what the model last put in each field
};
