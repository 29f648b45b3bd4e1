#include "tabulex/data/HDBNames.h"

#include "tabulex/data/HJni_p.h"
#include "tabulex/data/HLookupStatement.h"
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
    if (HJni::clearException() || !array.get())
        return false;
    const auto strings = static_cast<jobjectArray>(array.get());
    const jsize count = env->GetArrayLength(strings);
    names.clear();
    for (jsize i = 0; i < count; ++i) {
        HJavaLocalRef element(env->GetObjectArrayElement(strings, i));
        if (HJni::clearException())
            return false;
        const QString text = HJni::toQString(static_cast<jstring>(element.get()));
        names.append(text.isNull() ? QString(QLatin1String("")) : text);
    }
    return true;
}

} // namespace

namespace HDBNames {

bool tableNames(const QString &connName, QStringList &names)
{
    HJavaLocalRef obj(connected(connName));
    return callNames(obj.get(), HJni::DBGetTableNames, names);
}

bool columnNames(const QString &connName, const QString &table, QStringList &names)
{
    HJavaLocalRef obj(connected(connName));
    HJavaLocalRef name(HJni::newString(table));
    return callNames(obj.get(), HJni::DBGetColumnNames, names, name.get());
}

bool isLookupQuery(const QString &sql)
{
    return HLookupStatement::check(sql) == HLookupStatement::Accepted
        && HDBExpandEngine::checkSqlString(sql);
}

bool columnValues(const QString &connName, const QString &sql, int column,
                  const QueryBounds &bounds, QStringList &values)
{
    if (!isLookupQuery(sql))
        return false;
    HJavaLocalRef obj(connected(connName));
    HJavaLocalRef text(HJni::newString(sql));
    const jint seconds = jint(qMax(1, (bounds.timeoutMs + 999) / 1000));
    return callNames(obj.get(), HJni::DBGetColumnValues, values, text.get(), jint(column),
                     jint(qMax(0, bounds.maxRows)), seconds);
}

} // namespace HDBNames
