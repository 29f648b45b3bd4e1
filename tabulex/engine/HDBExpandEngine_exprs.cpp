// Run-time expression passes: expressions, conditions, comments and control
// show conditions over the expanded grid, and the expressions inside the
// option documents of plug-ins.
#include "tabulex/engine/HDBExpandEngine.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

#include <algorithm>

#include <rapidjson/document.h>

#include "spreadsheet/model/HColumnAttribute.h"
#include "spreadsheet/model/HErrorIds.h"
#include "spreadsheet/model/HJson_p.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "tabulex/engine/HDBCellExpander.h"
#include "tabulex/engine/HDBCellModel.h"
#include "tabulex/engine/HSpreadJSEngine.h"
#include "tabulex/engine/HValueMarks.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/report/HTimingLog.h"
#include "tabulex/template/HDBCellData.h"
#include "tabulex/template/HDBSheet.h"
#include "tabulex/template/HReportParams.h"

namespace {

// A plug-in text is resolved again while its references keep yielding new
// items; each round must change the text, and no text gets more rounds than
// this (a value that reads as a reference again would go on for ever).
constexpr int MaxPluginRounds = 32;

const QRegularExpression &fieldTokenExpr()
{
    static const QRegularExpression e(QStringLiteral("\\[\\S+?\\].\\[\\S+?\\]"));
    return e;
}

const QRegularExpression &sourceTokenExpr()
{
    static const QRegularExpression e(QStringLiteral("\\[\\S+?\\]"));
    return e;
}

QString infiniteText(const HTabulex *report)
{
    return report ? report->showInfiniteStr() : QString();
}

// "[source].[field]" -> source and field: split at the first ".", the
// source without the first and last character of the part before it, the
// field without the character after the "." and the last character. False
// without a ".": such a token names nothing.
bool splitFieldToken(const QString &token, QString &source, QString &field)
{
    const int dot = token.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    source = token.left(dot).mid(1);
    source.chop(1);
    field = token.mid(dot + 2);
    field.chop(1);
    return true;
}

// A text as a JSON string: quotes, backslashes and control characters
// escaped, everything else as it is.
void appendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
}

} // namespace

// ---- Expression sweeps ----

void HDBExpandEngine::generateAllExprExpanderListByOrder()
{
    HTimingLog log;
    m_exprExpandersByCell.clear();

    // The open list follows the list of expression expanders: new entries
    // join it, and once the list has been emptied (between the two series
    // of sweeps) only what it holds since takes part.
    if (m_openExprSeen > m_exprExpanders.size()
        || (m_openExprSeen > 0 && m_exprExpanders.at(m_openExprSeen - 1) != m_lastSeenExpr)) {
        m_openExprExpanders.clear();
        m_openExprSeen = 0;
    }
    for (int i = m_openExprSeen; i < m_exprExpanders.size(); ++i)
        m_openExprExpanders.append(m_exprExpanders.at(i));
    m_openExprSeen = m_exprExpanders.size();
    m_lastSeenExpr = m_openExprSeen > 0 ? m_exprExpanders.last() : nullptr;

    // Computed expanders leave the open list for good; the rest, in list
    // order, go under their output cell (a later one with the same cell
    // replaces an earlier one, which a later pass picks up).
    int kept = 0;
    for (int i = 0; i < m_openExprExpanders.size(); ++i) {
        HDBCellExpander *e = m_openExprExpanders.at(i);
        if (m_calculatedExpanders.contains(e))
            continue;
        m_openExprExpanders[kept++] = e;
        m_exprExpandersByCell.insert(
            HCell(m_columnIndexes.value(e->m_firstColumn), m_rowIndexes.value(e->m_firstRow)), e);
    }
    m_openExprExpanders.erase(m_openExprExpanders.begin() + kept, m_openExprExpanders.end());

    log.addElapsed(QStringLiteral("generateAllExprExpanderListByOrder time: "));
    log.add(QStringLiteral(" count: "), qint64(m_exprExpandersByCell.size()));
}

