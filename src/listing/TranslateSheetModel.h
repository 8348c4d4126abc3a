#pragma once

#include "ai/AIService.h"
#include "platform/Clock.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class ObjectStore;

// The translation sheet: the primary locale's six fields localized by the
// on-device model into the further locales the user ticks, one after the
// other in code order, each in a fresh conversation. Every successful answer
// overwrites that locale's fields and is saved; a failure leaves the locale
// as it was and the run goes on. The closing line counts what succeeded and
// names what failed.
class TranslateSheetModel : public QObject {
    Q_OBJECT
public:
    // endpoint none: the endpoint of the settings, followed as it changes
    TranslateSheetModel(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, const Clock &clock,
                        QObject *parent = nullptr);

    AIService &ai() const { return *m_ai; }

    QString primaryCode() const;
    // The draft's further locales sorted by code (equal codes keep their stored order).
    QList<LocaleMetadata> listedLocales() const;
    // A locale "has content" when its app name is filled in.
    static bool hasContent(const LocaleMetadata &locale) { return !locale.appName.isEmpty(); }

    const QSet<QString> &selection() const { return m_selection; }
    bool isSelected(const QString &code) const { return m_selection.contains(code); }
    void setSelected(const QString &code, bool selected);
    void selectAll();
    void clearSelection();

    bool isRunning() const { return m_isRunning; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    bool statusIsFailure() const { return m_statusIsFailure; }
    std::optional<QString> progressText() const { return m_progressText; }
    // Why the model can't be used, or none while it can.
    std::optional<QString> unavailableReason() const;

    // "Translate 3 locales", "Translating…" while a run is under way.
    QString translateButtonTitle() const;
    bool canTranslate() const;

    // Runs the translation of every ticked locale; returns when the last one is done.
    QCoro::Task<> translateSelected();

    static QString instructions(const QString &sourceCode, const QString &targetCode);
    static QString prompt(const MetadataDraft &source, const QString &targetCode);
    static QString progressLine(const QString &code, int index, int count);
    // "Done. Translated 3 locales." or, with failures, "Done. Translated 1 of 3
    // locales. Failed: de-DE, fr-FR (<last error>)."
    static QString doneLine(int count, const QStringList &failed, const QString &lastError);

Q_SIGNALS:
    void changed();

private:
    void reload();
    std::optional<QString> applyTranslation(const PersistentId &target, const TranslatedMetadata &result);

    ObjectStore &m_store;
    PersistentId m_draftId;
    const Clock &m_clock;
    AIService *m_ai;
    std::optional<MetadataDraft> m_draft;
    QList<LocaleMetadata> m_locales;
    QSet<QString> m_selection;
    bool m_isRunning = false;
    std::optional<QString> m_statusMessage;
    bool m_statusIsFailure = false;
    std::optional<QString> m_progressText;
};
