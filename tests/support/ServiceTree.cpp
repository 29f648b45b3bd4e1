#include "tests/support/ServiceTree.h"

#include <QProcess>

namespace TestSupport {

QString fakeWorkerProgram() { return QStringLiteral(NORVALE_FAKE_WORKER); }
QString fakeManagerProgram() { return QStringLiteral(NORVALE_FAKE_MANAGER); }
QString builtPlatformPath() { return QStringLiteral(NORVALE_BUILT_PLATFORM); }

ServiceTree::ServiceTree(const Options &) { m_error = QStringLiteral("not built yet"); }
ServiceTree::~ServiceTree() { killAll(); }
QString ServiceTree::root() const { return m_dir.path(); }
QString ServiceTree::platformPath() const { return root() + QStringLiteral("/inst/bin"); }
QString ServiceTree::missionsPath() const { return platformPath() + QStringLiteral("/missions"); }
QString ServiceTree::logsPath() const { return platformPath() + QStringLiteral("/logs"); }
QString ServiceTree::exportPath() const { return root() + QStringLiteral("/export"); }
QString ServiceTree::exportDir(int missionId) const { return exportPath() + QLatin1Char('/') + QString::number(missionId); }
QString ServiceTree::tmpPath() const { return root() + QStringLiteral("/tmp"); }
QString ServiceTree::serverPath(const QString &serverName) const { return tmpPath() + QLatin1Char('/') + serverName; }
bool ServiceTree::writeConfig(const QJsonObject &) { return false; }
bool ServiceTree::writeMission(int, const QByteArray &) { return false; }
bool ServiceTree::writeMissionFile(const QString &, const QByteArray &) { return false; }
QProcessEnvironment ServiceTree::environment() const { return QProcessEnvironment::systemEnvironment(); }
QProcess *ServiceTree::start(const QString &, const QStringList &) { return nullptr; }
QList<qint64> ServiceTree::processesInTree() const { return {}; }
bool ServiceTree::shareWithOtherUsers() { return false; }
void ServiceTree::killAll() { m_processes.clear(); }

QByteArray fakeMission(const ServiceTree &, int, const QString &) { return {}; }
QList<FakeWorkerEntry> fakeWorkerLog(const ServiceTree &) { return {}; }
bool waitUntil(const std::function<bool()> &done, int) { return done(); }
bool sendWebSideWord(const ServiceTree &, const QByteArray &, QByteArray *, int) { return false; }

} // namespace TestSupport
