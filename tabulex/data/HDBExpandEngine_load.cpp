// Loading data sources into the report object's tables (dsDataMap and
// dsFieldTypeMap): one source at a time through a NorvaleDB result, or every
// plain source in one NorvaleDBMT call. The value rules live in HFieldValues;
// this file only moves values from Java into the tables. Every Java call
// runs on the thread that created the machine (HJni::env() is null
// elsewhere, and the calls are then skipped).
#include "tabulex/engine/HDBExpandEngine.h"

#include "spreadsheet/widget/HGlobal.h"
#include "spreadsheet/widget/HSpreadsheet.h"
#include "tabulex/data/HConnUrl.h"
#include "tabulex/data/HFieldValues.h"
#include "tabulex/data/HJni_p.h"
#include "tabulex/data/HMultiSourceExchange.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDataSource.h"
#include "tabulex/template/HDataSourceList.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

#include <QHash>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const QString s_mergeMark = QStringLiteral("MERGE(");
const QString s_demoQuery = QStringLiteral("select * from 销量 limit 1");

int readFlags()
{
    return g_isForceGetString ? HFieldValues::ForceString : HFieldValues::NoReadFlag;
}

// The failed source is kept as an empty source, so the run does not ask
// the database again, but the failure is reported instead of passing as an
// empty result.
} // namespace

int HDBExpandEngine::reportValueRefused(
    HTabulex *report, const QString &what, const QString &reference)
{
    qCWarning(lcTemplate).noquote()
        << QStringLiteral("%1 is not run: it cannot take the value of %2").arg(what, reference.left(80));
    report->exportErrorInfoFile(
        HErrorIds::ParamValueRefused, QStringLiteral("参数值无法用于查询：") + reference);
    report->setErrorID(HErrorIds::ParamValueRefused);
    return HErrorIds::ParamValueRefused;
}

namespace {

int reportQueryFailed(HTabulex *report, const QString &sourceName)
{
    report->exportErrorInfoFile(
        HFieldValues::ErrorQueryFailed, HFieldValues::queryFailedMessage(sourceName));
    report->setErrorID(HFieldValues::ErrorQueryFailed);
    return HFieldValues::ErrorQueryFailed;
}

void storeEmpty(HTabulex *report, const QString &sourceName)
{
    report->dsFieldTypeMap().insert(sourceName, {});
    report->dsDataMap().insert(sourceName, {});
    report->dropDsGetDataIndex(sourceName);
}

// One column of the current row of a NorvaleDB result, as
// HFieldValues::readValue reads it.
class HResultColumn {
public:
    explicit HResultColumn(jobject obj)
        : m_obj(obj)
    {
    }
    void setColumn(jint column) { m_column = column; }

    QByteArray bytes(qint64 code) const
    {
        const jmethodID id = code == 7 ? m_blob : code == 11 ? m_clob : m_bytes;
        return HJni::callBytes(m_obj, id, m_column);
    }
    QString string() const { return HJni::callString(m_obj, m_string, m_column); }
    int intValue() const { return HJni::callInt(m_obj, m_int, m_column); }
    qlonglong longValue() const { return HJni::callLong(m_obj, m_long, m_column); }
    double doubleValue() const { return HJni::callDouble(m_obj, m_double, m_column); }
    qint64 millis(qint64 code) const
    {
        return HJni::callLong(m_obj, code == 4 ? m_date : m_dateTime, m_column);
    }
    bool boolValue() const { return HJni::callBoolean(m_obj, m_bool, m_column); }
    QString special(qint64) const { return HJni::callString(m_obj, m_special, m_column); }
    bool isNull(qint64 code) const
    {
        return HJni::callBoolean(m_obj, m_isNull, m_column, jint(code));
    }

private:
    jobject m_obj;
    jint m_column = 1;
    const jmethodID m_string = HJni::dbMethod(HJni::DBGetStringValueByIndex);
    const jmethodID m_bytes = HJni::dbMethod(HJni::DBGetBytesValueByIndex);
    const jmethodID m_blob = HJni::dbMethod(HJni::DBGetBlobValueByIndex);
    const jmethodID m_clob = HJni::dbMethod(HJni::DBGetClobValueByIndex);
    const jmethodID m_int = HJni::dbMethod(HJni::DBGetIntValueByIndex);
    const jmethodID m_long = HJni::dbMethod(HJni::DBGetLongValueByIndex);
    const jmethodID m_double = HJni::dbMethod(HJni::DBGetDoubleValueByIndex);
    const jmethodID m_date = HJni::dbMethod(HJni::DBGetDateValueByIndex);
    const jmethodID m_dateTime = HJni::dbMethod(HJni::DBGetDateTimeValueByIndex);
    const jmethodID m_bool = HJni::dbMethod(HJni::DBGetBooleanValueByIndex);
    const jmethodID m_isNull = HJni::dbMethod(HJni::DBGetIsNullByIndex);
    const jmethodID m_special = HJni::dbMethod(HJni::DBGetSpecialTextByIndex);
};

// One column's list while a result is read. A text column keeps its value
// of the row before: sorted results repeat their group texts row after row,
// and an equal value shares the text already made. Texts that come back
// later (a product or a customer in every few rows) share the value made
// the first time, until the column has shown more distinct texts than are
// worth recording.
struct HColumnFill {
    static constexpr int MaxKnownTexts = 4096;

