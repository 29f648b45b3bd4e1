/*
 * Holds the process-wide Java machine state and wraps JNI calls for the one thread that owns the
 * interface pointer. bindToCurrentThread records that thread, and env() gives the pointer there
 * and null elsewhere; the call wrappers, text conversions and heap figures start from env() and
 * turn a null into an empty result. lookUpMethods fills the method id tables from the two class
 * globals, so those, g_env and the bound thread must be in place first. The clock, the block row
 * count and the heap threshold are atomics, independent of that thread.
 */
#include "tabulex/data/HJni_p.h"

#include <QDateTime>

#include <atomic>
#include <cstdarg>
#include <thread>

QLibrary *g_pLib = nullptr;
HCreateJavaVMFun g_JNI_CreateJavaVM = nullptr;
JavaVM *g_jvm = nullptr;
// Belongs to the thread in s_creatingThread; read it through HJni::env(), which compares the
// threads first.
JNIEnv *g_env = nullptr;
jclass g_norvaleDBClass = nullptr;
jclass g_norvaleDBMTClass = nullptr;
jobject g_norvaleDBMTObj = nullptr;
QMap<QString, jobject> g_dbObj;
QMap<QString, qint64> g_dbObj1;
QString g_currConnName;
jclass g_jsCls = nullptr;
jobject g_javaJsScriptEngine = nullptr;

