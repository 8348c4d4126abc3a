#pragma once

#include "listing/ListingField.h"
#include "store/PersistentId.h"
#include "ui/views/GlassCard.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class KeywordDuplicateCard;
class MetadataEditorModel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The form of one locale of the shown draft: the primary locale (the
// draft's own fields, with the primary-locale menu) or one further locale
// (with its editing and update lines). Six fields with live counters, then
// the keyword field check. Every keystroke goes to the model at once.
class ListingFieldForm : public GlassCard {
    Q_OBJECT
public:
    // The primary-locale form.
    ListingFieldForm(MetadataEditorModel &model, QWidget *parent = nullptr);
    // The form of one further locale.
    ListingFieldForm(MetadataEditorModel &model, PersistentId locale, QWidget *parent = nullptr);
    ~ListingFieldForm() override;

    std::optional<PersistentId> localeID() const { return m_locale; }
    // Shows the record's current values (texts are replaced only where they
    // differ, so the cursor stays where the user types).
    void sync();

    QLineEdit *lineEdit(ListingField field) const;
    QPlainTextEdit *textEdit(ListingField field) const;
    QString counterText(ListingField field) const;
    bool counterIsOver(ListingField field) const;
    KeywordDuplicateCard *keywordCard() const { return m_keywordCard; }
    QToolButton *primaryLocaleButton() const { return m_localeButton; }
    QString headerText() const;   // "Editing 🇫🇷 fr-FR" / the primary code
    QString updatedText() const;

    // "Updated 5 minutes ago".
    static QString updatedLine(const QDateTime &updatedAt, const QDateTime &now);

private:
    void build();
    QString valueOf(ListingField field) const;
    void write(ListingField field, const QString &text);
    void rebuildLocaleMenu();

    MetadataEditorModel &m_model;
    std::optional<PersistentId> m_locale;
    bool m_syncing = false;
    QHash<ListingField, QLineEdit *> m_lines;
    QHash<ListingField, QPlainTextEdit *> m_texts;
    QHash<ListingField, QLabel *> m_counters;
    KeywordDuplicateCard *m_keywordCard = nullptr;
    QToolButton *m_localeButton = nullptr;
    QLabel *m_editing = nullptr;
    QLabel *m_updated = nullptr;
};