    QList<QVariant> list;
    QByteArray lastBytes;
    QString lastString;
    QVariant lastText;
    QByteArray lastUtf8;
    QHash<QString, QVariant> knownTexts;

    // lastText, just made from lastString, becomes the value met before when
    // there is one; once the table is full, the texts in it are still shared.
    void shareKnown()
    {
        if (lastString.isEmpty())
            return;
        const auto known = knownTexts.constFind(lastString);
        if (known != knownTexts.constEnd())
            lastText = known.value();
        else if (knownTexts.size() < MaxKnownTexts)
            knownTexts.insert(lastString, lastText);
    }

    // A short or long text (codes 9 and 10). Empty texts are kept each as
    // it came, null or not.
    void appendText(QString text)
    {
        if (text.isEmpty() || text != lastString) {
            lastText = QVariant(text);
            lastString = std::move(text);
            shareKnown();
        }
        list.append(lastText);
    }
    // The UTF-16 units of a non-empty text: shares the value before when
    // they match it, without making a text first.
    void appendText(const jchar *units, int size)
    {
        if (size != lastString.size()
            || std::memcmp(units, lastString.utf16(), size_t(size) * sizeof(jchar)) != 0) {
            lastString = QString(reinterpret_cast<const QChar *>(units), size);
            lastText = QVariant(lastString);
            shareKnown();
        }
        list.append(lastText);
    }
    // A text given as its UTF-8 bytes, null for none; decode makes the text
    // of non-empty bytes. Equal bytes share the value before undecoded.
    template <class Decode>
    void appendUtf8(const char *bytes, int size, bool isNull, Decode decode)
    {
        if (size > 0 && size == lastUtf8.size()
            && std::memcmp(bytes, lastUtf8.constData(), size_t(size)) == 0) {
            list.append(lastText);
            return;
        }
        if (isNull) {
            lastUtf8.clear();
            appendText(QString());
        } else if (size == 0) {
            lastUtf8.clear();
            // As a Java empty text reads (HJni::toQString).
            appendText(QString(0, Qt::Uninitialized));
        } else {
            lastUtf8 = QByteArray(bytes, size);
            lastString = decode();
            lastText = QVariant(lastString);
            shareKnown();
            list.append(lastText);
        }
    }
    // The bytes of a code 1 value. Empty bytes are decoded each time: their
    // text is empty, null or not, as the decoder gives it.
    void appendBytesText(QByteArray bytes)
    {
        if (bytes.isEmpty() || bytes != lastBytes) {
            lastText = QVariant(HFieldValues::textFromBytes(bytes));
            lastBytes = std::move(bytes);
        }
        list.append(lastText);
    }
};

// Reads the rest of the result value by value: a Java call per row and per
// value. Returns the rows read.
int readByValue(jobject obj, const QVector<qint64> &codes, int flags, std::vector<HColumnFill> &columns)
{
    const jmethodID next = HJni::dbMethod(HJni::DBNext);
    if (!next || !HJni::dbMethod(HJni::DBGetBlobValueByIndex))
        return 0;
    HResultColumn column(obj);
    int rows = 0;
    while (HJni::callBoolean(obj, next)) {
        for (int c = 0; c < codes.size(); ++c) {
            column.setColumn(jint(c + 1));
            const qint64 code = codes.at(c);
            if (code == 9 || code == 10)
                columns[c].appendText(column.string());
            else if (code == 1 && !(flags & HFieldValues::ForceString))
                columns[c].appendBytesText(column.bytes(1));
            else
                columns[c].list.append(HFieldValues::readValue(column, code, flags));
        }
        ++rows;
    }
    return rows;
}

// One value of a block, answering readValue as the per-value getters would
// have for it.
struct HBlockCell {
    QByteArray data;
    jint intValue_ = 0;
    jlong longValue_ = 0;
    jdouble doubleValue_ = 0;
    jboolean boolValue_ = JNI_FALSE;
    QString special_;
    bool null = false;

