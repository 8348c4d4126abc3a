#pragma once

#include "ai/AIAction.h"
#include "ai/AIService.h"
#include "platform/Clock.h"
#include "store/PersistentId.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class ObjectStore;

// The state and actions of the assistant card of a listing draft: pick what
// to write, generate it on the device, then apply it into the draft's own
// (primary-locale) fields, regenerate or dismiss it. The draft is read from
// the store when needed, so the card always works on its current texts.
class AIAssistantCardModel : public QObject {
    Q_OBJECT
public:
    // endpoint none: the endpoint of the settings, followed as it changes. The
    // clock stamps an applied result (the editor gives its own).
    AIAssistantCardModel(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, QObject *parent = nullptr,
                         const Clock &clock = Clock::system());

    AIService &ai() const { return *m_ai; }
    PersistentId draftId() const { return m_draftId; }

    AIAction action() const { return m_action; }
    void setAction(AIAction action);
    QString extraContext() const { return m_extraContext; }
    void setExtraContext(const QString &text);

    bool isGenerating() const { return m_isGenerating; }
    QString result() const { return m_result; }
    QStringList keywordResult() const { return m_keywordResult; }
    bool hasResult() const { return !m_result.isEmpty() || !m_keywordResult.isEmpty(); }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    QString appName() const { return m_appName; }   // the draft's, kept current
    // Generate is offered when nothing runs and the app name has more than spaces and tabs.
    bool canGenerate() const;
    // "Add an app name above first." while the app name is empty, else nothing.
    QString hint() const;
    static QString placeholder(AIAction action);

    // Generate and Regenerate: clears the result and the error and asks the
    // model for the selected action.
    void generate();
    // Writes the result into the draft field of the action that produced it,
    // stamps the draft's updatedAt and clears the result.
    void apply();
    // Clears the result; the error line stays.
    void dismiss();

    // The context given to the model: the draft's description (its subtitle
    // when the description is empty) and the extra context, trimmed of spaces
    // and tabs, each when non-empty, one per line.
    static QString contextText(const QString &appDescription, const QString &subtitle, const QString &extraContext);
    // Keeps the first written form of every keyword, ignoring letter case.
    static QStringList uniqueKeywords(const QStringList &keywords);
    // The draft's keywords followed by the suggestions, without empties or repeats, joined with ", ".
    static QString mergedKeywords(const QString &existing, const QStringList &suggestions);

Q_SIGNALS:
    // Any of the card's state changed (action, context, progress, result, error, app name).
    void changed();

private:
    QCoro::Task<> run(quint64 generation, AIAction action, QString appName, QString context, QString extraContext,
                      QString existingKeywords, QString appDescription);
    void refreshAppName();
    void clearResult();

    ObjectStore &m_store;
    PersistentId m_draftId;
    const Clock &m_clock;
    AIService *m_ai;
    AIAction m_action = AIAction::subtitle;
    AIAction m_resultAction = AIAction::subtitle;   // the action of the result shown
    QString m_extraContext;
    bool m_isGenerating = false;
    QString m_result;
    QStringList m_keywordResult;
    std::optional<QString> m_errorMessage;
    QString m_appName;
    quint64 m_generation = 0;
};
