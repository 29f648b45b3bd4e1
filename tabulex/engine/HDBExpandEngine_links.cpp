// Report parameters written into the hyperlink and repaint-region
// descriptors of a design sheet before its data is fetched. Only the
// parameters are known then; the cell values go in after expansion.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QGraphicsItem>
#include <QRegularExpression>
#include <QUrl>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "spreadsheet/model/HCellData.h"
#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/widget/HGraphicsRectItem.h"
#include "spreadsheet/widget/HGraphicsScene.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/plugins/HPluginLog.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParams.h"

namespace {

namespace ExpandLinksKey {
    constexpr char Params[] = "Params";
    constexpr char Url[] = "Url";
}

using Values = QMap<QString, QString>;

// Which members of a link object take the parameters.
enum LinkMembers { ParamsOnly, ParamsAndUrl };

// How a value goes into the text, by the place it stands: an entry of a
// "Params" list, the part of a URL before its "?", or its query.
enum ValueForm { ListEntry, UrlPath, UrlQuery };
void replaceReferences(QString &text, const Values &values, ValueForm form);

QString compact(const rapidjson::Value &value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

// False for text that is no JSON, and for a document nested deeper than
// template JSON may be: the writer that makes it compact again recurses.
// Numbers are read exactly, so that writing them again keeps their value.
bool parse(const QString &text, rapidjson::Document &doc)
{
    const QByteArray utf8 = text.toUtf8();
    return HJson::parse<rapidjson::kParseFullPrecisionFlag>(doc, utf8);
}

// A "Params" text with the blanks of the design taken out, then the values
// written in: the values keep theirs (New York stays New York).
void writeParams(QString &text, const Values &values)
{
    text.remove(QLatin1Char(' '));
    HDBExpandEngine::replaceLinkParams(text, values);
}

// The text member key of object rewritten by rewrite(QString &); members of
// another kind are left as they are.
template <typename Rewrite>
void substituteMember(rapidjson::Value &object, const char *key,
                      rapidjson::Document::AllocatorType &allocator, Rewrite rewrite)
{
    const auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString())
        return;
    QString text = QString::fromUtf8(member->value.GetString(),
                                     int(member->value.GetStringLength()));
    rewrite(text);
    const QByteArray utf8 = text.toUtf8();
    member->value.SetString(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator);
}

// The hyperlink array with the parameters written into its link objects, as
// compact JSON; false when the text holds no JSON array. cellName names the
// cell whose "Url" is rewritten (ParamsAndUrl) in a warning.
bool rewriteHyperlink(const QString &text, const Values &values, LinkMembers members,
                      const QString &cellName, QString &out)
{
    rapidjson::Document doc;
    if (!parse(text, doc) || !doc.IsArray())
        return false;
    const auto url = [&](QString &link) { link = HDBExpandEngine::linkUrl(link, values, cellName); };
    const auto params = [&](QString &text) { writeParams(text, values); };
    for (rapidjson::Value &link : doc.GetArray()) {
        if (!link.IsObject())
            continue;
        substituteMember(link, ExpandLinksKey::Params, doc.GetAllocator(), params);
        if (members == ParamsAndUrl)
            substituteMember(link, ExpandLinksKey::Url, doc.GetAllocator(), url);
    }
    out = compact(doc);
    return true;
}

// The repaint-region object with the parameters written into its
// "Params", as compact JSON; "{}" for a text that holds no JSON object.
QString rewriteRepaintRegions(const QString &text, const Values &values)
{
    rapidjson::Document doc;
    if (!parse(text, doc) || !doc.IsObject())
        return QStringLiteral("{}");
    substituteMember(doc, ExpandLinksKey::Params, doc.GetAllocator(),
        [&](QString &text) { writeParams(text, values); });
    return compact(doc);
}

template <typename Visit>
void forEachShape(const HDBSheet *sheet, Visit visit)
{
    const HGraphicsScene *scene = sheet ? sheet->getGraphicsSceneP() : nullptr;
    if (!scene)
        return;
    for (QGraphicsItem *item : scene->items()) {
        if (auto *shape = dynamic_cast<HGraphicsRectItem *>(item))
            visit(*shape);
    }
}

} // namespace

// ---- The substitution ----

void HDBExpandEngine::replaceLinkParams(QString &text, const QMap<QString, QString> &values)
{
    replaceReferences(text, values, ListEntry);
}