    QByteArray bytes(qint64) const { return data; }
    QString string() const { return QString(); } // string columns never come here
    int intValue() const { return intValue_; }
    qlonglong longValue() const { return longValue_; }
    double doubleValue() const { return doubleValue_; }
    qint64 millis(qint64) const { return longValue_; }
    bool boolValue() const { return boolValue_ != JNI_FALSE; }
    QString special(qint64) const { return special_; }
    bool isNull(qint64) const { return null; }
};

// Whether a block value comes with a special text (see readValue).
bool hasSpecialText(jdouble v) { return std::isnan(v); }
bool hasSpecialText(jlong v) { return v == HFieldValues::DateTextMark; }
bool hasSpecialText(jint) { return false; }
bool hasSpecialText(jboolean) { return false; }

// The values of a block's primitive array (read with `region` into
// buffer), each set into the cell's `slot` with its NULL mark (none without
// marks) and its special text (from texts, when the block had any) and
// stored as readValue makes it.
template <class Array, class T>
void appendPrimitives(JNIEnv *env, void (JNIEnv::*region)(Array, jsize, jsize, T *), jarray array,
    int rows, std::vector<T> &buffer, T HBlockCell::*slot, const jboolean *marks,
    jobjectArray texts, HBlockCell &cell, qint64 code, int flags, HColumnFill &fill)
{
    buffer.resize(size_t(rows));
    (env->*region)(static_cast<Array>(array), 0, rows, buffer.data());
    for (int r = 0; r < rows; ++r) {
        const T v = buffer[size_t(r)];
        cell.*slot = v;
        cell.null = marks && marks[r] != JNI_FALSE;
        if (texts && hasSpecialText(v)) {
            const auto text = static_cast<jstring>(env->GetObjectArrayElement(texts, r));
            cell.special_ = HJni::toQString(text);
            env->DeleteLocalRef(text);
        } else {
            cell.special_ = QString();
        }
        fill.list.append(HFieldValues::readValue(cell, code, flags));
    }
    cell.special_ = QString();
}

// Reads the rest of the result a block of rows at a time (NorvaleDB
// prepareBlock and fetchBlock): a Java call per block, the values then
// taken from its arrays. Returns the rows read, or -1 when block reads are
// off or not available, before any row was read.
int readByBlock(jobject obj, const QVector<qint64> &codes, int flags, std::vector<HColumnFill> &columns)
{
    JNIEnv *env = HJni::env();
    const int blockRows = HJni::blockRows();
    const jmethodID prepare = HJni::dbMethod(HJni::DBPrepareBlock);
    const jmethodID fetch = HJni::dbMethod(HJni::DBFetchBlock);
    if (!env || blockRows < 1 || !prepare || !fetch)
        return -1;
    const int n = codes.size();
    if (env->PushLocalFrame(3 * n + 16) != 0) {
        HJni::clearException();
        return -1;
    }
    QVector<HFieldValues::BlockKind> kinds(n);
    QVector<jint> kindNumbers(n);
    for (int c = 0; c < n; ++c) {
        kinds[c] = HFieldValues::blockKind(codes.at(c), flags);
        kindNumbers[c] = jint(kinds[c]);
    }
    jintArray kindArray = env->NewIntArray(n);
    if (kindArray && n > 0)
        env->SetIntArrayRegion(kindArray, 0, n, kindNumbers.constData());
    const jobjectArray block = HJni::clearException()
        ? nullptr
        : static_cast<jobjectArray>(HJni::callObject(obj, prepare, kindArray, jint(blockRows)));
    if (!block || env->GetArrayLength(block) != 3 * n + 2) {
        HJni::clearException();
        env->PopLocalFrame(nullptr);
        return -1;
    }
    QVector<jarray> values(n);
    QVector<jbooleanArray> nullMarks(n);
    QVector<jobjectArray> specialTexts(n);
    for (int c = 0; c < n; ++c) {
        values[c] = static_cast<jarray>(env->GetObjectArrayElement(block, c));
        nullMarks[c] = static_cast<jbooleanArray>(env->GetObjectArrayElement(block, n + c));
        specialTexts[c] = static_cast<jobjectArray>(env->GetObjectArrayElement(block, 2 * n + 1 + c));
    }
    const auto seenArray = static_cast<jbooleanArray>(env->GetObjectArrayElement(block, 2 * n));
    const auto textSeenArray =
        static_cast<jbooleanArray>(env->GetObjectArrayElement(block, 3 * n + 1));
    HJni::clearException();
    // The reader may have chosen another kind for a column.
    if (n > 0) {
        env->GetIntArrayRegion(kindArray, 0, n, kindNumbers.data());
        for (int c = 0; c < n; ++c)
            kinds[c] = HFieldValues::BlockKind(kindNumbers.at(c));
    }
    const jmethodID utf8Text = HJni::dbMethod(HJni::DBUtf8Text);
    for (int c = 0; c < n; ++c) {
        const bool known = kinds.at(c) >= HFieldValues::KindString
            && kinds.at(c) <= HFieldValues::KindUtf8;
        if (!known || (kinds.at(c) == HFieldValues::KindUtf8 && !utf8Text)) {
            HJni::clearException();
            env->PopLocalFrame(nullptr);
            return -1;
        }
    }
    HJni::clearException();

    QVector<jboolean> seen(n);
    QVector<jboolean> textSeen(n);
    QVector<jboolean> nulls(blockRows);
    std::vector<jint> ints;
    std::vector<jlong> longs;
    std::vector<jdouble> doubles;
    std::vector<jboolean> bools;
    QVector<jchar> units;
    std::vector<char> utf8;
    HBlockCell cell;
    int total = 0;
    for (;;) {
        // The Java side fills at most the rows asked for; the buffers below
        // are sized by that, so a larger answer is cut there.
        const int rows = qMin(HJni::callInt(obj, fetch), blockRows);
        if (rows <= 0)
            break;
        if (n > 0 && seenArray)
            env->GetBooleanArrayRegion(seenArray, 0, n, seen.data());
        if (n > 0 && textSeenArray)
            env->GetBooleanArrayRegion(textSeenArray, 0, n, textSeen.data());
        for (int c = 0; c < n; ++c) {
            const qint64 code = codes.at(c);
            HColumnFill &fill = columns[c];
            // The first block's rows; later ones grow the list as appending
            // does, never by exactly one block at a time.
            if (total == 0)
                fill.list.reserve(rows);
            // NULL marks only where the block had a NULL in this column.
            const jboolean *marks = nullptr;
            if (seen.at(c) && nullMarks.at(c)) {
                env->GetBooleanArrayRegion(nullMarks.at(c), 0, rows, nulls.data());
                marks = nulls.constData();
            }
            // Special texts only where the block had one in this column.
            const jobjectArray texts = textSeen.at(c) ? specialTexts.at(c) : nullptr;
            switch (kinds.at(c)) {
            case HFieldValues::KindString: {
                const auto array = static_cast<jobjectArray>(values.at(c));
                const bool shared = code == 9 || code == 10;
                for (int r = 0; r < rows; ++r) {
                    const auto text = static_cast<jstring>(env->GetObjectArrayElement(array, r));
                    const jsize size = text ? env->GetStringLength(text) : 0;
                    if (shared && size > 0) {
                        if (units.size() < size)
                            units.resize(size);
                        env->GetStringRegion(text, 0, size, units.data());
                        fill.appendText(units.constData(), size);
                    } else if (shared) {
                        fill.appendText(HJni::toQString(text));
                    } else {
                        fill.list.append(QVariant(HJni::toQString(text)));
                    }
                    env->DeleteLocalRef(text);
                }
                break;
            }
            case HFieldValues::KindUtf8: {
                const auto array = static_cast<jobjectArray>(values.at(c));
                const bool shared = code == 9 || code == 10;
                for (int r = 0; r < rows; ++r) {
                    const auto bytes = static_cast<jbyteArray>(env->GetObjectArrayElement(array, r));
                    const jsize size = bytes ? env->GetArrayLength(bytes) : 0;
                    if (utf8.size() < size_t(size))
                        utf8.resize(size_t(size));
                    if (size > 0)
                        env->GetByteArrayRegion(bytes, 0, size, reinterpret_cast<jbyte *>(utf8.data()));
                    const auto decode = [&] {
                        if (HFieldValues::plainUtf8(utf8.data(), size))
                            return QString::fromUtf8(utf8.data(), size);
                        // The driver's own decoding, for bytes where ours may differ.
                        HJavaLocalRef text(HJni::callObject(obj, utf8Text, bytes));
                        return HJni::toQString(static_cast<jstring>(text.get()));
                    };
                    if (shared) {
                        fill.appendUtf8(utf8.data(), size, !bytes, decode);
                    } else if (!bytes) {
                        fill.list.append(QVariant(QString()));
                    } else if (size == 0) {
                        fill.list.append(QVariant(QString(0, Qt::Uninitialized)));
                    } else {
                        fill.list.append(QVariant(decode()));
                    }
                    env->DeleteLocalRef(bytes);
                }
                break;
            }
            case HFieldValues::KindAnyText:
            case HFieldValues::KindClob:
            case HFieldValues::KindBlob: {
                const auto array = static_cast<jobjectArray>(values.at(c));
                for (int r = 0; r < rows; ++r) {
                    const auto bytes = static_cast<jbyteArray>(env->GetObjectArrayElement(array, r));
                    if (code == 1) {
                        fill.appendBytesText(HJni::toByteArray(bytes));
                    } else {
                        cell.data = HJni::toByteArray(bytes);
                        fill.list.append(HFieldValues::readValue(cell, code, flags));
                    }
                    env->DeleteLocalRef(bytes);
                }
                cell.data = QByteArray();
                break;
            }
            case HFieldValues::KindInt:
                appendPrimitives(env, &JNIEnv::GetIntArrayRegion, values.at(c), rows, ints,
                    &HBlockCell::intValue_, marks, nullptr, cell, code, flags, fill);
                break;
            case HFieldValues::KindLong:
            case HFieldValues::KindDate:
            case HFieldValues::KindDateTime:
                appendPrimitives(env, &JNIEnv::GetLongArrayRegion, values.at(c), rows, longs,
                    &HBlockCell::longValue_, marks, texts, cell, code, flags, fill);
                break;
            case HFieldValues::KindDouble:
                appendPrimitives(env, &JNIEnv::GetDoubleArrayRegion, values.at(c), rows, doubles,
                    &HBlockCell::doubleValue_, marks, texts, cell, code, flags, fill);
                break;
            case HFieldValues::KindBoolean:
                appendPrimitives(env, &JNIEnv::GetBooleanArrayRegion, values.at(c), rows, bools,
                    &HBlockCell::boolValue_, marks, nullptr, cell, code, flags, fill);
                break;
            }
        }
        HJni::clearException();
        total += rows;
        if (rows < blockRows)
            break;
    }
    env->PopLocalFrame(nullptr);
    return total;
}

// One value of a fetched multi-source reply: source index, field index and
// row as the reply numbers them.
class HReplyValue {
public:
    explicit HReplyValue(jobject obj)
        : m_obj(obj)
    {
    }
    void setPosition(jint source, jint field, jint row)
    {
        m_source = source;
        m_field = field;
        m_row = row;
    }

