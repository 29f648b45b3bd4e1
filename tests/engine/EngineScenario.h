#pragma once
// The fixture of the engine library's scenarios: a private installation
// tree T (TestSupport::ServiceTree) with the real export manager, a worker
// (the protocol-only fake unless a scenario asks for the real one) and the
// fake one-shot worker; TMPDIR of this host process is T/tmp, so the
// library's sockets meet only this tree's manager. The tree kills every
// process started under T (the detached manager and its workers included)
// when the scenario ends.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>

#include <memory>

#include "tests/engine/EngineDriver.h"
#include "tests/support/ServiceTree.h"

class EngineScenario : public ::testing::Test
{
protected:
    struct Setup
    {
        bool manager = true;        // the real export manager as "Taskwarden8.2"
        bool worker = true;         // a worker as "Jobrunner8.2"
        bool realWorker = false;    // the real worker (Java) instead of the fake one
        bool realOneShot = false;   // the real one-shot worker instead of the fake one
        QJsonObject config{{QStringLiteral("PC"), 2}, {QStringLiteral("MPC"), 4}};
        // ---- auxiliary programs ----
        bool java = false; // Java runtime, drivers and connection files without the real worker
    };

    // Lays the tree out and loads the library; call first in a scenario.
    void prepare(const Setup &setup);
    void prepare() { prepare(Setup()); }
    void TearDown() override { tree.reset(); }

    // Nq_InitReportEngine with the tree's paths and the time-out; another
    // export root when given.
    int init(int timeoutMs = 20000, const QString &exportRoot = QString());

    // Nq_ExportReportXLS with the template text (a fake's behaviour, or a
    // template file), parameters and user information; the client address
    // is "10.0.0.1:80".
    int exportXls(const QString &templateText, const QString &params = QString(),
                  const QString &userInfo = QString());

    QString platform() const { return tree->platformPath(); }
    QString exportDir(int id) const { return tree->exportDir(id); }
    QString startMarker(int id) const;
    QString finishMarker(int id) const;
    QString missionFile(int id) const;

    // The running managers and workers of the tree.
    QList<EngineDriver::Process> managers() const;
    QList<EngineDriver::Process> workers() const;
    // Waits until n fake workers have said hello.
    bool waitForHellos(int n, int timeoutMs = 30000) const;

    EngineDriver::Engine engine;
    std::unique_ptr<TestSupport::ServiceTree> tree;
};
