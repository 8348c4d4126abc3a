#pragma once

#include "pricing/PromoCodesModel.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class Clock;
class GlassCard;
class ObjectStore;
class ProjectPickerBar;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct ScreenEnvironment;
namespace PricingWidgets { struct Tile; class Panel; }
class QCheckBox;

// The paste sheet: a text editor for what App Store Connect gave, the live
// count of the codes found in it, and Import.
class PasteCodesSheet final : public QDialog {
    Q_OBJECT
public:
    explicit PasteCodesSheet(QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *importButton() const { return m_import; }
    QString countText() const;

private:
    void refresh();
    QPlainTextEdit *m_editor;
    QLabel *m_count;
    QPushButton *m_import;
};

// The promo-code tracker: batches of codes kept on this computer, with the
// batch's app and dates, the four figure tiles, the codes with their
// recipients and notes, the paste import, the batch notes and a how-to card.
class PromoCodesView final : public QWidget {
    Q_OBJECT
public:
    explicit PromoCodesView(const ScreenEnvironment &environment, QWidget *parent = nullptr);
    PromoCodesView(ObjectStore &store, const Clock &clock, QWidget *parent = nullptr);
    ~PromoCodesView() override;

    PromoCodesModel &model() const { return *m_model; }
    ProjectPickerBar *pickerBar() const { return m_bar; }

    // Opens the paste sheet with an empty editor; imports when the user presses Import.
    void openPasteSheet();
    PasteCodesSheet *pasteSheet() const { return m_sheet; }
    // Puts the code's text on the clipboard.
    static void copyCode(const QString &code);

    // What the screen shows, for tests.
    bool showsNoBatches() const;
    bool showsNoCodes() const;
    QStringList tileValues() const;
    QString codesHeader() const;
    QStringList codeTexts() const;          // the list's codes in their on-screen order
    QPushButton *copyNextButton() const { return m_copyNext; }
    QLineEdit *appNameField() const { return m_appName; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    QWidget *buildEditor(QWidget *parent);
    QWidget *buildTiles(QWidget *parent);
    QWidget *buildCodesCard(QWidget *parent);
    QWidget *buildNotesCard(QWidget *parent);
    QWidget *buildHowToCard(QWidget *parent);
    QWidget *buildNoBatchesCard(QWidget *parent);
    struct CodeRow {
        PersistentId id;
        PricingWidgets::Panel *frame;
        QCheckBox *check;
        QLabel *code;
        QLineEdit *recipient, *note;
        QLabel *redeemedAt;
        bool redeemed = false;
        bool styled = false;   // the redeemed look applied at least once
    };
    CodeRow codeRow(const PromoCode &code, QWidget *parent);
    void updateRow(CodeRow &row, const PromoCode &code);
    void sync();
    void syncCodes(const PromoCodeBatch &batch);

    PromoCodesModel *m_model;
    ProjectPickerBar *m_bar = nullptr;
    QWidget *m_batchBlocks = nullptr;
    QWidget *m_noBatches = nullptr;
    QLineEdit *m_appName = nullptr;
    QLineEdit *m_bundleId = nullptr;
    QDateEdit *m_generated = nullptr;
    QDateEdit *m_expires = nullptr;
    QList<PricingWidgets::Tile> m_tiles;
    QLabel *m_codesTitle = nullptr;
    QPushButton *m_copyNext = nullptr;
    QWidget *m_noCodes = nullptr;
    QWidget *m_codeList = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    PasteCodesSheet *m_sheet = nullptr;
    // The batch the code list shows, and its rows in list order.
    PersistentId m_listBatch;
    QList<CodeRow> m_rows;
    QStringList m_codeTexts;
};
