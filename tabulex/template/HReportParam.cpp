#include "tabulex/template/HReportParam.h"

#include <QByteArray>
#include <QDataStream>
#include <QRegularExpression>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HPyExpr.h"
#include "spreadsheet/widget/HGlobal.h"
#include "tabulex/report/HTabulex.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HParamValue.h"
#include "tabulex/template/HReportParams.h"
#include "tabulex/template/HTemplateLog.h"

namespace {

// An SQL look-up inside a computed default. Built once per process; a
// function-local static is initialised exactly once even when several
// threads arrive together, and matching on a shared const expression is
// thread-safe.
const QRegularExpression &sqlGetDataExpr()
{
    static const QRegularExpression s_expr = [] {
        QRegularExpression re(QStringLiteral(
                                      "SQLGETDATA\\(\\s*\".+\"\\s*,\\s*\".+\"\\s*,\\s*\\d+\\s*,"
                                      "\\s*\\d+\\s*\\,\\s*\\S+\\s*\\)"),
                              QRegularExpression::InvertedGreedinessOption);
        re.optimize();
        return re;
    }();
    return s_expr;
}

} // namespace

HReportParam::HReportParam(HReportParams *owner)
    : HBaseReportParam(owner)
    , m_label(owner)
{
    addMallocCount();
    initialize();
}

HReportParam::~HReportParam()
{
    delete m_comboTree;
    minusMallocCount();
}

void HReportParam::initialize()
{
    m_controlType = 1;
    m_dataType = Text;
    m_comboDSType = 1;
    m_dateType = 0;
    setWidth(120);
    setHeight(24);
    delete m_comboTree;
    m_comboTree = nullptr;
    m_wordwrap = false;
    m_boolValue = false;
    m_isAllowMutliSel = false;
    m_isEnterSearch = false;
    m_isSystemParam = false;
    m_isValueChanged = false;
    m_isAffectParams = false;
    m_isRequiredField = false;
    m_isLocked = false;
    m_doubleValue = 0;
}

bool HReportParam::isMultiSelectKind() const
{
    return m_controlType == 3 || m_controlType == 5 || m_controlType == 10
            || m_controlType == 16;
}

void HReportParam::setValue(const QString &value)
{
    m_isValueChanged = true;
    m_value = value;
}

void HReportParam::setComboTree(HComboTree *tree)
{
    if (tree == m_comboTree)
        return;
    delete m_comboTree;
    m_comboTree = tree;
}

void HReportParam::setComboCustomText(const QString &text)
{
    m_comboCustomText = text;
    m_comboDSType = 2;
}

void HReportParam::calcDefaultValue()
{
    if (!m_defaultValue.startsWith(QLatin1Char('=')))
        return;
    const QString expr = m_defaultValue.mid(1);
    // SQL look-ups run through the data access layer, which this library
    // does not reach yet: a default holding one counts as a failed look-up
    // and keeps its "=" text, to be tried again at the next call.
    if (sqlGetDataExpr().match(expr).hasMatch())
        return;
    if (expr.contains(QLatin1String("@{")))
        return;
    // No workbook has created the script engine: nothing can be evaluated.
    if (!g_pScriptEngine)
        return;
    QString infinite;
    if (owner() && owner()->owner())
        infinite = owner()->owner()->showInfiniteStr();
    QString result;
    if (HPyExpr::runCalcExpr(expr, QString(), result, infinite))
        m_defaultValue = result;
}

// ---- Binary stream ----

bool HReportParam::hasTreeRecord() const
{
    switch (m_controlType) {
    case 2:
    case 3:
    case 10:
    case 15:
        return m_comboDSType == 1;
    case 4:
    case 5:
    case 16:
        return true;
    default:
        return false;
    }
}

void HReportParam::saveToStream(QDataStream &stream) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << name() << m_label.labelName() << quint16(m_controlType) << m_defaultValue
        << qint32(m_dataType) << qint32(width()) << qint32(height()) << m_wordwrap;
    const bool withTree = hasTreeRecord();
    out << quint16(withTree ? 1 : 0);
    if (withTree) {
        // The flag follows the kind, not the tree: readers expect a tree
        // record after it, so a kind without a tree yet writes an empty one.
        if (m_comboTree) {
            m_comboTree->saveToStream(out);
        } else {
            HComboTree empty(nullptr);
            empty.saveToStream(out);
        }
    }
    out << quint16(m_comboDSType) << m_comboCustomText << m_showControlExprStr
        << qint32(m_dateType) << m_isRequiredField;
    stream << bytes;
}

