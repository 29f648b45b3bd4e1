/*
 * Reads table names, column names and column values through the Java database layer, and decides
 * beforehand whether a query may be sent there. Each look-up gets the connected object of a
 * connection name, calls one Java method that gives a String[], and copies the array into a
 * QStringList. Column values take a longer path: the connection file gives the dialect, the query
 * is checked for it, and only then is the connection asked for. That path also stores the machine,
 * class and method that cancelRunning reads, possibly on another thread, which is why these three
 * are atomic.
 */
#include "tabulex/data/HDBNames.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/engine/HDBExpandEngine.h"

namespace {

// The connected object of the connection name; null when there is none.
jobject connected(const QString &connName)
{
    jobject obj = nullptr;
    if (HDBExpandEngine::getJREConn(nullptr, connName, obj) != HDBExpandEngine::JREConnOk)
        return nullptr;
    return obj;
}

// Calls a method giving String[] (the arguments after the id) and reads the
// array; false for a null result, a pending exception or no machine.
template <typename... Args>
bool callNames(jobject obj, HJni::DBMethod method, QStringList &names, Args... args)
{
    JNIEnv *env = HJni::env();
    const jmethodID id = HJni::dbMethod(method);
    if (!env || !obj || !id)
        return false;
    HJavaLocalRef array(env->CallObjectMethod(obj, id, args...));
    // The exception is cleared before the array is looked at, since JNI allows hardly any call
    // while one is pending.
    if (HJni::clearException() || !array.get())
        return false;
    const auto strings = static_cast<jobjectArray>(array.get());
    const jsize count = env->GetArrayLength(strings);
    // The old content goes only once an array has arrived, but a failure inside the loop leaves
    // the names read so far. The list counts only when the function returns true.
    names.clear();
    for (jsize i = 0; i < count; ++i) {
        HJavaLocalRef element(env->GetObjectArrayElement(strings, i));
        if (HJni::clearException())
            return false;
        const QString text = HJni::toQString(static_cast<jstring>(element.get()));
        // A null text still adds an entry, so positions in names match those in the Java array.
        names.append(text.isNull() ? QString(QLatin1String("")) : text);
    }
    return true;
}

// A String[] of texts; null when it cannot be made (no machine, no memory).
jobjectArray stringArray(const QStringList &texts)
{
    JNIEnv *env = HJni::env();
    if (!env)
        return nullptr;
    HJavaLocalRef cls(env->FindClass("java/lang/String"));
    if (HJni::clearException() || !cls.get())
        return nullptr;
    HJavaLocalRef array(
        env->NewObjectArray(jsize(texts.size()), static_cast<jclass>(cls.get()), nullptr));
    if (HJni::clearException() || !array.get())
        return nullptr;
    for (int i = 0; i < texts.size(); ++i) {
        HJavaLocalRef text(HJni::newString(texts.at(i)));
        // One text that cannot be made fails the whole array, so the Java side is not handed a
        // list with a null gap.
        if (!text.get())
            return nullptr;
        env->SetObjectArrayElement(static_cast<jobjectArray>(array.get()), jsize(i), text.get());
        if (HJni::clearException())
            return nullptr;
    }
    // The wrapper gives up the reference so that it outlives this function; columnValues takes it
    // into a wrapper of its own.
    return static_cast<jobjectArray>(array.release());
}

// What cancelRunning needs, kept by columnValues on the machine's thread
// before the statement starts: the machine and NorvaleDB.cancelRunning.
std::atomic<JavaVM *> s_cancelVm{nullptr};
// JNI local references hold only on the thread that made them, so the class kept here must be a
// global reference.
std::atomic<jclass> s_cancelClass{nullptr};
std::atomic<jmethodID> s_cancelMethod{nullptr};

} // namespace