    QByteArray bytes(qint64 code) const
    {
        const jmethodID id = code == 7 ? m_blob : code == 11 ? m_clob : m_bytes;
        return HJni::callBytes(m_obj, id, m_source, m_field, m_row);
    }
    QString string() const { return HJni::callString(m_obj, m_string, m_source, m_field, m_row); }
    int intValue() const { return HJni::callInt(m_obj, m_int, m_source, m_field, m_row); }
    qlonglong longValue() const { return HJni::callLong(m_obj, m_long, m_source, m_field, m_row); }
    double doubleValue() const
    {
        return HJni::callDouble(m_obj, m_double, m_source, m_field, m_row);
    }
    qint64 millis(qint64 code) const
    {
        return HJni::callLong(m_obj, code == 4 ? m_date : m_dateTime, m_source, m_field, m_row);
    }
    bool boolValue() const { return HJni::callBoolean(m_obj, m_bool, m_source, m_field, m_row); }
    QString special(qint64) const
    {
        return HJni::callString(m_obj, m_special, m_source, m_field, m_row);
    }
    // Concerns the field's last read, which is the value just read.
    bool isNull(qint64 code) const
    {
        return HJni::callBoolean(m_obj, m_isNull, m_source, m_field, jint(code));
    }

private:
    jobject m_obj;
    jint m_source = 0;
    jint m_field = 0;
    jint m_row = 0;
    const jmethodID m_string = HJni::mtMethod(HJni::MTGetStringValueByIndex);
    const jmethodID m_bytes = HJni::mtMethod(HJni::MTGetBytesValueByIndex);
    const jmethodID m_blob = HJni::mtMethod(HJni::MTGetBlobValueByIndex);
    const jmethodID m_clob = HJni::mtMethod(HJni::MTGetClobValueByIndex);
    const jmethodID m_int = HJni::mtMethod(HJni::MTGetIntValueByIndex);
    const jmethodID m_long = HJni::mtMethod(HJni::MTGetLongValueByIndex);
    const jmethodID m_double = HJni::mtMethod(HJni::MTGetDoubleValueByIndex);
    const jmethodID m_date = HJni::mtMethod(HJni::MTGetDateValueByIndex);
    const jmethodID m_dateTime = HJni::mtMethod(HJni::MTGetDateTimeValueByIndex);
    const jmethodID m_bool = HJni::mtMethod(HJni::MTGetBooleanValueByIndex);
    const jmethodID m_isNull = HJni::mtMethod(HJni::MTGetIsNullByIndex);
    const jmethodID m_special = HJni::mtMethod(HJni::MTGetSpecialTextByIndex);
};

// Every value of one replied source, field by field in ascending index
// order, into a field map (a list per field with at least one row) and a
// type map (every field).
void readReplySource(jobject obj, const HMultiSourceReplySource &source, int flags,
    QMap<QString, QList<QVariant>> &fields, QMap<QString, qint64> &types)
{
    HReplyValue value(obj);
    for (const HMultiSourceReplyField &field : source.fields) {
        if (source.count > 0) {
            QList<QVariant> &list = fields[field.name];
            // The count comes from the reply: reserve no more than a
            // plausible result, let a larger one grow.
            list.reserve(qMin(source.count, 1 << 20));
            for (int row = 0; row < source.count; ++row) {
                value.setPosition(source.index, field.index, row);
                list.append(HFieldValues::readValue(value, field.type, flags));
            }
        }
        types.insert(field.name, field.type);
    }
}

// The multi-source object of the process, made on first use.
jobject multiSourceObject()
{
    JNIEnv *env = HJni::env();
    if (!env)
        return nullptr;
    if (!g_norvaleDBMTObj) {
        HJavaLocalRef obj(HJni::newObject(g_norvaleDBMTClass, HJni::mtMethod(HJni::MTInit)));
        if (obj.get())
            g_norvaleDBMTObj = env->NewGlobalRef(obj.get());
    }
    return g_norvaleDBMTObj;
}

QString callWithText(jobject obj, jmethodID id, const QString &text)
{
    HJavaLocalRef arg(HJni::newString(text));
    return HJni::callString(obj, id, arg.get());
}

} // namespace

