// A recording stand-in for the chart-page renderer in the engine library's
// scenarios. It appends its arguments, taken back to the caller's bytes
// (HUrlForm::fromArgument), to renderer-args.txt in the folder of the
// program file: one line "argc <n>", then one line per argument as
// lower-case hex, then "end". With six arguments it writes a picture to the
// form-decoded sixth one as renderer-mode.txt beside the program says:
//   "now" (or no file)   at once
//   "late:<ms>"          after <ms>
//   "never"              not at all
// Any other argument count ends it with 2, nothing written but the record.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include "services/common/HServicePlatform.h"
#include "services/common/HUrlForm.h"

int main(int argc, char *argv[])
{
    const QString folder = HServicePlatform::programFolder(argv[0]);
    {
        QFile record(folder + QStringLiteral("/renderer-args.txt"));
        if (record.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QByteArray lines = "argc " + QByteArray::number(argc - 1) + '\n';
            for (int i = 1; i < argc; ++i)
                lines += HUrlForm::fromArgument(argv[i]).toHex() + '\n';
            record.write(lines + "end\n");
        }
    }
    if (argc != 7)
        return 2;
    QByteArray mode = "now";
    QFile modeFile(folder + QStringLiteral("/renderer-mode.txt"));
    if (modeFile.open(QIODevice::ReadOnly))
        mode = modeFile.readAll().trimmed();
    if (mode == "never")
        return 0;
    if (mode.startsWith("late:"))
        QThread::msleep(mode.mid(5).toULong());
    QSaveFile picture(HUrlForm::argumentText(argv[6]));
    if (picture.open(QIODevice::WriteOnly)) {
        picture.write("\x89PNG\r\n\x1a\n");
        picture.commit();
    }
    return 0;
}
