#pragma once
// The process's Java virtual machine and the Java database classes, as the
// data-access code of the report library reaches them. Private to the
// library's .cpp files (it brings in jni.h).
//
// Threading: the machine is created on one thread, and every Java call goes
// through that thread's interface pointer g_env. HJni::env() answers null on
// any other thread, so a call from elsewhere is skipped like a missing method
// instead of corrupting the machine.
//
// Method ids are looked up once per class, when the classes are found, and
// kept; a method the class lacks stays null for the life of the process and
// the caller skips its step. Every call helper clears a pending Java
// exception after the call and then gives the method's empty value (false, 0,
// null), so an exception never leaks into the next call.
#include <QByteArray>
#include <QMap>
#include <QString>

#include <jni.h>

class QLibrary;

typedef jint(JNICALL *HCreateJavaVMFun)(JavaVM **, void **, void *);

// ---- Process-wide state, created on first use and kept until the process ends ----
extern QLibrary *g_pLib;                      // set by the first createJVM, also when it fails
extern HCreateJavaVMFun g_JNI_CreateJavaVM;
extern JavaVM *g_jvm;
extern JNIEnv *g_env;                         // interface pointer of the creating thread
extern jclass g_norvaleDBClass;               // global references; null when not found
extern jclass g_norvaleDBMTClass;
extern jobject g_norvaleDBMTObj;              // the one NorvaleDBMT object, made on first use
// The connection cache: name -> connected NorvaleDB object (a global
// reference), and name -> the update stamp the object gave when it connected.
// A name is in both maps or in neither.
extern QMap<QString, jobject> g_dbObj;
extern QMap<QString, qint64> g_dbObj1;
extern QString g_currConnName;                // connection the last one-source load used
extern jclass g_jsCls;                        // Java script engine; nothing assigns them
extern jobject g_javaJsScriptEngine;

class HJni {
public:
    // Instance methods of com/norvale/database/NorvaleDB.
    enum DBMethod {
        DBInit, // "<init>" "()V"
        DBSetConnFileName,
        DBGetLastUpdateTime,
        DBGetConnURL,
        DBGetLastConnectTime,
        DBDisConnect,
        DBConnect,
        DBOpen,
        DBGetFieldCount,
        DBGetFieldTypeByIndex,
        DBGetFieldNameByIndex,
        DBNext,
        DBGetStringValueByIndex,
        DBGetBytesValueByIndex,
        DBGetBlobValueByIndex,
        DBGetClobValueByIndex,
        DBGetIntValueByIndex,
        DBGetLongValueByIndex,
        DBGetDoubleValueByIndex,
        DBGetDateValueByIndex,
        DBGetDateTimeValueByIndex,
        DBGetBooleanValueByIndex,
        DBGetIsNullByIndex,
        DBGetValueByIndex,
        DBClose,
        // ---- database names ----
        DBGetTableNames,
        DBGetColumnNames,
        DBGetColumnValues,
        // ---- block reads ----
        DBPrepareBlock,
        DBFetchBlock,
        DBUtf8Text,
        DBGetSpecialTextByIndex,
        DBMethodCount
    };
    // Instance methods of com/norvale/database/NorvaleDBMT.
    enum MTMethod {
        MTInit, // "<init>" "()V"
        MTSetConnFileName,
        MTGetConnURL,
        MTGetDataByMultiThread,
        MTGetStringValueByIndex,
        MTGetBytesValueByIndex,
        MTGetBlobValueByIndex,
        MTGetClobValueByIndex,
        MTGetIntValueByIndex,
        MTGetLongValueByIndex,
        MTGetDoubleValueByIndex,
        MTGetDateValueByIndex,
        MTGetDateTimeValueByIndex,
        MTGetBooleanValueByIndex,
        MTGetIsNullByIndex,
        MTReleaseData,
        MTGetSpecialTextByIndex,
        MTMethodCount
    };

    // g_env on the thread that created the machine; null on any other
    // thread and when there is no machine.
    static JNIEnv *env();
    // The kept id; null when the class or the method is missing.
    static jmethodID dbMethod(DBMethod m);
    static jmethodID mtMethod(MTMethod m);
    // Name and JNI signature of a table entry.
    static const char *dbMethodName(DBMethod m);
    static const char *dbMethodSignature(DBMethod m);
    static const char *mtMethodName(MTMethod m);
    static const char *mtMethodSignature(MTMethod m);
    // Records the calling thread as the one that created the machine; called
    // by createJVM right after the creation set g_env.
    static void bindToCurrentThread();
    // Looks up every method of both tables on the current classes. Called
    // once, by createJVM, after the classes were found.
    static void lookUpMethods();

    // Clears a pending Java exception; true when there was one.
    static bool clearException();