// ---- One source ----

int HDBExpandEngine::copyTableToList(HDataSource &source, HTabulex *report)
{
    return copyTableToList(source, report, QVector<HQueryInsert>());
}

int HDBExpandEngine::copyTableToList(
    HDataSource &source, HTabulex *report, const QVector<HQueryInsert> &placed)
{
    if (!report)
        return 0;
    const QString name = source.dataSourceName();
    const QString connName = source.connName();
    HTimingLog log;

    jobject connected = nullptr;
    const int conn = getJREConn(report, connName, connected);
    HJavaLocalRef obj(connected);
    if (conn == JREConnNoObject)
        return JREConnNoObject;
    log.add(QStringLiteral("conn name: "), connName);
    log.addElapsed(QStringLiteral("conn time: "));
    // A refused URL never reaches the database: the object may still be
    // connected to what the connection named before.
    if (conn == JREConnUrlRefused) {
        storeEmpty(report, name);
        return reportQueryFailed(report, name);
    }
    g_currConnName = connName;
    const QString url = callWithText(obj.get(), HJni::dbMethod(HJni::DBGetConnURL), connName);
    log.add(QStringLiteral("conn url: "), maskCredentials(url));
    HSqlReader::Dialect dialect;
    const bool known = HSqlReader::dialectOfUrl(url, dialect);

    bool failed = false;
    if (jmethodID open = HJni::dbMethod(HJni::DBOpen)) {
        // While this source's references are filled in, a reference back to
        // it (directly or through other sources) finds it loading and stops.
        m_loadingSources.insert(name);
        const QString sql = queryText(report, source.queryStr(), placed, known ? &dialect : nullptr);
        m_loadingSources.remove(name);
        // A value that no place of the query can hold: the query is not run.
        if (sql.isEmpty() && report->getReportParams()) {
            const QString refused = report->getReportParams()->takeRefusal();
            if (!refused.isEmpty()) {
                storeEmpty(report, name);
                return reportValueRefused(
                    report, QStringLiteral("the query of data source \"%1\"").arg(name), refused);
            }
        }

        log.restart();
        HJavaLocalRef text(HJni::newString(sql));
        const bool opened = HJni::callBoolean(obj.get(), open, text.get(), jint(0));
        log.add(QStringLiteral("open success: "), qint64(opened ? 1 : 0));
        log.addElapsed(QStringLiteral("open time: "));
        saveSqlLog(report, report->currModelName(), report->userInfoStr(), report->missionID(),
            report->paramsStr(), HBoundQuery::logText(sql));
        failed = !opened;
    }
    if (failed) {
        storeEmpty(report, name);
        return reportQueryFailed(report, name);
    }

    log.restart();
    const int count = HJni::callInt(obj.get(), HJni::dbMethod(HJni::DBGetFieldCount));
    QVector<qint64> codes(qMax(count, 0));
    const jmethodID typeOf = HJni::dbMethod(HJni::DBGetFieldTypeByIndex);
    for (int c = 0; c < codes.size(); ++c) {
        codes[c] = HJni::callInt(obj.get(), typeOf, jint(c + 1));
        log.add(QStringLiteral("copyTableToList fieldType: "), codes[c]);
    }
    QStringList names;
    QSet<QString> taken;
    const jmethodID nameOf = HJni::dbMethod(HJni::DBGetFieldNameByIndex);
    for (int c = 0; c < codes.size(); ++c) {
        const QString fieldName = HJni::callString(obj.get(), nameOf, jint(c + 1));
        names.append(HFieldValues::takeUniqueName(
            fieldName.isNull() ? QString(QLatin1String("")) : fieldName, taken));
    }
    QMap<QString, qint64> types;
    for (int c = 0; c < codes.size(); ++c)
        types.insert(names.at(c), codes.at(c));
    report->dsFieldTypeMap().insert(name, types);

    // Columns fill their own lists; the field map gets them after the last
    // row, so a result without rows leaves it empty.
    std::vector<HColumnFill> columns(codes.size());
    const int flags = readFlags();
    int rows = readByBlock(obj.get(), codes, flags, columns);
    if (rows < 0)
        rows = readByValue(obj.get(), codes, flags, columns);
    QMap<QString, QList<QVariant>> fields;
    if (rows > 0) {
        for (int c = 0; c < codes.size(); ++c)
            fields.insert(names.at(c), std::move(columns[c].list));
    }
    report->dsDataMap().insert(name, fields);
    report->dropDsGetDataIndex(name);
    log.addElapsed(QStringLiteral("copy data time : "));
    log.add(QStringLiteral(" count: "), rows);
    HJni::collectAfterRead();
    return 0;
}