namespace {

// The references are replaced in one pass over the text, so a value is
// never read again: one holding "@{name}" stays that text. The values are
// the caller's characters; each is written in the form of its place, and a
// reference that names no parameter becomes "null".
void replaceReferences(QString &text, const Values &values, ValueForm form)
{
    if (!text.contains(QLatin1Char('@')))
        return;
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = HReportParams::referencePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.midRef(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString reference = m.captured();
        const auto found = values.constFind(reference.mid(2, reference.size() - 3));
        if (found == values.constEnd()) {
            out += QLatin1String("null");
            continue;
        }
        switch (form) {
        case ListEntry:
            out += HParamValue::listValue(found.value());
            break;
        case UrlPath:
            out += HParamValue::urlPathValue(found.value());
            break;
        case UrlQuery:
            out += QString::fromLatin1(QUrl::toPercentEncoding(found.value()));
            break;
        }
    }
    if (from == 0)
        return;
    out += text.midRef(from);
    text = out;
}

} // namespace

QString HDBExpandEngine::linkUrl(const QString &url, const QMap<QString, QString> &values,
                                 const QString &cellName)
{
    const int query = url.indexOf(QLatin1Char('?'));
    QString head = query < 0 ? url : url.left(query);
    QString tail = query < 0 ? QString() : url.mid(query);
    replaceReferences(head, values, UrlPath);
    replaceReferences(tail, values, UrlQuery);
    const QString result = head + tail;
    const QString scheme = linkScheme(result);
    if (isRefusedLinkScheme(scheme, linkScheme(url))) {
        qCWarning(lcPlugins).noquote() << "the parameters give the link of" << cellName
                                       << "the scheme" << scheme << "; its Url is left empty";
        return QString();
    }
    return result;
}

QString HDBExpandEngine::linkScheme(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i).unicode() <= 0x20)
        ++i;
    QString scheme;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char(':'))
            return scheme.isEmpty() || !scheme.at(0).isLetter() ? QString() : scheme.toLower();
        if (c.unicode() >= 0x80
            || !(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-')
                || c == QLatin1Char('.')))
            return QString();
        scheme += c;
    }
    return QString();
}

bool HDBExpandEngine::isRefusedLinkScheme(const QString &scheme, const QString &designScheme)
{
    return !scheme.isEmpty() && scheme != designScheme && scheme != QLatin1String("http")
        && scheme != QLatin1String("https");
}

QMap<QString, QString> HDBExpandEngine::linkParamValues() const
{
    HTabulex *report = m_designSheet ? m_designSheet->getTabulex() : m_tabulex;
    HReportParams *params = report ? report->getReportParams() : nullptr;
    if (!params)
        return {};
    // A link reads the characters the caller gave, never the SQL text of a
    // value: East, not 'East'; -5, not (-5); a,b for two choices.
    return params->textValues();
}

// ---- The four passes ----

void HDBExpandEngine::replaceCellsHyperlink()
{
    if (!m_cellModelMap)
        return;
    const Values values = linkParamValues();
    const QString sheetName = m_designSheet ? m_designSheet->sheetName() : QString();
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model->m_cellData || model->m_cellData->hyperlink().isEmpty())
            continue;
        const QString cellName = sheetName + QLatin1Char('!') + itos_27(model->m_anchorCell.x())
            + QString::number(model->m_anchorCell.y());
        QString out;
        if (rewriteHyperlink(model->m_cellData->hyperlink(), values, ParamsAndUrl, cellName, out))
            model->m_hyperlinkText = out;
    }
}

void HDBExpandEngine::replaceShapesHyperlink()
{
    const Values values = linkParamValues();
    forEachShape(m_designSheet, [&](HGraphicsRectItem &shape) {
        if (shape.hyperlink().isEmpty())
            return;
        QString out;
        if (rewriteHyperlink(shape.hyperlink(), values, ParamsOnly, QString(), out))
            shape.setHyperlink(out);
    });
}

void HDBExpandEngine::replaceCellsRepaintRegion()
{
    if (!m_cellModelMap)
        return;
    const Values values = linkParamValues();
    for (HDBCellModel *model : qAsConst(*m_cellModelMap)) {
        if (!model->m_dbCellData || model->m_dbCellData->repaintRegions().isEmpty())
            continue;
        model->m_repaintRegionsText =
                rewriteRepaintRegions(model->m_dbCellData->repaintRegions(), values);
    }
}

void HDBExpandEngine::replaceShapesRepaintRegion()
{
    const Values values = linkParamValues();
    forEachShape(m_designSheet, [&](HGraphicsRectItem &shape) {
        if (!shape.repaintRegions().isEmpty())
            shape.setRepaintRegions(rewriteRepaintRegions(shape.repaintRegions(), values));
    });
}
