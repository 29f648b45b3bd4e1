/*
 * Turns a JSON configuration into integer bounds and enforces two of them, time and memory, from a
 * detached polling thread. Reading starts from the defaults and overwrites a bound only with a
 * usable number, so bad input never makes it fail. The row bound is only carried here, for the
 * caller to pass on to its query.
 */
#include "services/dbrunner/HLookupLimits.h"

#include "spreadsheet/model/HCommon.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int s_watchStepMs = 50;

void readPositive(const QJsonObject &object, const char *key, int &value)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (!v.isDouble())
        return;
    const double number = v.toDouble();
    // The range tests run first, so neither cast can overflow; the round trip through qint64 then
    // rejects fractions: 2.5 comes back as 2 and differs.
    if (number >= 1 && number <= 2147483647.0 && number == double(qint64(number)))
        value = int(number);
}

} // namespace

HLookupLimits HLookupLimits::fromJson(const QByteArray &json)
{
    HLookupLimits limits;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return limits;
    const QJsonObject object = doc.object();
    readPositive(object, "DbLookupTimeout", limits.timeoutMs);
    readPositive(object, "DbLookupMaxRows", limits.maxRows);
    readPositive(object, "DbLookupMaxMemory", limits.maxMemoryMB);
    return limits;
}

HLookupLimits HLookupLimits::read(const QString &platformPath)
{
    QFile file(platformPath + QStringLiteral("/config.json"));
    // A file that cannot be opened counts as empty text, which is no JSON object, so the defaults
    // stay.
    return fromJson(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void HLookupLimits::watch(int status, void (*beforeEnd)()) const
{
    // Copied into locals because the detached thread may outlive this object.
    const qint64 timeoutMs = this->timeoutMs;
    // Widened before multiplying: 2048 MB is already 2^31 bytes, one past the int range.
    const qint64 maxBytes = qint64(maxMemoryMB) * 1024 * 1024;
    std::thread([timeoutMs, maxBytes, status, beforeEnd] {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s_watchStepMs));
            const char *why = nullptr;
            if (clock.elapsed() > timeoutMs)
                why = "Dbrunner: look-up time-out passed\n";
            else if (processResidentBytes() > maxBytes)
                why = "Dbrunner: look-up memory limit passed\n";
            if (why) {
                std::fputs(why, stderr);
                std::fflush(stderr);
                if (beforeEnd)
                    beforeEnd();
                // Not exit(): the Java machine's threads are still running.
                std::_Exit(status);
            }
        }
    }).detach();
}