namespace HDBNames {

bool tableNames(const QString &connName, QStringList &names)
{
    // A failed connection needs no check here: obj is then null and callNames returns false before
    // it calls Java.
    HJavaLocalRef obj(connected(connName));
    return callNames(obj.get(), HJni::DBGetTableNames, names);
}

bool columnNames(const QString &connName, const QString &table, QStringList &names)
{
    HJavaLocalRef obj(connected(connName));
    HJavaLocalRef name(HJni::newString(table));
    return callNames(obj.get(), HJni::DBGetColumnNames, names, name.get());
}

// The first check is given attributeNames before the second has run, so the list counts only when
// the result is true.
bool isLookupQuery(const QString &sql, HLookupStatement::Dialect dialect,
                   QStringList *attributeNames)
{
    return HLookupStatement::check(sql, dialect, attributeNames) == HLookupStatement::Accepted
        && HDBExpandEngine::checkSqlString(sql);
}

DialectFound lookupDialect(const QString &connName, HLookupStatement::Dialect &dialect)
{
    QFile file(HSpreadsheet::getConnFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return DialectFound::NoConnection;
    rapidjson::Document doc;
    if (!HJson::parse(doc, file.readAll(), HJson::Unbounded) || !doc.IsArray())
        return DialectFound::NoConnection;
    const rapidjson::Value *entry = nullptr;
    // The loop runs on after a match, so that the last entry of a name wins over earlier ones.
    for (const rapidjson::Value &e : doc.GetArray()) {
        QString name;
        if (HJson::readString(e, "connName", &name) && name == connName)
            entry = &e;
    }
    // An encoded entry is never connected.
    bool encoded = false;
    if (!entry || (HJson::readBool(*entry, "IsEncoded", &encoded) && encoded))
        return DialectFound::NoConnection;
    QString url;
    QString type;
    // A non-empty url decides alone: when its database is not a known one, the result is
    // OtherDatabase even if connType names a known one.
    const bool known = HJson::readString(*entry, "url", &url) && !url.isEmpty()
        ? HLookupStatement::dialectOfUrl(url, dialect)
        : HJson::readString(*entry, "connType", &type)
            && HLookupStatement::dialectOfType(type, dialect);
    return known ? DialectFound::Found : DialectFound::OtherDatabase;
}

bool columnValues(const QString &connName, const QString &sql, int column,
                  const QueryBounds &bounds, QStringList &values)
{
    HLookupStatement::Dialect dialect;
    QStringList attributeNames;
    // The order matters: dialect may be used only after Found, and a refused query returns before
    // any connection is made.
    if (lookupDialect(connName, dialect) != DialectFound::Found
        || !isLookupQuery(sql, dialect, &attributeNames))
        return false;
    HJavaLocalRef obj(connected(connName));
    HJavaLocalRef text(HJni::newString(sql));
    HJavaLocalRef names(stringArray(attributeNames));
    if (!names.get())
        return false;
    // Done once, before the statement starts, because this thread is busy inside the Java call
    // while it runs. If the method is not found, the error is cleared, s_cancelMethod stays null
    // and the next call tries again.
    if (JNIEnv *env = HJni::env(); env && g_norvaleDBClass && !s_cancelMethod.load()) {
        const jmethodID cancel = env->GetStaticMethodID(g_norvaleDBClass, "cancelRunning", "()V");
        HJni::clearException();
        s_cancelVm = g_jvm;
        s_cancelClass = g_norvaleDBClass;
        s_cancelMethod = cancel;
    }
    // The arguments pass through a C variadic call, which does not convert them to the Java
    // parameter types, hence the explicit jint. Bounds are clamped: a timeout of 0 or -5 becomes
    // 1, a negative maxRows becomes 0.
    return callNames(obj.get(), HJni::DBGetColumnValues, values, text.get(), names.get(),
                     jint(column),
                     jint(qMax(0, bounds.maxRows)), jint(qMax(1, bounds.timeoutMs)),
                     jint(qMax(0, bounds.maxMemoryMB)));
}

void cancelRunning(int waitMs)
{
    JavaVM *vm = s_cancelVm.load();
    const jclass cls = s_cancelClass.load();
    const jmethodID method = s_cancelMethod.load();
    if (!vm || !cls || !method)
        return;
    // The cancel reaches the server over a connection of its own, which may
    // hang on an unreachable server: it runs on a thread of its own, waited
    // for at most waitMs, and is left behind after that.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    // Shared ownership keeps the mutex and condition alive for the thread when the wait below has
    // timed out and this function has returned.
    const auto done = std::make_shared<Done>();
    std::thread([vm, cls, method, done] {
        JNIEnv *env = nullptr;
        // A JNIEnv belongs to one thread, so the new thread must attach to get its own, and detach
        // before it ends.
        if (vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) == JNI_OK && env) {
            env->CallStaticVoidMethod(cls, method);
            if (env->ExceptionCheck())
                env->ExceptionClear();
            vm->DetachCurrentThread();
        }
        // Reached also when attaching failed, so the waiter does not sit out the full waitMs for
        // nothing.
        const std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(done->mutex);
    // The predicate covers a thread that finished before the wait began, as well as spurious
    // wake-ups.
    done->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return done->done; });
}

} // namespace HDBNames