int HDBExpandEngine::parseAllExpressions(
    int &remaining, bool, bool isExportPDF, bool, bool isExportDoc)
{
    HTimingLog log;
    log.add(QStringLiteral("parseAllExpressions: start."), QString());

    const bool spread = m_tabulex && m_tabulex->isSpreadReport();
    const bool notCalc = m_tabulex && m_tabulex->isNotCalcExpr();
    // A spread report written neither to PDF nor to DOC may keep its
    // formulas; every other output shows computed values.
    const bool evaluate = (isExportPDF || isExportDoc || !spread) ? true : !notCalc;
    const QString infinite = infiniteText(m_tabulex);

    // A formula that waits for another open one (of this sheet, or of a sheet
    // it names) has that one computed first, then is tried again: a chain of
    // formulas each naming the next is computed in one pass instead of one
    // pass a link. Each expander is tried at most once more per expander it
    // waits for, and one that waits for a formula of the current chain (a
    // cycle) or for one given up is given up in this pass, so the pass parses
    // each formula a bounded number of times and cycles stay open for the
    // caller's error.
    struct Link {
        HDBExpandEngine *engine;
        HDBCellExpander *expander;
    };
    // The open formulas of each engine met: this engine's as this pass takes
    // them, another's from its list (made once, when a chain first reaches it).
    QHash<const HDBExpandEngine *, QSet<HDBCellExpander *>> open;
    QSet<HDBCellExpander *> inPass;
    for (auto it = m_exprExpandersByCell.cbegin(); it != m_exprExpandersByCell.cend(); ++it)
        inPass.insert(it.value());
    open.insert(this, inPass);
    auto isOpen = [&open](HDBExpandEngine *engine, HDBCellExpander *x) {
        auto found = open.find(engine);
        if (found == open.end()) {
            found = open.insert(engine, QSet<HDBCellExpander *>());
            for (HDBCellExpander *candidate : qAsConst(engine->m_exprExpanders))
                found->insert(candidate);
        }
        return found->contains(x) && !engine->m_calculatedExpanders.contains(x);
    };
    QSet<HDBCellExpander *> givenUp;
    QSet<HDBCellExpander *> onChain;
    QVector<Link> chain;
    for (auto it = m_exprExpandersByCell.cbegin(); it != m_exprExpandersByCell.cend(); ++it) {
        if (HTabulex::s_errorID != 0)
            break;
        if (m_calculatedExpanders.contains(it.value()) || givenUp.contains(it.value()))
            continue;
        chain = { Link{ this, it.value() } };
        onChain = { it.value() };
        while (!chain.isEmpty() && HTabulex::s_errorID == 0) {
            const Link link = chain.last();
            HDBExpandEngine *engine = link.engine;
            HDBCellExpander *e = link.expander;
            const int rc
                = engine->parseOneExpression(e, remaining, evaluate, spread, notCalc, infinite);
            // A formula kept as it stands (rc 2 of kept formulas) waits for nothing.
            const bool waits = (rc == 1 || rc == 2) && !engine->m_calculatedExpanders.contains(e);
            HDBCellExpander *blocker = waits ? engine->m_exprBlocker : nullptr;
            HDBExpandEngine *blockerEngine = waits ? engine->m_exprBlockerEngine : nullptr;
            if (blocker && blockerEngine && !givenUp.contains(blocker) && !onChain.contains(blocker)
                && isOpen(blockerEngine, blocker)) {
                chain.append(Link{ blockerEngine, blocker });
                onChain.insert(blocker);
                continue;
            }
            if (!engine->m_calculatedExpanders.contains(e))
                givenUp.insert(e);
            chain.removeLast();
            onChain.remove(e);
        }
    }
    // Script functions act on this engine again after another's formula ran.
    if (HSpreadJSEngine *js = m_tabulex ? m_tabulex->jsEngine() : nullptr)
        js->setCurrExpandEngine(this);

    log.addElapsed(QStringLiteral("parseAllExpressions time: "));
    log.add(QStringLiteral(" count: "), qint64(m_exprExpandersByCell.size()));
    return 0;
}

