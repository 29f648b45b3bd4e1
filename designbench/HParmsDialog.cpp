#include "designbench/HParmsDialog.h"

#include <QVector>

#include "ui_HParmsDialog.h"
#include "tabulex/engine/HDBStyle.h"
#include "tabulex/template/HComboTree.h"
#include "tabulex/template/HReportParam.h"
#include "tabulex/template/HReportParams.h"

namespace {

// The choices a drop-down first parameter offers: shown and actual texts.
const char s_customChoices[] =
    "[{\"ShowText\":\"aa\", \"ActualText\":\"1\"}, {\"ShowText\":\"bb\",\"ActualText\":\"2\"}]";

// A decimal number; text that is no number counts as 0.
int number(const QLineEdit *edit)
{
    return edit->text().toInt(nullptr, 10);
}

bool isDropDown(int controlType)
{
    return controlType == HDBStyle::ControlType_ComboBox
        || controlType == HDBStyle::ControlType_MultiComboBox;
}

// One tree level; related is null for the first level, which has none.
void addLevel(HComboTree *tree, const QLineEdit *ds, const QLineEdit *actual,
              const QLineEdit *shown, const QLineEdit *related)
{
    if (ds->text().isEmpty())
        return;
    auto *node = new HComboTreeNode(tree);
    node->setDsName(ds->text());
    node->setActualFieldIndex(number(actual));
    node->setShowFieldIndex(number(shown));
    if (related)
        node->setRelatedFieldIndex(number(related));
    tree->addTreeNode(node);
}

using Slot = HParmsDialog::Slot;

QString numberText(int value)
{
    return QString::number(value);
}

// The form shows the parameter, or nothing for a slot without one.
void showParam(const Slot &slot, const HReportParam *param)
{
    slot.name->setText(param ? param->name() : QString());
    slot.type->setText(param ? numberText(param->controlType()) : QString());
    slot.defaultValue->setText(param ? param->defaultValue() : QString());
    slot.labelName->setText(param ? param->label().labelName() : QString());
    slot.width->setText(param ? numberText(param->width()) : QString());
    slot.height->setText(param ? numberText(param->height()) : QString());
    const HComboTree *tree = param ? param->getComboTree() : nullptr;
    for (int level = 0; level * 4 < slot.levels.size(); ++level) {
        const HComboTreeNode *node = tree ? tree->at(level) : nullptr;
        QLineEdit *const *fields = slot.levels.constData() + level * 4;
        fields[0]->setText(node ? node->dsName() : QString());
        fields[1]->setText(node ? numberText(node->actualFieldIndex()) : QString());
        fields[2]->setText(node ? numberText(node->showFieldIndex()) : QString());
        if (fields[3])
            fields[3]->setText(node ? numberText(node->relatedFieldIndex()) : QString());
    }
}

QStringList texts(const QVector<QLineEdit *> &edits)
{
    QStringList out;
    for (const QLineEdit *edit : edits)
        out << (edit ? edit->text() : QString());
    return out;
}

// Every field of a slot, the tree levels first.
QStringList slotTexts(const Slot &slot)
{
    return texts(slot.levels
                 + QVector<QLineEdit *>{slot.name, slot.type, slot.defaultValue, slot.labelName,
                                        slot.width, slot.height});
}

// A size field left empty or holding no number keeps the size it had.
int sizeOr(const QLineEdit *edit, int kept)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok, 10);
    return ok && value > 0 ? value : kept;
}

} // namespace

HParmsDialog::HParmsDialog(QWidget *parent, HReportParams *params)
    : QDialog(parent), m_ui(new Ui_HParmsDialog), m_params(params)
{
    m_ui->setupUi(this);
    // The form opens on the report's own parameters, never on sample ones:
    // OK writes back only what was typed over them.
    for (int i = 0; i < 2; ++i) {
        const Slot slot = this->slot(i);
        showParam(slot, m_params ? m_params->at(i) : nullptr);
        m_shown << slotTexts(slot);
    }
}

HParmsDialog::~HParmsDialog()
{
    delete m_ui;
}

HParmsDialog::Slot HParmsDialog::slot(int index) const
{
    if (index == 0)
        return {m_ui->lineEdit_1, m_ui->lineEdit_3, m_ui->lineEdit_6, {},
                m_ui->lineEdit_2, m_ui->lineEdit_4, m_ui->lineEdit_5};
    return {m_ui->lineEdit_7,
            m_ui->lineEdit_9,
            m_ui->lineEdit_12,
            {m_ui->lineEdit_13, m_ui->lineEdit_14, m_ui->lineEdit_15, nullptr, m_ui->lineEdit_17,
             m_ui->lineEdit_18, m_ui->lineEdit_19, m_ui->lineEdit_20, m_ui->lineEdit_21,
             m_ui->lineEdit_22, m_ui->lineEdit_23, m_ui->lineEdit_24},
            m_ui->lineEdit_8,
            m_ui->lineEdit_10,
            m_ui->lineEdit_11};
}

void HParmsDialog::on_buttonBox_accepted()
{
    if (!m_params)
        return;
    // The second slot first: removing the first parameter would move the
    // second into its place.
    for (int i = 1; i >= 0; --i) {
        const Slot slot = this->slot(i);
        const QStringList now = slotTexts(slot);
        if (now == m_shown.at(i))
            continue; // untouched: the parameter stays exactly as it was
        const bool treeTyped = now.mid(0, slot.levels.size())
                               != m_shown.at(i).mid(0, slot.levels.size());
        HReportParam *param = m_params->at(i);
        if (slot.name->text().isEmpty()) {
            if (param) {
                m_params->removeReportParam(i);
                delete param;
            }
            continue;
        }
        const bool isNew = !param;
        if (isNew)
            param = new HReportParam(m_params);
        param->setName(slot.name->text());
        param->setControlType(number(slot.type));
        param->setDefaultValue(slot.defaultValue->text());
        param->label().setLabelName(slot.labelName->text());
        param->setWidth(sizeOr(slot.width, param->width()));
        param->setHeight(sizeOr(slot.height, param->height()));
        if (isDropDown(param->controlType())) {
            if (i == 0 && isNew) {
                param->setComboDSType(HDBStyle::ComboDSType_Custom);
                param->setComboCustomText(QString::fromUtf8(s_customChoices));
            } else if (i == 1 && (isNew || treeTyped)) {
                // Handed over even when no level is filled.
                auto *tree = new HComboTree(param);
                addLevel(tree, m_ui->lineEdit_13, m_ui->lineEdit_14, m_ui->lineEdit_15, nullptr);
                addLevel(tree, m_ui->lineEdit_17, m_ui->lineEdit_18, m_ui->lineEdit_19,
                         m_ui->lineEdit_20);
                addLevel(tree, m_ui->lineEdit_21, m_ui->lineEdit_22, m_ui->lineEdit_23,
                         m_ui->lineEdit_24);
                param->setComboTree(tree);
            }
        }
        if (isNew)
            m_params->addReportParam(param);
    }
}