bool HReportParam::loadFromStream(QDataStream &stream)
{
    QByteArray bytes;
    stream >> bytes;
    if (stream.status() != QDataStream::Ok)
        return false;
    QDataStream in(bytes);
    QString text;
    in >> text;
    setName(text);
    in >> text;
    m_label.setLabelName(text);
    quint16 word = 0;
    qint32 number = 0;
    in >> word;
    m_controlType = word;
    in >> m_defaultValue >> number;
    m_dataType = number;
    in >> number;
    setWidth(number);
    in >> number;
    setHeight(number);
    in >> m_wordwrap >> word;
    if (word != 0) {
        auto *tree = new HComboTree(this);
        tree->loadFromStream(in);
        setComboTree(tree);
    }
    in >> word;
    m_comboDSType = word;
    // Stored as it stands: the type just read decides where choices come
    // from, not the text.
    in >> m_comboCustomText >> m_showControlExprStr >> number;
    m_dateType = number;
    in >> m_isRequiredField;
    return true;
}

// ---- Substitution texts ----

QString HReportParam::sqlText(const QString &raw) const
{
    switch (m_dataType) {
    case Text:
    case Date:
        return HParamValue::sqlStringList(raw, isMultiSelectKind());
    case Boolean:
        return raw.toLower() == QLatin1String("true") ? QStringLiteral("true")
                                                       : QStringLiteral("false");
    case Integer:
    case Decimal: {
        QString number;
        // Substitution refreshes its texts at every call: say it once per
        // rejected text, not once per query.
        if (!HParamValue::sqlNumber(raw, isMultiSelectKind(), &number)
            && raw != m_rejectedNumber) {
            m_rejectedNumber = raw;
            qCWarning(lcTemplate).noquote()
                    << "parameter" << name() << "holds no number; substituted as empty text";
        }
        return number;
    }
    default:
        // No type, or one this build does not know: a value that does not
        // come typed as a number is a text.
        return HParamValue::sqlStringList(raw, isMultiSelectKind());
    }
}

QString HReportParam::rawValue() const
{
    if (m_isFixed) {
        // Fixing wrote the value as SQL (sqlText): read that back.
        QStringList choices;
        switch (m_dataType) {
        case Integer:
        case Decimal:
            // The parentheses around a signed number are SQL, not value.
            if (m_isValueChanged)
                return QString(m_value).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
            break;
        case Boolean:
            break;
        default:
            if (HParamValue::splitSqlStrings(m_value, &choices))
                return choices.join(QLatin1Char(','));
            break;
        }
    }
    return m_isValueChanged ? m_value : m_defaultValue;
}

bool HReportParam::boundValues(QVector<HBoundValue> *out) const
{
    out->clear();
    const QString raw = rawValue();
    const bool multi = isMultiSelectKind();
    if (multi && raw.trimmed().isEmpty())
        return true;
    const QStringList parts = multi ? raw.split(QLatin1Char(',')) : QStringList { raw };
    for (const QString &part : parts) {
        switch (m_dataType) {
        case Integer:
        case Decimal:
            if (!HParamValue::isNumberText(part) || !HBoundValue::isBindableNumber(part))
                return false;
            out->append(HBoundValue::number(part));
            break;
        case Boolean:
            out->append(HBoundValue::boolean(part.toLower() == QLatin1String("true")));
            break;
        case Date:
            out->append({ HBoundValue::Date, part });
            break;
        default:
            out->append(HBoundValue::ofText(part));
            break;
        }
    }
    return true;
}

QString HReportParam::scriptLiteral() const
{
    const QString raw = rawValue();
    switch (m_dataType) {
    case Integer:
    case Decimal:
        if (HParamValue::isNumberText(raw)) {
            const QString number = HParamValue::scriptNumber(raw);
            if (!number.isEmpty())
                return number;
        }
        return HParamValue::scriptString(raw);
    case Boolean:
        return raw.toLower() == QLatin1String("true") ? QStringLiteral("true")
                                                       : QStringLiteral("false");
    default:
        return HParamValue::scriptString(raw);
    }
}