namespace {

// A Java method name with its JNI signature: "(II)Z" takes two ints and returns a boolean.
// GetMethodID needs both to match the Java class exactly, return type included.
struct MethodEntry {
    const char *name;
    const char *signature;
};

// In the order of HJni::DBMethod.
const MethodEntry s_dbMethods[HJni::DBMethodCount] = {
    {"<init>", "()V"},
    {"setConnFileName", "(Ljava/lang/String;)Z"},
    {"getLastUpdateTime", "()J"},
    {"getConnURL", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"getLastConnectTime", "()J"},
    {"disConnect", "()Z"},
    {"connect", "(Ljava/lang/String;Ljava/lang/String;)Z"},
    {"open", "(Ljava/lang/String;I)Z"},
    {"getFieldCount", "()I"},
    {"getFieldTypeByIndex", "(I)I"},
    {"getFieldNameByIndex", "(I)Ljava/lang/String;"},
    {"next", "()Z"},
    {"getStringValueByIndex", "(I)Ljava/lang/String;"},
    {"getBytesValueByIndex", "(I)[B"},
    {"getBlobValueByIndex", "(I)[B"},
    {"getClobValueByIndex", "(I)[B"},
    {"getIntValueByIndex", "(I)I"},
    {"getLongValueByIndex", "(I)J"},
    {"getDoubleValueByIndex", "(I)D"},
    {"getDateValueByIndex", "(I)J"},
    {"getDateTimeValueByIndex", "(I)J"},
    {"getBooleanValueByIndex", "(I)Z"},
    {"getIsNullByIndex", "(II)Z"},
    {"getValueByIndex", "(II)Ljava/lang/String;"},
    {"close", "()Z"},
    // ---- database names ----
    {"getTableNames", "()[Ljava/lang/String;"},
    {"getColumnNames", "(Ljava/lang/String;)[Ljava/lang/String;"},
    {"getColumnValues", "(Ljava/lang/String;[Ljava/lang/String;IIII)[Ljava/lang/String;"},
    // ---- block reads ----
    {"prepareBlock", "([II)[Ljava/lang/Object;"},
    {"fetchBlock", "()I"},
    {"utf8Text", "([B)Ljava/lang/String;"},
    {"getSpecialTextByIndex", "(I)Ljava/lang/String;"},
};

// In the order of HJni::MTMethod.
const MethodEntry s_mtMethods[HJni::MTMethodCount] = {
    {"<init>", "()V"},
    {"setConnFileName", "(Ljava/lang/String;)Z"},
    {"getConnURL", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"getDataByMultiThread", "(Ljava/lang/String;)Ljava/lang/String;"},
    {"getStringValueByIndex", "(III)Ljava/lang/String;"},
    {"getBytesValueByIndex", "(III)[B"},
    {"getBlobValueByIndex", "(III)[B"},
    {"getClobValueByIndex", "(III)[B"},
    {"getIntValueByIndex", "(III)I"},
    {"getLongValueByIndex", "(III)J"},
    {"getDoubleValueByIndex", "(III)D"},
    {"getDateValueByIndex", "(III)J"},
    {"getDateTimeValueByIndex", "(III)J"},
    {"getBooleanValueByIndex", "(III)Z"},
    {"getIsNullByIndex", "(III)Z"},
    {"releaseData", "()V"},
    {"getSpecialTextByIndex", "(III)Ljava/lang/String;"},
};

// Written once by lookUpMethods on the creating thread, read only there.
jmethodID s_dbIds[HJni::DBMethodCount] = {};
// An entry stays null when the class lacks the method; the call wrappers answer a null id with
// their empty result.
jmethodID s_mtIds[HJni::MTMethodCount] = {};

// The thread whose interface pointer g_env is; set with g_env.
std::thread::id s_creatingThread;

// Null stands for the system clock.
std::atomic<qint64 (*)()> s_clock{nullptr};
std::atomic<int> s_blockRows{HJni::DefaultBlockRows};
std::atomic<jlong> s_collectAboveBytes{HJni::DefaultCollectAboveBytes};

// java.lang.Runtime of the machine: the class as a global reference and the
// methods the heap figures need. Looked up on first use on the creating
// thread; null parts leave the figures at -1.
struct RuntimeIds {
    jclass cls = nullptr;
    jmethodID getRuntime = nullptr;
    jmethodID totalMemory = nullptr;
    jmethodID freeMemory = nullptr;
    jmethodID gc = nullptr;
};

// The static is filled once, with the pointer of the first caller. A failed lookup is kept as well
// and not tried again.
const RuntimeIds &runtimeIds(JNIEnv *env)
{
    static const RuntimeIds ids = [env] {
        RuntimeIds r;
        jclass local = env->FindClass("java/lang/Runtime");
        // The exception test comes first so that it also runs when the class is null, which is
        // when FindClass raises one.
        if (HJni::clearException() || !local)
            return r;
        // Method ids hold only while their class stays loaded, and the static outlives this call's
        // local reference.
        r.cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        r.getRuntime = env->GetStaticMethodID(r.cls, "getRuntime", "()Ljava/lang/Runtime;");
        r.totalMemory = env->GetMethodID(r.cls, "totalMemory", "()J");
        r.freeMemory = env->GetMethodID(r.cls, "freeMemory", "()J");
        r.gc = env->GetMethodID(r.cls, "gc", "()V");
        HJni::clearException();
        return r;
    }();
    return ids;
}

// Committed and free bytes of the heap; false without a machine.
bool heapFigures(JNIEnv *env, jlong &committed, jlong &free, jobject *keep = nullptr)
{
    const RuntimeIds &ids = runtimeIds(env);
    // gc is not required here: the figures can be read without it, and collectAfterRead tests it
    // separately.
    if (!ids.getRuntime || !ids.totalMemory || !ids.freeMemory)
        return false;
    jobject runtime = env->CallStaticObjectMethod(ids.cls, ids.getRuntime);
    if (HJni::clearException() || !runtime)
        return false;
    committed = env->CallLongMethod(runtime, ids.totalMemory);
    free = env->CallLongMethod(runtime, ids.freeMemory);
    const bool ok = !HJni::clearException();
    // With keep, the local reference passes to the caller, who must delete it. Otherwise it is
    // deleted here and *keep is left unchanged.
    if (ok && keep)
        *keep = runtime;
    else
        env->DeleteLocalRef(runtime);
    return ok;
}

// ids[i] belongs to table[i], so a new row must go into the table and its enum at the same
// position. A null class or a foreign thread sets the whole range to null, ids of an earlier
// lookup included.
void lookUp(jclass cls, const MethodEntry *table, jmethodID *ids, int count)
{
    JNIEnv *env = HJni::env();
    for (int i = 0; i < count; ++i) {
        ids[i] = nullptr;
        if (!env || !cls)
            continue;
        ids[i] = env->GetMethodID(cls, table[i].name, table[i].signature);
        // A missing method raises NoSuchMethodError; it stays missing.
        HJni::clearException();
    }
}

} // namespace

JNIEnv *HJni::env()
{
    // A JNI interface pointer is valid on its own thread only, so another thread gets null
    // instead.
    if (!g_env || std::this_thread::get_id() != s_creatingThread)
        return nullptr;
    return g_env;
}