QList<QVariant> HDBExpandEngine::findDataListValue(const QString &dsName, const QString &fieldName)
{
    HTabulex *report = m_tabulex;
    if (!report)
        return {};
    QMap<QString, QMap<QString, QList<QVariant>>> &data = report->dsDataMap();
    if (!data.contains(dsName)) {
        // A source that is loading asks for itself through its references:
        // the cycle stops here with no values.
        if (m_loadingSources.contains(dsName)) {
            reportQueryFailed(report, dsName);
            return {};
        }
        if (HDataSource *ds = report->dataSource(dsName))
            (void)copyTableToList(*ds, report);
    }
    const auto source = data.constFind(dsName);
    if (source == data.constEnd())
        return {};
    return source->value(fieldName);
}

QVector<HQueryInsert> HDBExpandEngine::fieldInserts(const QString &text, int from, int to)
{
    QVector<HQueryInsert> inserts;
    const QString stretch = text.mid(from, to - from);
    for (const HFieldValues::FieldReference &ref : HFieldValues::fieldReferences(stretch)) {
        const QList<QVariant> values = findDataListValue(ref.source, ref.field);
        const qint64 code = m_tabulex
            ? m_tabulex->dsFieldTypeMap().value(ref.source).value(ref.field, 0) : 0;
        inserts.append({ from + ref.start, int(ref.match.size()),
            HFieldValues::queryLiteral(values, code) });
        // A reference that names no source or field gives no values, as an
        // unknown field of a cell does: said once, naming the reference. A
        // source whose query failed is reported apart.
        if (!m_tabulex || m_warnedFieldReferences.contains(ref.match))
            continue;
        const auto &data = m_tabulex->dsDataMap();
        const auto source = data.constFind(ref.source);
        QString fault;
        if (source == data.constEnd())
            fault = QStringLiteral("names no data source of the template");
        else if (!source->isEmpty() && !source->contains(ref.field))
            fault = QStringLiteral("names no field that the query of data source \"%1\" returns")
                        .arg(ref.source);
        if (fault.isEmpty())
            continue;
        m_warnedFieldReferences.insert(ref.match);
        qCWarning(lcTemplate).noquote()
            << QStringLiteral("a query's reference %1 %2: it gives no values").arg(ref.match, fault);
    }
    return inserts;
}