int HDBExpandEngine::parseOneExpression(HDBCellExpander *e, int &remaining, bool evaluate,
                                        bool spread, bool notCalc, const QString &infinite)
{
    // Script functions that the expression calls act on this engine.
    if (HSpreadJSEngine *js = m_tabulex ? m_tabulex->jsEngine() : nullptr)
        js->setCurrExpandEngine(this);

    QString text = e->m_value;
    const HDBCellModel *model = e->m_model;
    if (model && model->isFieldCellModel() && model->m_isExpression && m_designSheet) {
        // A bound cell keeps its expression in the design cell; its value
        // text holds the field value.
        const QString design
            = m_designSheet->getCellText(model->m_anchorCell.x(), model->m_anchorCell.y());
        if (!design.isEmpty() && design != QLatin1String("="))
            text = design;
    }

    const int rc = parseExpression(e, text, e->getIndex(), evaluate, false, true);
    if (rc == 0) {
        m_calculatedExpanders.insert(e);
        --remaining;
        // In the no-calculation mode a formula stays a formula, now with
        // output addresses; a plain text is still computed.
        if (evaluate || (!text.isEmpty() && !text.startsWith(QLatin1Char('=')))) {
            QString result;
            if (HPyExpr::runCalcExpr(text, QString(), result, infinite))
                text = result;
        }
        e->m_value = text;
        if (m_tabulex && !m_tabulex->chargeResultChars(text.size())) {
            m_tabulex->exportErrorInfoFile(HErrorIds::ReportResultsTooLarge,
                                           QStringLiteral("报表公式的结果超出大小上限。"));
            m_tabulex->setErrorID(HErrorIds::ReportResultsTooLarge);
        }
    } else if (rc == 3 || (spread && notCalc && rc == 2)) {
        // Nested too deep it fails as a wrong formula does, its text as it
        // is. Kept formulas need no order: one that waits is given up with
        // its text as it is.
        m_calculatedExpanders.insert(e);
        --remaining;
    }
    return rc;
}

QSet<HDBCellExpander *> HDBExpandEngine::getAllNotCalcExpander() const
{
    QSet<HDBCellExpander *> set;
    for (HDBCellExpander *e : m_exprExpanders) {
        if (!m_calculatedExpanders.contains(e))
            set.insert(e);
    }
    return set;
}

// ---- Conditional properties, comments, control show conditions ----

void HDBExpandEngine::calcAllCondExpr()
{
    for (auto it = m_condPropertys.cbegin(); it != m_condPropertys.cend(); ++it) {
        HDBCellExpander *e = it.key();
        for (HCondProperty *property : it.value()) {
            if (!property)
                continue;
            QString condition = property->condStr();
            if (!condition.isEmpty()) {
                if (condition.startsWith(QLatin1Char('=')))
                    condition.remove(0, 1);
                if (!judgeCondProperty(e, condition))
                    continue;
            }
            property->changeCellProperty(e);
            if (m_tabulex)
                m_tabulex->setTriggerAlert(true);
        }
    }
}

bool HDBExpandEngine::judgeCondProperty(HDBCellExpander *expander, const QString &condition)
{
    if (!m_tabulex || !m_tabulex->getPyExpr())
        return false;
    QString copy = condition;
    // A condition that cannot be resolved is judged as written, which the
    // script rejects or finds false.
    parseExpression(expander, copy, expander ? expander->getIndex() : 0, true, false, true);
    bool truth = false;
    return HPyExpr::judgeExpr(copy, truth) && truth;
}

void HDBExpandEngine::calcAllCommentExpr()
{
    const QString infinite = infiniteText(m_tabulex);
    for (auto it = m_commentExprs.begin(); it != m_commentExprs.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        QString copy = it.value();
        HDBCellExpander *e = it.key();
        if (parseExpression(e, copy, e ? e->getIndex() : 0, true, false, true) != 0)
            continue; // the comment stays as written
        QString result;
        it.value() = HPyExpr::runCalcExpr(copy, QString(), result, infinite) ? result : copy;
    }
}

