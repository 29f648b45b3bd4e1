/*
 * Streams the source name before each field into one byte array, then wraps that array in a MIME
 * object under the report widget's own type.
 */
#include "designbench/HFieldDrag.h"

#include <QDataStream>
#include <QMimeData>

#include "tabulex/report/HTabulex.h"

QByteArray fieldDragPayload()
{
    const QString source = QStringLiteral("ds19");
    const QString fields[] = {QStringLiteral("地区"), QStringLiteral("销售员"),
                              QStringLiteral("货主地区")};
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writes six strings in all, since ds19 is repeated before each field.
    for (const QString &field : fields)
        out << source << field;
    return bytes;
}

QMimeData *createFieldDragMimeData()
{
    auto *mime = new QMimeData;
    mime->setData(HTabulex::dsMimeType(), fieldDragPayload());
    return mime;
}
