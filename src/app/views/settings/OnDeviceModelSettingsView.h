#pragma once

#include "ai/AIEndpoint.h"

#include <QWidget>

class Defaults;
class QLineEdit;
class QPushButton;
class StatusLine;

// The "On-device model" tab: the address of the OpenAI-compatible server on
// this computer (AIKeys::endpoint) and the model to ask for
// (AIKeys::model), with a connection test. Only loopback addresses are
// stored: what the user writes never leaves this computer.
class OnDeviceModelSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit OnDeviceModelSettingsView(Defaults &defaults, QWidget *parent = nullptr);


    QLineEdit *endpointField() const { return m_endpoint; }
    QLineEdit *modelField() const { return m_model; }
    QPushButton *testButton() const { return m_test; }
    StatusLine *addressProblem() const { return m_addressProblem; }
    StatusLine *testStatus() const { return m_status; }

    // Checks the stored endpoint through the shared availability probe, so
    // every screen that uses the model learns the answer too.
    void testConnection();

private:
    void endpointEdited(const QString &text);
    void finishTest(const QString &endpointKey);

    Defaults &m_defaults;
    QLineEdit *m_endpoint;
    QLineEdit *m_model;
    QPushButton *m_test;
    StatusLine *m_addressProblem;
    StatusLine *m_status;
    AIEndpoint m_tested;
    QString m_testingKey;   // the endpoint under test; empty when no test runs
};
