#pragma once

#include "listing/MetadataEditorModel.h"
#include "ui/views/GlassCard.h"

#include <QAbstractButton>
#include <QList>

class QHBoxLayout;
class QPushButton;

// One locale chip: flag and code, the "primary" badge on the draft's own
// locale, and for a further locale a small remove button.
class LocaleChip : public QWidget {
    Q_OBJECT
public:
    LocaleChip(const LocaleSlot &slot, bool active, QWidget *parent = nullptr);
    const LocaleSlot &localeSlot() const { return m_slot; }
    bool isActive() const { return m_active; }
    QString text() const;
    QAbstractButton *selectButton() const { return m_select; }
    QAbstractButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void selected(const QString &code);
    void removeRequested(const LocaleSlot &slot);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LocaleSlot m_slot;
    bool m_active;
    QAbstractButton *m_select;
    QAbstractButton *m_remove = nullptr;
};

// The card above the form: "Locales", the chips, and the buttons to add,
// translate and push.
class LocaleStrip : public GlassCard {
    Q_OBJECT
public:
    explicit LocaleStrip(QWidget *parent = nullptr);

    // Rebuilds the chips when the slots or the active code changed.
    void setSlots(const QList<LocaleSlot> &slots, const QString &activeCode);
    void setCanTranslate(bool canTranslate);
    void setPushAvailable(bool available, const QString &note);
    QList<LocaleChip *> chips() const;

    QPushButton *addButton() const { return m_add; }
    QPushButton *translateButton() const { return m_translate; }
    QPushButton *pushButton() const { return m_push; }

Q_SIGNALS:
    void chipSelected(const QString &code);
    void removeRequested(const LocaleSlot &slot);
    void addRequested();
    void translateRequested();
    void pushRequested();

private:
    QList<LocaleSlot> m_slots;
    QString m_activeCode;
    bool m_built = false;
    QWidget *m_chipRow;
    class FlowLayout *m_chipLayout;
    QPushButton *m_add;
    QPushButton *m_translate;
    QPushButton *m_push;
};
