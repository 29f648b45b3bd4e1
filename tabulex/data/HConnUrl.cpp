/*
 * Checks text from the caller before it becomes part of a connection URL, and rewrites the URL in
 * place. getJREConn runs substituteParams first and resolveDynamicDataFile later, and gives up
 * before connecting when either returns false. Both test their input with the two character checks
 * before they assign to the URL, so a refusal leaves it as it was.
 */
#include "tabulex/data/HConnUrl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

// A parameter reference as the report parameters substitute it.
const QRegularExpression &paramReferenceExpr()
{
    // Inside the brackets "|" is a literal character, so a name may contain it; a digit cannot
    // come first.
    static const QRegularExpression s_expr(QStringLiteral("@\\{[A-Z|a-z|_]+[A-Z|a-z|0-9|_]*\\}"),
                                           QRegularExpression::InvertedGreedinessOption);
    return s_expr;
}

} // namespace

bool HConnUrl::isSafeParamValue(const QString &value)
{
    if (value.contains(QLatin1String("..")))
        return false;
    for (const QChar c : value) {
        const ushort u = c.unicode();
        // Compared with ASCII ranges, so accented letters and non-Latin digits are refused.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || u == '_' || u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool HConnUrl::isPlainFilePath(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    static const QString s_forbidden = QStringLiteral(":?;&=@$%#'\"\\`|<>*");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || s_forbidden.contains(c))
            return false;
    }
    return true;
}

bool HConnUrl::substituteParams(HTabulex *report, QString &url)
{
    if (!report)
        return true;
    HReportParams *params = report->getReportParams();
    if (!params)
        return true;
    if (url.contains(QLatin1Char('@'))) {
        // The value as it stands is checked and put in: a URL has no SQL
        // quotes around a text.
        params->getParamsList();
        QRegularExpressionMatchIterator it = paramReferenceExpr().globalMatch(url);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Drops "@{" and "}": "@{city}" has length 7, so 4 characters from offset 2 give
            // "city".
            const QString name = url.mid(m.capturedStart() + 2, m.capturedLength() - 3);
            if (!isSafeParamValue(params->textValueOf(name))) {
                qCWarning(lcTemplate).noquote()
                    << QStringLiteral("parameter \"%1\" of a connection URL holds a value that "
                                      "is not a plain name (letters, digits, \"_\", \"-\", "
                                      "\".\"): the connection is refused")
                           .arg(name);
                // Every reference is checked before the replacement below, so no half-substituted
                // URL is left behind.
                return false;
            }
        }
    }
    params->replaceParamsAsText(url);
    return true;
}

bool HConnUrl::resolveDynamicDataFile(const QString &additionInfo, const QString &configured,
                                      QString &url)
{
    if (!url.contains(QLatin1String("$DynamicDataFile")))
        return true;
    QString resolved = url;
    const QJsonDocument doc = QJsonDocument::fromJson(additionInfo.toUtf8());
    if (doc.isObject() && doc.object().contains(QLatin1String("DynamicDataFile"))) {
        const QJsonValue v = doc.object().value(QLatin1String("DynamicDataFile"));
        // A member that is present but a number, null or blank is refused; it does not fall back
        // to the configured file.
        if (!v.isString() || !isPlainFilePath(v.toString()))
            return false;
        resolved = v.toString();
    }
    // A plain file path holds no "$", so this applies only when the member is absent and the
    // placeholder is still there.
    if (resolved.contains(QLatin1Char('$')))
        resolved = configured;
    url = resolved;
    return true;
}
