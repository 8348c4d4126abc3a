#pragma once

#include "analytics/ConversionFunnelModel.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

// The conversion funnel screen: the app picker, the report status, the stage
// tiles and bars, the daily trend and the exports (CSV copied or saved, the
// share card saved as a PNG image).
class ConversionFunnelView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        ConversionFunnelModel::Options model;
        std::function<ASCCredentials()> credentials;   // none: the stored credentials
        // Where "Save image…" and "Share…" write; none: a save dialog.
        std::function<QString(const QString &proposedName, const QString &filter)> chooseFile;
    };

    static constexpr int confirmationMs = 1800;

    explicit ConversionFunnelView(Options options, QWidget *parent = nullptr);
    ~ConversionFunnelView() override;

    ConversionFunnelModel &model() { return *m_model; }
    std::optional<QString> copyConfirm() const { return m_copyConfirm; }

    QCoro::Task<> loadApps();
    void copyCSV();
    // Renders the share card and writes it as PNG to the chosen file; false when nothing was written.
    bool saveImage();
    // Writes the CSV text to the chosen file; false when nothing was written.
    bool shareCSV();
    void flash(const QString &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    ASCCredentials credentials() const;
    void rebuild();
    void rebuildSections();
    void startFunnelLoad();

    Options m_options;
    std::unique_ptr<ConversionFunnelModel> m_model;
    QVBoxLayout *m_sections = nullptr;
    std::optional<QString> m_copyConfirm;
    bool m_rebuildPending = false;
};