// An index outside the enum gives null, which the wrappers treat like a missing method.
jmethodID HJni::dbMethod(DBMethod m) { return (m >= 0 && m < DBMethodCount) ? s_dbIds[m] : nullptr; }
jmethodID HJni::mtMethod(MTMethod m) { return (m >= 0 && m < MTMethodCount) ? s_mtIds[m] : nullptr; }
// m must lie from 0 to DBMethodCount - 1, here and in the signature getter.
const char *HJni::dbMethodName(DBMethod m) { return s_dbMethods[m].name; }
const char *HJni::dbMethodSignature(DBMethod m) { return s_dbMethods[m].signature; }
const char *HJni::mtMethodName(MTMethod m) { return s_mtMethods[m].name; }
const char *HJni::mtMethodSignature(MTMethod m) { return s_mtMethods[m].signature; }

// Call this on the thread g_env was obtained on. Until then s_creatingThread is the default id,
// which equals no running thread, so env() gives null.
void HJni::bindToCurrentThread() { s_creatingThread = std::this_thread::get_id(); }

// Run this again when a class global changes: the ids belong to the class they were looked up in.
void HJni::lookUpMethods()
{
    lookUp(g_norvaleDBClass, s_dbMethods, s_dbIds, DBMethodCount);
    lookUp(g_norvaleDBMTClass, s_mtMethods, s_mtIds, MTMethodCount);
}

// True only when an exception was pending, so callers use it as the failure test right after a JNI
// call. It has to be cleared before the next ordinary call, which JNI forbids while one is
// pending.
bool HJni::clearException()
{
    JNIEnv *e = env();
    if (!e || !e->ExceptionCheck())
        return false;
    e->ExceptionClear();
    return true;
}

// ---- Calls ----

#define HJNI_CALL(Type, empty, expr)                                                               \
    JNIEnv *e = env();                                                                             \
    if (!e || !obj || !id)                                                                         \
        return empty;                                                                              \
    va_list args;                                                                                  \
    va_start(args, id);                                                                            \
    const Type r = expr;                                                                           \
    va_end(args);                                                                                  \
    if (clearException())                                                                          \
        return empty;                                                                              \
    return r;

// The arguments go through C varargs unchecked, so their types must fit the method's signature: a
// jint for I, a jlong for J. False means a Java false or a call that failed.
bool HJni::callBoolean(jobject obj, jmethodID id, ...)
{
    HJNI_CALL(jboolean, false, e->CallBooleanMethodV(obj, id, args))
}

// A failed call gives 0 too. A reader that must tell NULL from zero asks a second question, as
// readValue does with isNull.
jint HJni::callInt(jobject obj, jmethodID id, ...)
{
    HJNI_CALL(jint, 0, e->CallIntMethodV(obj, id, args))
}

jlong HJni::callLong(jobject obj, jmethodID id, ...)
{
    HJNI_CALL(jlong, 0, e->CallLongMethodV(obj, id, args))
}

jdouble HJni::callDouble(jobject obj, jmethodID id, ...)
{
    HJNI_CALL(jdouble, 0.0, e->CallDoubleMethodV(obj, id, args))
}

#undef HJNI_CALL

// Written out because the macro needs a result to hold and return.
void HJni::callVoid(jobject obj, jmethodID id, ...)
{
    JNIEnv *e = env();
    if (!e || !obj || !id)
        return;
    va_list args;
    va_start(args, id);
    e->CallVoidMethodV(obj, id, args);
    va_end(args);
    clearException();
}

// A Java null and a failed call both give a null text.
QString HJni::callString(jobject obj, jmethodID id, ...)
{
    JNIEnv *e = env();
    if (!e || !obj || !id)
        return QString();
    va_list args;
    va_start(args, id);
    HJavaLocalRef r(e->CallObjectMethodV(obj, id, args));
    va_end(args);
    if (clearException())
        return QString();
    return toQString(static_cast<jstring>(r.get()));
}

QByteArray HJni::callBytes(jobject obj, jmethodID id, ...)
{
    JNIEnv *e = env();
    if (!e || !obj || !id)
        return QByteArray();
    va_list args;
    va_start(args, id);
    HJavaLocalRef r(e->CallObjectMethodV(obj, id, args));
    va_end(args);
    if (clearException())
        return QByteArray();
    return toByteArray(static_cast<jbyteArray>(r.get()));
}

