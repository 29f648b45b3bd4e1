// A custom cell painter for the tests: records every call so that a test can
// read back the arguments through recordedCalls(). Built as the module
// "CellCustomPainter.so" that a workbook loads from the platform folder.
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace {
QStringList s_calls;
}

extern "C" {

Q_DECL_EXPORT void cellCustomPaintFun(QPainter *painter, QString sheetName, int col, int row,
                                      QString text, QString showText, QRectF rect, QString memo)
{
    s_calls << QStringLiteral("%1|%2|%3|%4|%5|%6|%7,%8,%9,%10|%11")
                   .arg(painter ? QStringLiteral("painter") : QStringLiteral("null"), sheetName)
                   .arg(col)
                   .arg(row)
                   .arg(text, showText)
                   .arg(rect.x())
                   .arg(rect.y())
                   .arg(rect.width())
                   .arg(rect.height())
                   .arg(memo);
}

Q_DECL_EXPORT QStringList *recordedCalls()
{
    return &s_calls;
}
}