    // Calls an instance method. Null env, object or id make no call and give
    // the empty value; so does an exception, which is cleared.
    static bool callBoolean(jobject obj, jmethodID id, ...);
    static jint callInt(jobject obj, jmethodID id, ...);
    static jlong callLong(jobject obj, jmethodID id, ...);
    static jdouble callDouble(jobject obj, jmethodID id, ...);
    static void callVoid(jobject obj, jmethodID id, ...);
    // A returned java.lang.String read as UTF-16 and released; null text for
    // a null result.
    static QString callString(jobject obj, jmethodID id, ...);
    // A returned byte[] read whole and released; a null array for a null
    // result.
    static QByteArray callBytes(jobject obj, jmethodID id, ...);
    // A returned object as a local reference the caller deletes; null for a
    // null result or an exception.
    static jobject callObject(jobject obj, jmethodID id, ...);
    // A new object of the class through its "()V" constructor, as a local
    // reference; null when that fails.
    static jobject newObject(jclass cls, jmethodID init);

    // A Java string built from the UTF-16 text (so text outside the basic
    // plane survives), as a local reference the caller deletes. Null without
    // a machine.
    static jstring newString(const QString &text);
    // A Java string's UTF-16 content; null text for null. Does not release s.
    static QString toQString(jstring s);
    // A Java byte array's content; a null array for null. Does not release a.
    static QByteArray toByteArray(jbyteArray a);
    // Deletes a local reference (null and no machine are fine).
    static void deleteLocalRef(jobject ref);

    // The class-path option of the machine: "-Djava.class.path=" and, for
    // every "*.jar" of <platformPath>/sqldrivers and then of
    // <platformPath>/extradbengines (each by name, ignoring case), its path
    // followed by ":".
    static QString classPathOption(const QString &platformPath);
    // Where the machine writes its report of a crash of the process: the
    // export folder of the mission when one is set (g_currExportJsonPath),
    // else <platformPath>/logs; never the working folder.
    static QString crashReportFolder(const QString &platformPath);
    // Loads <platformPath>/jre/lib/amd64/server/jvm.so into g_pLib, creates
    // the machine with the library's options, finds both classes and looks up
    // their methods; any failure leaves the process without a machine. Runs
    // once per process (createJVM guards it). `interpreted` false drops
    // "-Djava.compiler=NONE" and serves only the load benchmark's comparison:
    // the library itself always passes true.
    static void startMachine(const QString &platformPath, bool interpreted);

    // Rows a one-source load reads per block (NorvaleDB prepareBlock and
    // fetchBlock); 0 reads value by value, one Java call each. Tests set it
    // to compare both ways and to make small results span blocks.
    static constexpr int DefaultBlockRows = 4096;
    static int blockRows();
    static void setBlockRows(int rows);

    // The Java heap keeps what a read made (its blocks and texts) until a
    // collection, and the machine keeps every page the heap grew to: after a
    // large read that is hundreds of megabytes resident through the whole
    // expansion. Runs a full collection, which shrinks the heap to what stays
    // alive and gives the pages back, when the heap holds more than
    // collectAboveBytes(); smaller reads are not worth its pause (tens of
    // milliseconds). Does nothing without a machine or on another thread.
    static void collectAfterRead();
    static constexpr jlong DefaultCollectAboveBytes = jlong(64) << 20;
    static jlong collectAboveBytes();
    static void setCollectAboveBytes(jlong bytes);
    // Bytes of the Java heap in use (garbage included) and reserved from the
    // system (Runtime totalMemory); -1 without a machine.
    static jlong heapBytesInUse();
    static jlong heapBytesCommitted();

    // Current time in milliseconds since 1970-01-01 00:00 UTC, through the
    // clock that tests may replace (null restores the system clock).
    static qint64 currentMSecsSinceEpoch();
    static void setClock(qint64 (*clock)());
};

// Deletes a local reference when it goes out of scope; the data-access code
// holds every reference a call hands back in one, because local references
// of the creating thread are never freed on their own.
class HJavaLocalRef {
public:
    explicit HJavaLocalRef(jobject ref = nullptr) : m_ref(ref) {}
    ~HJavaLocalRef() { HJni::deleteLocalRef(m_ref); }
    HJavaLocalRef(const HJavaLocalRef &) = delete;
    HJavaLocalRef &operator=(const HJavaLocalRef &) = delete;
    jobject get() const { return m_ref; }
    // Hands the reference over; this object no longer deletes it.
    jobject release()
    {
        jobject r = m_ref;
        m_ref = nullptr;
        return r;
    }
    void reset(jobject ref = nullptr)
    {
        HJni::deleteLocalRef(m_ref);
        m_ref = ref;
    }

private:
    jobject m_ref;
};
