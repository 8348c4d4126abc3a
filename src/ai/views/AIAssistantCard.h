#pragma once

#include "ai/AIAssistantCardModel.h"
#include "ui/views/GlassCard.h"

class FlowLayout;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class StatusLine;

// The metadata editor's card that writes one listing field of a draft with
// the on-device model: pick what to write, add an optional context, Generate,
// then Apply the result into the draft, Regenerate it or Dismiss it.
class AIAssistantCard : public GlassCard {
    Q_OBJECT
public:
    // The endpoint of the settings; clock: the editor's, which stamps an applied result.
    AIAssistantCard(ObjectStore &store, PersistentId draft, const Clock &clock, QWidget *parent = nullptr);
    AIAssistantCard(ObjectStore &store, PersistentId draft, std::optional<AIEndpoint> endpoint, QWidget *parent = nullptr,
                    const Clock &clock = Clock::system());

    AIAssistantCardModel &model() const { return *m_model; }

    // The controls, for the editor's keyboard handling and for tests.
    QComboBox *actionPicker() const { return m_picker; }
    QPlainTextEdit *contextField() const { return m_context; }
    QPushButton *generateButton() const { return m_generate; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *regenerateButton() const { return m_regenerate; }
    QPushButton *dismissButton() const { return m_dismiss; }
    QWidget *resultArea() const { return m_resultArea; }
    QWidget *unavailableArea() const { return m_unavailable; }
    QWidget *progressArea() const { return m_progress; }

private:
    void build();
    void refresh();
    void showChips(const QStringList &keywords);
    void fitContextHeight();

    AIAssistantCardModel *m_model;
    QWidget *m_unavailable = nullptr;
    QLabel *m_reason = nullptr;
    QWidget *m_controls = nullptr;
    QComboBox *m_picker = nullptr;
    QPlainTextEdit *m_context = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_hint = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_resultArea = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipLayout = nullptr;
    QStringList m_shownChips;
    QLabel *m_resultText = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_regenerate = nullptr;
    QPushButton *m_dismiss = nullptr;
    StatusLine *m_error = nullptr;
};
