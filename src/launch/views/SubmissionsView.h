#pragma once

#include "launch/SubmissionsModel.h"

#include "ui/BackgroundGradient.h"

#include <functional>

class CredentialsStore;
class CredentialsWatch;
class GlassCard;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SymbolLabel;
struct ScreenEnvironment;

// The submissions tracker: the review state of the ten newest App Store
// versions of every app of the team, one card per app, with the guide to
// every state it knows. Loads when first shown with complete credentials,
// again for other credentials, and on "Refresh".
class SubmissionsView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit SubmissionsView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    SubmissionsView(CredentialsStore &credentials, std::function<void()> openSettings,
                    QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), QWidget *parent = nullptr);

    SubmissionsModel &model() const { return *m_model; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    QString statusText() const;       // empty while hidden
    bool showsConnectCard() const;
    bool showsLoadingCard() const;
    // Per app card: its name, the header's badge text ("Checking…" until its
    // answer arrives, "No versions" for an empty list read, "Couldn't load
    // versions", "Not checked", "Read later", else the newest version's
    // state), what it says under it (`detail`: when versions of an earlier
    // read were read and when they are read again, why it wasn't read) and
    // one line per version ("v1.2 · iOS", its badge text).
    struct AppCardTexts {
        QString name, headerBadge, detail;
        QList<QPair<QString, QString>> versions;
    };
    QList<AppCardTexts> appCards() const { return m_cardTexts; }
    int legendCount() const { return m_legendCount; }

    // The symbol of a platform name: iphone, laptopcomputer, appletv, vision.pro, applewatch or app.dashed.
    static QString platformIcon(const QString &platform);

private:
    void build();
    // Refresh and Retry read everything again, the app list too; a visit takes a list read a moment ago.
    void refresh();
    void load(bool readAnew);
    void sync();
    // One card per app, made anew when the app list changes.
    void rebuildCards();
    // The app's card again, once its versions arrived.
    void replaceCard(const QString &appID);
    QWidget *appCard(const ASCApp &app, QWidget *parent, AppCardTexts &texts);
    QString cardDetail(const QString &appID) const;

    CredentialsStore &m_credentials;
    std::function<void()> m_openSettings;
    SubmissionsModel *m_model;
    CredentialsWatch *m_watch;
    QPushButton *m_refresh;
    GlassCard *m_statusCard;
    SymbolLabel *m_status;
    QPushButton *m_retry = nullptr;
    GlassCard *m_connectCard;
    GlassCard *m_loadingCard;
    QLabel *m_loadingText = nullptr;
    QVBoxLayout *m_cards;
    QList<QWidget *> m_cardWidgets;
    QList<AppCardTexts> m_cardTexts;
    QList<ASCApp> m_cardApps;   // the apps the cards stand for, in their order
    bool m_cardsSayReadTimes = false;   // a card shows an earlier read: every card says when its versions were read
    quint64 m_cardsListing = 0;   // SubmissionsModel::listing() the cards were made for
    int m_legendCount = 0;
};
