#include "tabulex/data/HFieldValues.h"

#include <QRegularExpression>

namespace HFieldValues {

QString queryFailedMessage(const QString &sourceName)
{
    return QStringLiteral("数据源查询失败：") + sourceName + QStringLiteral("。");
}

QString textFromBytes(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), zero < 0 ? bytes.size() : zero);
}

QString base64Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QVariant dateFromMs(qint64 ms)
{
    if (ms == 0)
        return QVariant(QDate());
    return QVariant(QDateTime::fromMSecsSinceEpoch(ms).date());
}

QVariant dateTimeFromMs(qint64 ms)
{
    if (ms == 0)
        return QVariant(QDateTime());
    return QVariant(QDateTime::fromMSecsSinceEpoch(ms));
}

QString takeUniqueName(const QString &name, QSet<QString> &taken)
{
    QString unique = name;
    while (taken.contains(unique))
        unique += QLatin1Char('1');
    taken.insert(unique);
    return unique;
}

QStringList uniqueNames(const QStringList &names)
{
    QSet<QString> taken;
    QStringList out;
    out.reserve(names.size());
    for (const QString &name : names)
        out.append(takeUniqueName(name, taken));
    return out;
}

QList<FieldReference> fieldReferences(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\[\\S+\\]\\.\\[\\S+\\]"));
    QList<FieldReference> refs;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        FieldReference ref;
        ref.match = it.next().captured(0);
        // "[src].[fld]": without the outer brackets "src].[fld", split at the
        // first full stop; the bracket left on each side goes too.
        const QString inner = ref.match.mid(1, ref.match.size() - 2);
        const int dot = inner.indexOf(QLatin1Char('.'));
        ref.source = inner.left(dot);
        ref.source.chop(1);
        ref.field = inner.mid(dot + 1).mid(1);
        refs.append(ref);
    }
    return refs;
}

QString joinForQuery(const QList<QVariant> &values)
{
    QString out;
    bool first = true;
    for (const QVariant &v : values) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        switch (v.userType()) {
        case QMetaType::QString:
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime: {
            QString text = v.toString();
            text.replace(QLatin1Char('\''), QLatin1String("''"));
            out += QLatin1Char('\'') + text + QLatin1Char('\'');
            break;
        }
        default:
            out += v.toString();
        }
    }
    return out;
}

} // namespace HFieldValues