// The caller owns the local reference it gets and should hand it to deleteLocalRef; in a long loop
// such references would otherwise pile up until control returns to Java.
jobject HJni::callObject(jobject obj, jmethodID id, ...)
{
    JNIEnv *e = env();
    if (!e || !obj || !id)
        return nullptr;
    va_list args;
    va_start(args, id);
    jobject r = e->CallObjectMethodV(obj, id, args);
    va_end(args);
    if (clearException()) {
        deleteLocalRef(r);
        return nullptr;
    }
    return r;
}

// Passes no arguments, so init must be a "()V" constructor, as the first row of both tables is.
// The caller owns the local reference.
jobject HJni::newObject(jclass cls, jmethodID init)
{
    JNIEnv *e = env();
    if (!e || !cls || !init)
        return nullptr;
    jobject obj = e->NewObject(cls, init);
    if (clearException()) {
        deleteLocalRef(obj);
        return nullptr;
    }
    return obj;
}

// ---- Texts and bytes ----

jstring HJni::newString(const QString &text)
{
    JNIEnv *e = env();
    if (!e)
        return nullptr;
    // Both sides hold UTF-16, so the units are copied unconverted, and the explicit length lets a
    // NUL inside the text through.
    jstring s = e->NewString(reinterpret_cast<const jchar *>(text.utf16()), text.size());
    clearException();
    return s;
}

QString HJni::toQString(jstring s)
{
    JNIEnv *e = env();
    if (!e || !s)
        return QString();
    const jsize n = e->GetStringLength(s);
    QString out(n, Qt::Uninitialized);
    // The region call copies into our buffer, so no pinned characters need releasing; n counts
    // UTF-16 units, not characters.
    if (n > 0)
        e->GetStringRegion(s, 0, n, reinterpret_cast<jchar *>(out.data()));
    if (clearException())
        return QString();
    return out;
}

QByteArray HJni::toByteArray(jbyteArray a)
{
    JNIEnv *e = env();
    if (!e || !a)
        return QByteArray();
    const jsize n = e->GetArrayLength(a);
    // An empty array is still a value: keep it apart from null.
    QByteArray out(n, Qt::Uninitialized);
    if (n > 0)
        e->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte *>(out.data()));
    if (clearException())
        return QByteArray();
    return out;
}

void HJni::deleteLocalRef(jobject ref)
{
    // A local reference belongs to the thread that received it, so nothing is done on another one.
    if (JNIEnv *e = env(); e && ref)
        e->DeleteLocalRef(ref);
}

// ---- Clock ----

qint64 HJni::currentMSecsSinceEpoch()
{
    // Loaded once into a local: a setClock(nullptr) between the test and the call cannot turn it
    // into a call through null.
    if (qint64 (*clock)() = s_clock.load())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}

// Null brings the system clock back. The function runs on whichever thread asks for the time.
void HJni::setClock(qint64 (*clock)()) { s_clock.store(clock); }

int HJni::blockRows() { return s_blockRows.load(); }
void HJni::setBlockRows(int rows) { s_blockRows.store(rows < 0 ? 0 : rows); }

// ---- Java heap ----

jlong HJni::collectAboveBytes() { return s_collectAboveBytes.load(); }
// With 0, which negative values become, collectAfterRead asks for a collection whenever any heap
// is in use.
void HJni::setCollectAboveBytes(jlong bytes) { s_collectAboveBytes.store(bytes < 0 ? 0 : bytes); }

jlong HJni::heapBytesInUse()
{
    JNIEnv *e = env();
    jlong committed = 0;
    jlong free = 0;
    // totalMemory includes the free part: 100 MB committed with 30 MB free are 70 MB in use. -1
    // means that the figures could not be read.
    return e && heapFigures(e, committed, free) ? committed - free : -1;
}

jlong HJni::heapBytesCommitted()
{
    JNIEnv *e = env();
    jlong committed = 0;
    jlong free = 0;
    return e && heapFigures(e, committed, free) ? committed : -1;
}

// Compares the bytes in use, not the committed ones: with a threshold of 200 MB, 500 MB committed
// and 350 MB free make 150 MB, and nothing is collected.
void HJni::collectAfterRead()
{
    JNIEnv *e = env();
    jlong committed = 0;
    jlong free = 0;
    jobject runtime = nullptr;
    if (!e || !heapFigures(e, committed, free, &runtime))
        return;
    if (committed - free > collectAboveBytes() && runtimeIds(e).gc) {
        e->CallVoidMethod(runtime, runtimeIds(e).gc);
        clearException();
    }
    // heapFigures handed this reference over, so it is deleted whether or not a collection ran.
    e->DeleteLocalRef(runtime);
}