void HDBExpandEngine::calcAllControlShowExpr()
{
    for (auto it = m_controlExpanders.begin(); it != m_controlExpanders.end(); ++it) {
        HDBCellExpander *e = it.key();
        const HDBCellData *binding = e && e->m_model ? e->m_model->m_dbCellData : nullptr;
        if (!binding)
            continue;
        const QByteArray json = binding->controlInfo().toUtf8();
        rapidjson::Document doc;
        if (!HJson::parse(doc, json) || !doc.IsObject())
            continue;
        // A member of another JSON type counts as absent.
        QString condition;
        const auto show = doc.FindMember("ControlShowExpr");
        if (show != doc.MemberEnd() && show->value.IsString())
            condition
                = QString::fromUtf8(show->value.GetString(), int(show->value.GetStringLength()));
        const auto affect = doc.FindMember("AffectRow");
        const bool affectRow
            = affect != doc.MemberEnd() && affect->value.IsBool() && affect->value.GetBool();
        if (condition.isEmpty())
            continue;

        bool shown = true;
        parseExpression(e, condition, e->getIndex(), true, false, true);
        if (!HPyExpr::judgeExpr(condition, shown))
            continue; // a condition that cannot be judged changes nothing
        it.value() = shown;
        if (shown || !affectRow)
            continue;
        // The whole data-entry row goes: it is recorded under its root cell.
        const HCell c(m_columnIndexes.value(e->m_firstColumn), m_rowIndexes.value(e->m_firstRow));
        if (m_controlOutputCells.contains(c)) {
            m_hiddenControlRows.insert(c, false);
        } else {
            const auto root = m_controlRowRoots.constFind(c);
            if (root != m_controlRowRoots.cend())
                m_hiddenControlRows.insert(root.value(), false);
        }
    }
}

// ---- Plug-in option documents ----

void HDBExpandEngine::replaceFieldData(QString &text, const QString &token)
{
    text.replace(token, fieldDataText(token), Qt::CaseSensitive);
}

QString HDBExpandEngine::fieldDataText(const QString &token)
{
    QString source;
    QString field;
    if (!splitFieldToken(token, source, field))
        return QString();
    const QList<QVariant> values = findDataListValue(source, field);
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant &v : values)
        texts.append(v.toString());
    return texts.join(QLatin1Char(','));
}

bool HDBExpandEngine::replaceDSData(QString &text, const QString &token)
{
    QString json;
    if (!sourceDataText(token, json))
        return false;
    text.replace(token, json, Qt::CaseSensitive);
    return true;
}

bool HDBExpandEngine::sourceDataText(const QString &token, QString &json)
{
    if (!m_tabulex || token.size() < 2)
        return false;
    const QString name = token.mid(1, token.size() - 2);
    // Loads the source when the report has it and it is not fetched yet.
    if (!m_tabulex->dsDataMap().contains(name))
        (void)findDataListValue(name, QString());
    const auto &data = m_tabulex->dsDataMap();
    const auto source = data.constFind(name);
    if (source == data.cend())
        return false;

    // Rows run over the first field's values (fields in name order); a
    // shorter field reads empty texts. The spacing is part of the text.
    const int rows = source->isEmpty() ? 0 : int(source->cbegin().value().size());
    json = QStringLiteral("{\"fieldNames\": [");
    for (auto f = source->cbegin(); f != source->cend(); ++f) {
        if (f != source->cbegin())
            json += QLatin1Char(',');
        appendJsonString(json, f.key());
    }
    json += QLatin1String("],\"datas\": [");
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            json += QLatin1Char(',');
        json += QLatin1Char('[');
        for (auto f = source->cbegin(); f != source->cend(); ++f) {
            if (f != source->cbegin())
                json += QLatin1Char(',');
            appendJsonString(json, r < f.value().size() ? f.value().at(r).toString() : QString());
        }
        json += QLatin1Char(']');
    }
    json += QLatin1String("]}");
    return true;
}

void HDBExpandEngine::parseArrayOfJsonObj(HDBCellExpander *expander, rapidjson::Value &array,
    const QString &pluginType, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator)
{
    if (!array.IsArray())
        return;
    for (rapidjson::Value &element : array.GetArray()) {
        if (element.IsArray())
            parseArrayOfJsonObj(expander, element, pluginType, allocator);
        else if (element.IsObject())
            parseElementOfJsonObj(expander, element, pluginType, allocator);
    }
}

