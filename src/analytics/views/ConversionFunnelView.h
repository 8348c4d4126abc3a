#pragma once

#include "analytics/ConversionFunnelModel.h"
#include "analytics/views/AnalyticsScreen.h"

#include <functional>

// The conversion funnel screen: the app picker, the report status, the stage
// tiles and bars, the daily trend and the exports (CSV copied or saved, the
// share card saved as a PNG image).
class ConversionFunnelView : public AnalyticsScreen {
    Q_OBJECT
public:
    struct Options {
        ConversionFunnelModel::Options model;
        std::function<ASCCredentials()> credentials;   // none: the stored credentials
        // Where "Save image…" and "Share…" write; none: a save dialog.
        std::function<QString(const QString &proposedName, const QString &filter)> chooseFile;
        CredentialsStore *store = nullptr;             // where the credentials are stored; none: the shared store
    };

    static constexpr int confirmationMs = 1800;

    explicit ConversionFunnelView(Options options, QWidget *parent = nullptr);
    ~ConversionFunnelView() override;

    // The share row's status line: what the last export did.
    struct ExportStatus {
        QString text;
        bool failed = false;
    };

    ConversionFunnelModel &model() { return *m_model; }
    // The confirmation shown for a moment after a successful export ("CSV copied").
    std::optional<QString> copyConfirm() const;
    std::optional<ExportStatus> exportStatus() const { return m_exportStatus; }

    // A visit takes the app list read a moment ago; `readAnew` asks again.
    QCoro::Task<> loadApps(bool readAnew = false);
    // Refresh and Retry: the apps (read anew) when they aren't read yet, else the chosen app's funnel.
    void reload();
    void copyCSV();
    // Renders the share card and writes it as PNG to the chosen file; false
    // when nothing was written (a failure is shown in the share row's status line).
    bool saveImage();
    // Writes the CSV text to the chosen file; false when nothing was written.
    bool shareCSV();
    // A success shown for a moment.
    void flash(const QString &message);

private:
    QCoro::Task<> firstLoad() override { return loadApps(); }
    void dropAccount() override { m_model->clear(); }
    void rebuildSections() override;
    void startFunnelLoad();
    bool writeExport(const QString &path, const QByteArray &bytes);
    void showExportFailure(const QString &message);

    Options m_options;
    std::unique_ptr<ConversionFunnelModel> m_model;
    std::optional<ExportStatus> m_exportStatus;
    quint64 m_exportGeneration = 0;   // a newer export status outlives an older one's timer
    QString m_shownNotice;   // the notice card's text as last built: a new one is brought into view
};
