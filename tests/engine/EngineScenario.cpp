/*
 * Builds a private installation tree for one scenario, drives the loaded engine library against
 * it, and observes the result through marker files, the process list and the fake workers' log.
 * The tree pointer is empty until prepare() has run, and the path helpers, the engine calls and
 * the process queries go through it, so prepare() comes first. Texts for the library are
 * form-encoded here, so callers pass plain text.
 */
#include "tests/engine/EngineScenario.h"

#include <QFile>

#include <cstdlib>

using EngineDriver::formEncode;

// Points TMPDIR at the tree last, because the folder is known only once the tree exists, and
// replaces a value already set.
void EngineScenario::prepare(const Setup &setup)
{
    QString error;
    ASSERT_TRUE(engine.load(&error)) << error.toStdString();
    TestSupport::ServiceTree::Options options;
    if (setup.manager)
        options.managerProgram = QStringLiteral(NORVALE_TASKWARDEN);
    if (setup.worker)
        options.workerProgram = setup.realWorker ? QStringLiteral(NORVALE_JOBRUNNER)
                                                 : TestSupport::fakeWorkerProgram();
    // The real worker turns Java on even when setup.java is false.
    options.java = setup.realWorker || setup.java;
    options.config = setup.config;
    tree = std::make_unique<TestSupport::ServiceTree>(options);
    ASSERT_TRUE(tree->isValid()) << tree->errorString().toStdString();
    // The link name stays the same for both programs; only its target differs.
    ASSERT_TRUE(QFile::link(setup.realOneShot ? QStringLiteral(NORVALE_JOBRUNNER1)
                                              : QStringLiteral(NORVALE_FAKE_ONESHOT),
                            platform() + QStringLiteral("/Jobrunner18.2")));
    ::setenv("TMPDIR", QFile::encodeName(tree->tmpPath()).constData(), 1);
}

int EngineScenario::init(int timeoutMs, const QString &exportRoot)
{
    // The encoded texts are kept in named arrays because the library gets raw pointers, which must
    // stay valid until the call returns.
    const QByteArray path = formEncode(platform());
    const QByteArray exportPath = formEncode(exportRoot.isEmpty() ? tree->exportPath() : exportRoot);
    const QByteArray conn = formEncode(platform() + QStringLiteral("/conn/conn.json"));
    const QByteArray params = formEncode(platform() + QStringLiteral("/params"));
    return engine.init(path.constData(), exportPath.constData(), "", conn.constData(),
                       params.constData(), timeoutMs);
}

int EngineScenario::exportXls(const QString &templateText, const QString &params,
                              const QString &userInfo)
{
    const QByteArray conn = formEncode(platform() + QStringLiteral("/conn/conn.json"));
    const QByteArray file = formEncode(templateText);
    const QByteArray p = formEncode(params);
    const QByteArray user = formEncode(userInfo);
    return engine.xls(conn.constData(), "10.0.0.1%3A80", file.constData(), p.constData(), true,
                      user.constData(), false, "", "", "");
}

QString EngineScenario::startMarker(int id) const
{
    // For id 10001 this is 10001.txt in the mission's export folder; finishMarker() gives
    // _10001.txt beside it.
    return exportDir(id) + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt");
}

QString EngineScenario::finishMarker(int id) const
{
    return exportDir(id) + QStringLiteral("/_") + QString::number(id) + QStringLiteral(".txt");
}

QString EngineScenario::missionFile(int id) const
{
    return tree->missionsPath() + QLatin1Char('/') + QString::number(id) + QStringLiteral(".txt");
}

QList<EngineDriver::Process> EngineScenario::managers() const
{
    return EngineDriver::processes(platform(), QStringLiteral("Taskwarden8.2"));
}

QList<EngineDriver::Process> EngineScenario::workers() const
{
    // A task a worker made of itself (the leak checker of a sanitizer build
    // runs in a clone with the same command line) is no worker of its own.
    const QList<EngineDriver::Process> all
        = EngineDriver::processes(platform(), QStringLiteral("Jobrunner8.2"));
    QList<EngineDriver::Process> found;
    for (const EngineDriver::Process &process : all) {
        bool clone = false;
        // Parents are looked up in the same snapshot: with pid 51 a child of worker 50, 51 is
        // dropped, while 50 stays because its own parent is not in the list.
        for (const EngineDriver::Process &other : all)
            clone = clone || other.pid == process.parent;
        if (!clone)
            found << process;
    }
    return found;
}

bool EngineScenario::waitForHellos(int n, int timeoutMs) const
{
    return EngineDriver::pollUntil(
        [&] {
            // Counted afresh from the log on each poll, so no hello is added twice.
            int hellos = 0;
            for (const TestSupport::FakeWorkerEntry &entry : TestSupport::fakeWorkerLog(*tree))
                hellos += entry.kind == QLatin1String("hello") ? 1 : 0;
            return hellos >= n;
        },
        timeoutMs);
}
