#include "designbench/HParmsDialog.h"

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

// A parameter named after its name field, so the report can refer to it;
// null when that field is empty. Label names, widths and heights are not read.
HReportParam *newParam(HReportParams *params, const QLineEdit *name, const QLineEdit *type,
                       const QLineEdit *defaultValue)
{
    if (name->text().isEmpty())
        return nullptr;
    auto *param = new HReportParam(params);
    param->setName(name->text());
    param->setControlType(number(type));
    param->setDefaultValue(defaultValue->text());
    return param;
}

} // namespace

HParmsDialog::HParmsDialog(QWidget *parent, HReportParams *params)
    : QDialog(parent), m_ui(new Ui_HParmsDialog), m_params(params)
{
    m_ui->setupUi(this);
}

HParmsDialog::~HParmsDialog()
{
    delete m_ui;
}

void HParmsDialog::on_buttonBox_accepted()
{
    if (!m_params)
        return;
    m_params->clear();

    if (HReportParam *param = newParam(m_params, m_ui->lineEdit_1, m_ui->lineEdit_3,
                                       m_ui->lineEdit_6)) {
        if (isDropDown(param->controlType())) {
            param->setComboDSType(HDBStyle::ComboDSType_Custom);
            param->setComboCustomText(QString::fromUtf8(s_customChoices));
        }
        m_params->addReportParam(param);
    }

    if (HReportParam *param = newParam(m_params, m_ui->lineEdit_7, m_ui->lineEdit_9,
                                       m_ui->lineEdit_12)) {
        if (isDropDown(param->controlType())) {
            // Handed over even when no level is filled.
            auto *tree = new HComboTree(param);
            addLevel(tree, m_ui->lineEdit_13, m_ui->lineEdit_14, m_ui->lineEdit_15, nullptr);
            addLevel(tree, m_ui->lineEdit_17, m_ui->lineEdit_18, m_ui->lineEdit_19,
                     m_ui->lineEdit_20);
            addLevel(tree, m_ui->lineEdit_21, m_ui->lineEdit_22, m_ui->lineEdit_23,
                     m_ui->lineEdit_24);
            param->setComboTree(tree);
        }
        m_params->addReportParam(param);
    }
}
