#include "services/taskwarden/HProcess.h"

HProcess::HProcess(QObject *parent)
    : QProcess(parent)
{
}