QString HDBExpandEngine::queryText(HTabulex *report, const QString &query,
    const QVector<HQueryInsert> &placed, const HSqlReader::Dialect *dialect)
{
    // The placed stretches first, references in the author's text between
    // them; a reference cannot reach across a placed stretch.
    QVector<HQueryInsert> inserts;
    int from = 0;
    for (const HQueryInsert &p : placed) {
        inserts += fieldInserts(query, from, p.start);
        inserts.append(p);
        from = p.start + p.length;
    }
    inserts += fieldInserts(query, from, query.size());

    QString text = query;
    if (report && report->getReportParams())
        report->getReportParams()->replaceParamsStr(text, inserts, dialect);
    return text;
}

int HDBExpandEngine::copyAllTableToList(HTabulex *report)
{
    if (!report)
        return 0;
    // Names first: a load may load the sources its query refers to.
    const QStringList names = report->dataSourceList()->dataSourceNames();
    for (const QString &name : names) {
        if (report->dsDataMap().contains(name))
            continue;
        if (HDataSource *ds = report->dataSource(name))
            (void)copyTableToList(*ds, report);
    }
    return 0;
}

// ---- All sources in one call ----

void HDBExpandEngine::copyTableToListByMT(HTabulex *report)
{
    if (!report)
        return;
    const jobject obj = multiSourceObject();
    if (!obj)
        return;
    const jmethodID setFile = HJni::mtMethod(HJni::MTSetConnFileName);
    if (!setFile)
        return;
    {
        HJavaLocalRef path(HJni::newString(HSpreadsheet::getConnFilePath()));
        HJni::callBoolean(obj, setFile, path.get());
    }
    const jmethodID getUrl = HJni::mtMethod(HJni::MTGetConnURL);
    if (!getUrl)
        return;

    HMultiSourceRequest request;
    const QStringList names = report->dataSourceList()->dataSourceNames();
    for (const QString &name : names) {
        HDataSource *ds = report->dataSource(name);
        // Merged sources are built from the others later; a query that
        // needs other sources' values is loaded on its own, after them.
        if (!ds || ds->queryStr().contains(s_mergeMark)
            || !HFieldValues::fieldReferences(ds->queryStr()).isEmpty())
            continue;
        QString url = callWithText(obj, getUrl, ds->connName());
        if (url.isNull())
            continue;
        // The connection step's rule holds here too: a parameter value that
        // would change what the URL connects to keeps the source out.
        if (!HConnUrl::substituteParams(report, url))
            continue;
        QString sql = ds->queryStr();
        HSqlReader::Dialect dialect;
        const bool known = HSqlReader::dialectOfUrl(url, dialect);
        // A refused value leaves the source to the load of its own, which
        // says why.
        if (!report->getReportParams()->replaceParamsStr(
                sql, QVector<HQueryInsert>(), known ? &dialect : nullptr)) {
            report->getReportParams()->takeRefusal();
            continue;
        }
        request.addSource(name, ds->connName(), url, sql);
    }
    const QByteArray json = request.toJson();

    const jmethodID fetch = HJni::mtMethod(HJni::MTGetDataByMultiThread);
    if (!fetch)
        return;
    HTimingLog log;
    const QString reply = callWithText(obj, fetch, QString::fromUtf8(json));
    log.addElapsed(QStringLiteral("java getDataByMultiThread time: "));
    log.add(QStringLiteral("dataInfo: "), maskCredentials(QString::fromUtf8(json)));
    log.add(QStringLiteral("dataInfo1: "), reply);
    if (reply.isNull())
        return;

    HMultiSourceReply parsed;
    if (parsed.parse(reply.toUtf8())) {
        const int flags = readFlags();
        for (const HMultiSourceReplySource &source : parsed.sources()) {
            QMap<QString, QList<QVariant>> fields;
            QMap<QString, qint64> types;
            readReplySource(obj, source, flags, fields, types);
            report->dsDataMap().insert(source.name, fields);
            report->dsFieldTypeMap().insert(source.name, types);
            report->dropDsGetDataIndex(source.name);
            if (request.contains(source.name))
                saveSqlLog(report, report->currModelName(), report->userInfoStr(),
                    report->missionID(), report->paramsStr(),
                    HBoundQuery::logText(request.query(source.name)));
        }
    }
    HJni::callVoid(obj, HJni::mtMethod(HJni::MTReleaseData));
    HJni::collectAfterRead();
}

