// A stand-in for the one-shot worker in the engine library's scenarios: it
// checks how the mission reaches it and does what the mission's template
// item (item 1) says, without a report object or Java.
//
// It must be started with the single argument "-" and read the mission
// text from standard input; any other argument list ends it with status 100
// before anything else. Behaviours:
//   "run"          writes <export dir>/oneshot.txt, ends with 0
//   "sleep:<ms>"   the same after <ms>
//   "crash"        abort()
//   "fail"         ends with 3, no file written
//   "hang"         sleeps until killed (ends by itself after 10 minutes)
// oneshot.txt holds "items <n>", then "params <length> <sha1 of item 4>"
// (item 4 read as UTF-8 bytes), then "user <item 7>".
// Each run appends "<pid> start <ms since epoch> <id>" and "<pid> end <ms>
// <id>" to <platform>/logs/fake_oneshot.txt (the folder of the program
// file), so overlapping runs can be told apart.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "services/common/HServicePlatform.h"
#include "tabulex/report/HMission.h"

namespace {

void logLine(const QString &platform, const QByteArray &kind, const QString &id)
{
    QFile file(platform + QStringLiteral("/logs/fake_oneshot.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(QByteArray::number(qint64(::getpid())) + ' ' + kind + ' '
               + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + id.toUtf8()
               + '\n');
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || QByteArray(argv[1]) != "-")
        return 100;
    const QString platform = HServicePlatform::programFolder(argv[0]);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 101;
    const QByteArray text = input.readAll();
    QStringList items;
    HMission::decode(text, items);
    const QString id = HMission::item(items, HMission::MissionIdItem);
    const QString behaviour = HMission::item(items, HMission::TemplateFileItem);
    const QString exportDir = HMission::item(items, HMission::ExportDirItem);
    logLine(platform, "start", id);

    int status = 0;
    if (behaviour == QLatin1String("crash")) {
        std::abort();
    } else if (behaviour == QLatin1String("hang")) {
        QThread::sleep(600);
    } else if (behaviour == QLatin1String("fail")) {
        status = 3;
    } else {
        if (behaviour.startsWith(QLatin1String("sleep:")))
            QThread::msleep(behaviour.mid(6).toULong());
        QDir().mkpath(exportDir);
        QFile out(exportDir + QStringLiteral("/oneshot.txt"));
        if (out.open(QIODevice::WriteOnly)) {
            const QByteArray params = HMission::item(items, HMission::ParamTextItem).toUtf8();
            out.write("items " + QByteArray::number(items.size()) + "\n");
            out.write("params " + QByteArray::number(params.size()) + ' '
                      + QCryptographicHash::hash(params, QCryptographicHash::Sha1).toHex() + "\n");
            out.write("user " + HMission::item(items, HMission::UserInfoItem).toUtf8() + "\n");
        }
    }
    logLine(platform, "end", id);
    return status;
}
