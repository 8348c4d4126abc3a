#pragma once

#include "site/SiteStudioModel.h"
#include "ui/views/BackgroundGradient.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

class AppPickerPopup;
class CredentialsWatch;
class GlassCard;
class ObjectStore;
class ProjectPickerBar;
class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SiteEntryList;
class ThemeTile;
struct ScreenEnvironment;

// The Site Studio: the site list and the editor column of cards for the
// shown site (portfolio, sources, theme, call to action, contact and links,
// blog, documentation, testimonials, privacy, build and preview). Every card
// reads the shown site on each change and writes through SiteStudioModel.
// The App Store Connect apps load once the screen shows with complete
// credentials, and again for another account (the old one's go at once).
class SiteStudioView final : public BackgroundGradient {
    Q_OBJECT
public:
    explicit SiteStudioView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    SiteStudioView(ObjectStore &store, SiteStudioModel::Options options, QWidget *parent = nullptr);
    ~SiteStudioView() override;

    SiteStudioModel &model() const { return *m_model; }
    ProjectPickerBar *picker() const { return m_picker; }
    // The cards by title ("Sources", "Blog", …), for tests.
    GlassCard *card(const QString &title) const { return m_cards.value(title); }
    SiteEntryList *blogList() const { return m_blogList; }
    SiteEntryList *docsList() const { return m_docsList; }
    // The second line of a screenshot or promo chip whose image file is missing
    // (its tooltip names the file and where it was expected).
    static QString missingChipDetail() { return QStringLiteral("Image file missing"); }

    // Whether the user wants the site's posts and pages deleted with it: yes,
    // no, or nothing (cancelled). Tests answer it.
    using DeleteQuestion = std::function<std::optional<bool>(const SiteProject &site, qsizetype entries)>;
    void setDeleteQuestion(DeleteQuestion question) { m_askDelete = std::move(question); }
    void requestDelete(PersistentId site);

    // The list of the account's apps the contact card offers, while it is open.
    AppPickerPopup *appPicker() const;

    // The build buttons' actions.
    void preview();
    void exportSite();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void sync();
    void syncState();
    void addCard(GlassCard *card, const QString &title);

    // One builder per card (SiteStudioCards.cpp, SiteStudioSections.cpp).
    GlassCard *buildPortfolioCard();
    GlassCard *buildSourcesCard();
    GlassCard *buildThemeCard();
    GlassCard *buildCallToActionCard();
    GlassCard *buildContactCard();
    GlassCard *buildEntriesCard(bool blog);
    GlassCard *buildTestimonialsCard();
    GlassCard *buildPrivacyCard();
    GlassCard *buildBuildCard();
    QWidget *buildEmptyState();
    QWidget *buildHomeLinkSection(QWidget *parent);
    QWidget *buildAnalyticsSection(QWidget *parent);
    void showAppPicker(QWidget *anchor);
    void fillChips(QBoxLayout *area, bool screenshots, const SiteProject &site);
    bool hasImage(const PersistentId &id, const QDateTime &updatedAt, const ExternalData &data);

    template <class M>
    std::function<void(M)> setter(M SiteProject::*member) {
        return [this, member](M value) { m_model->setField(member, std::move(value)); };
    }

    std::unique_ptr<SiteStudioModel> m_model;
    CredentialsWatch *m_watch = nullptr;
    DeleteQuestion m_askDelete;
    ProjectPickerBar *m_picker = nullptr;
    QWidget *m_cardsColumn = nullptr;
    QWidget *m_empty = nullptr;
    QHash<QString, GlassCard *> m_cards;
    QList<std::function<void(const SiteProject &)>> m_refresh;   // each card's fields from the shown site
    QList<std::function<void()>> m_refreshState;                 // status, flags and apps
    SiteEntryList *m_blogList = nullptr;
    SiteEntryList *m_docsList = nullptr;
    QHash<QString, std::pair<QDateTime, bool>> m_imageChecks;
    bool m_shownOnce = false;
    QPointer<AppPickerPopup> m_appPicker;
};
