/*
 * Evaluates queued data-set calls on a pool thread: a task walks its items in order, lets each
 * item's engine resolve the call and stores the resulting text in the item's cell expander.
 */
#include "tabulex/data/HDsGetDataThreadPool.h"

#include <QStringList>
#include <QThread>

#include "spreadsheet/model/HCommon.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBExpandEngine.h"
#include "tabulex/report/HTimingLog.h"

HDsGetDataTask::~HDsGetDataTask()
{
    minusMallocCount();
}

void HDsGetDataTask::run()
{
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    HTimingLog log;
    for (HDsGetDataInfo &info : m_infos) {
        // An item without an engine leaves its expander's value as it was.
        if (!info.engine)
            continue;
        QStringList values;
        QString defaultText;
        info.engine->dsGetData(info.expander, info.call, info.code, info.count, values,
                               defaultText);
        // Only an empty list falls back to the default; a first value that is an empty text is
        // kept.
        if (info.expander)
            info.expander->m_value = values.isEmpty() ? defaultText : values.first();
    }
    log.addElapsed(QStringLiteral("DsGetDataTask::run time: "));
    log.add(QStringLiteral(" id: "), m_id);
    log.add(QStringLiteral(" count: "), m_infos.size());
}

HDsGetDataThreadPool::HDsGetDataThreadPool() : QThreadPool(nullptr) {}

void HDsGetDataThreadPool::removeAllInfo()
{
    for (QList<HDsGetDataInfo> &list : m_infoList)
        list.clear();
}