void HDBExpandEngine::testConnMT()
{
    JNIEnv *env = HJni::env();
    if (!env)
        return;
    HJavaLocalRef made(HJni::newObject(g_norvaleDBMTClass, HJni::mtMethod(HJni::MTInit)));
    if (g_norvaleDBMTObj)
        env->DeleteGlobalRef(g_norvaleDBMTObj);
    g_norvaleDBMTObj = made.get() ? env->NewGlobalRef(made.get()) : nullptr;
    const jobject obj = g_norvaleDBMTObj;

    const jmethodID setFile = HJni::mtMethod(HJni::MTSetConnFileName);
    if (!setFile)
        return;
    {
        HJavaLocalRef path(HJni::newString(HSpreadsheet::getConnFilePath()));
        HJni::callBoolean(obj, setFile, path.get());
    }
    const QString demo = QStringLiteral("demo");
    QString url = callWithText(obj, HJni::mtMethod(HJni::MTGetConnURL), demo);
    if (url.isNull())
        url = QLatin1String("");

    HMultiSourceRequest request;
    request.addSource(QStringLiteral("ds1"), demo, url, s_demoQuery);
    request.addSource(QStringLiteral("ds2"), demo, url, s_demoQuery);
    const QString reply = callWithText(
        obj, HJni::mtMethod(HJni::MTGetDataByMultiThread), QString::fromUtf8(request.toJson()));
    if (reply.isNull())
        return;
    HMultiSourceReply parsed;
    if (parsed.parse(reply.toUtf8())) {
        for (const HMultiSourceReplySource &source : parsed.sources()) {
            QMap<QString, QList<QVariant>> fields;
            QMap<QString, qint64> types;
            readReplySource(obj, source, readFlags() | HFieldValues::ClobAsString, fields, types);
        }
    }
    HJni::callVoid(obj, HJni::mtMethod(HJni::MTReleaseData));
}
