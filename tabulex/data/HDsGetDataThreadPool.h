#pragma once
// The report object's pool for data-set calls: one list of queued DSGETDATA
// items per pool thread, each run by a task of its own. Nothing queues items
// yet: the data-set functions run on the generating thread, because the
// script engine and the Java layer serve one thread only. Whoever fills the
// lists must first make the evaluation they reach safe on worker threads.
#include <QList>
#include <QRunnable>
#include <QString>
#include <QThreadPool>

class HDBCellExpander;
class HDBExpandEngine;
class HTabulex;

// One queued DSGETDATA item; engine and expander are borrowed.
struct HDsGetDataInfo {
    HDBExpandEngine *engine = nullptr;
    HDBCellExpander *expander = nullptr;
    QString call;  // the call text
    int code = 0;  // aggregate code, written by the evaluation
    int count = 1; // 1: first value only, -1: all values
};

// Evaluates its items in order and gives each expander the first value, or
// the call's default when none came. The creator counts it as a live object;
// the pool deletes it after run(), and the destructor counts it out.
class HDsGetDataTask : public QRunnable {
public:
    HDsGetDataTask() = default;
    ~HDsGetDataTask() override;
    void run() override;

    int m_id = 0;
    QList<HDsGetDataInfo> m_infos;
};

class HDsGetDataThreadPool : public QThreadPool {
    Q_OBJECT
public:
    // No parent: the report object holds the pool as a member.
    HDsGetDataThreadPool();
    // Every per-task list becomes empty; the outer list keeps its entries.
    void removeAllInfo();

    HTabulex *m_tabulex = nullptr;
    QList<QList<HDsGetDataInfo>> m_infoList; // one item list per task
    int m_counter = 0;
};