void HDBExpandEngine::parseElementOfJsonObj(HDBCellExpander *expander, rapidjson::Value &object,
    const QString &pluginType, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator> &allocator)
{
    if (!object.IsObject())
        return;
    const int index = expander ? expander->getIndex() : 0;
    const bool richEditor = pluginType == QLatin1String("RichEditor");

    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        rapidjson::Value &value = member->value;
        if (value.IsObject()) {
            parseElementOfJsonObj(expander, value, pluginType, allocator);
            continue;
        }
        if (value.IsArray()) {
            parseArrayOfJsonObj(expander, value, pluginType, allocator);
            continue;
        }
        if (!value.IsString())
            continue;
        QString s = QString::fromUtf8(value.GetString(), int(value.GetStringLength()));
        const bool formula = s.startsWith(QLatin1Char('='));
        if (!formula && !richEditor)
            continue;

        const auto dropEquals = [&s]() {
            if (s.startsWith(QLatin1Char('=')))
                s.remove(0, 1);
        };
        // Values put in stand as marks until the text is stored.
        HValueMarks values(s, HValueMarks::Values);
        // a. field tokens: every occurrence of a token gets the field's
        //    values; the search goes on after them, so a value is never
        //    read as a token itself.
        bool matched = false;
        QHash<QString, QString> fieldTexts;
        for (int pos = 0;;) {
            const QRegularExpressionMatch m = fieldTokenExpr().match(s, pos);
            if (!m.hasMatch())
                break;
            matched = true;
            const QString token = m.captured(0);
            auto text = fieldTexts.constFind(token);
            if (text == fieldTexts.cend())
                text = fieldTexts.insert(token, values.mark(fieldDataText(token)));
            s.replace(m.capturedStart(0), m.capturedLength(0), text.value());
            pos = m.capturedStart(0) + text.value().size();
        }

        enum Step { Params, Evaluate, Store } next = Params;
        if (formula) {
            // c. the first known data-set token, in all its occurrences
            bool replaced = false;
            for (int pos = 0;;) {
                const QRegularExpressionMatch m = sourceTokenExpr().match(s, pos);
                if (!m.hasMatch())
                    break;
                QString json;
                if (sourceDataText(m.captured(0), json)) {
                    s.replace(m.captured(0), values.mark(json), Qt::CaseSensitive);
                    replaced = true;
                    break;
                }
                pos = m.capturedEnd(0);
            }
            if (replaced) {
                matched = true;
                if (!richEditor) {
                    dropEquals();
                    next = Store;
                }
            } else if (!richEditor) {
                // d. no data set
                if (matched) {
                    dropEquals();
                    next = Store;
                } else {
                    for (int round = 0; round < MaxPluginRounds; ++round) {
                        const QString before = s;
                        const int rc = parseExpression(expander, s, index, true, false, true);
                        if (rc == 1 || s == before)
                            break;
                        QString copy = s;
                        QStringList items;
                        QList<int> kinds;
                        distillExprStr(copy, items, kinds, false, true);
                        if (items.isEmpty())
                            break;
                    }
                    next = Evaluate;
                }
            }
        }

        if (next == Params) {
            // e. parameters and references. The references are resolved
            //    while the parameters still stand as written (as marks), and
            //    the parameter values go in afterwards: neither they nor the
            //    values of step a are read as references or calls.
            HValueMarks refs(s, HValueMarks::References);
            QStringList written;
            QString marked;
            int done = 0;
            QRegularExpressionMatchIterator it = HReportParams::referencePattern().globalMatch(s);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                marked += s.midRef(done, m.capturedStart(0) - done);
                marked += refs.mark(m.captured(0));
                done = m.capturedEnd(0);
            }
            marked += s.midRef(done);
            parseExpression(expander, marked, index, true, false, true);
            s = refs.restore(marked);
            // A text that is evaluated gets script literals, one that is
            // stored the values as they stand.
            if (HReportParams *params = m_tabulex ? m_tabulex->getReportParams() : nullptr) {
                if (formula && !matched)
                    params->replaceParamsAsScript(s);
                else
                    params->replaceParamsAsText(s);
            }
            if (matched) {
                if (formula)
                    dropEquals();
                next = Store;
            } else {
                next = formula ? Evaluate : Store;
            }
        }

        s = values.restore(s);
        if (next == Evaluate) {
            // f. evaluation; a lone bracketed text that the script rejects
            //    loses its brackets
            QString result;
            if (HPyExpr::runCalcExpr(s, QString(), result, infiniteText(m_tabulex))) {
                s = result;
            } else if (s.count(QLatin1Char('[')) == 1 && s.startsWith(QLatin1Char('['))
                && s.indexOf(QLatin1Char(']')) == s.size() - 1) {
                s = s.mid(1, s.size() - 2);
            }
        }

        // g. store
        const QByteArray utf8 = s.toUtf8();
        value.SetString(utf8.constData(), rapidjson::SizeType(utf8.size()), allocator);
    }
}
