#include "spreadsheet/widget/HPageSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "spreadsheet/model/HCommon.h"
#include "ui_HPageSetup.h"

namespace {

// The paper list by position (HPageSetupInfo::getPaperSizeByIndex), the
// custom size last. Shown as written: the size used comes from
// HPageSetupInfo::getPaperSizeByType, so each text must name that size.
const char *const s_paperTexts[] = {
    "A0 [841 x 1189 mm]",
    "A1 [594 x 841 mm]",
    "A2 [420 x 594 mm]",
    "A3 [297 x 420 mm]",
    "A4 [210 x 297 mm]",
    "A5 [148 x 210 mm]",
    "A6 [105 x 148 mm]",
    "A7 [74 x 105 mm]",
    "A8 [52 x 74 mm]",
    "A9 [37 x 52 mm]",
    "B0 [1000 x 1414 mm]",
    "B1 [707 x 1000 mm]",
    "B2 [500 x 707 mm]",
    "B3 [353 x 500 mm]",
    "B4 [250 x 353 mm]",
    "B5 [176 x 250 mm]",
    "B6 [125 x 176 mm]",
    "B7 [88 x 125 mm]",
    "B8 [62 x 88 mm]",
    "B9 [33 x 62 mm]",
    "B10 [31 x 44 mm]",
    "C5E [163 x 229 mm]",
    // The #10 envelope is 241 mm high, as printers and the size table have it.
    "Comm10E [105 x 241 mm]",
    "DLE [110 x 220 mm]",
    "Executive [190.5 x 254 mm]",
    "Folio [210 x 330 mm]",
    "Ledger [431.8 x 279.4 mm]",
    "Legal [215.9 x 355.6 mm]",
    "Letter [215.9 x 279.4 mm]",
    "Tabloid [279.4 x 431.8 mm]",
};
constexpr int s_customPosition = int(std::size(s_paperTexts));

// An edit's text as a number; a text that does not read as a finite number
// gives 0, so NaN never reaches the record or the printable-area check.
double numberOf(const QLineEdit *edit)
{
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// A margin is whole millimetres, truncated toward zero; below 0 it is 0. The
// cap keeps the conversion to int defined; a margin that long leaves no
// printable width or height on any paper the dialog accepts, so OK is
// disabled and the capped value never reaches a caller.
int marginOf(const QLineEdit *edit)
{
    const double value = numberOf(edit);
    if (value <= 0)
        return 0;
    return int(std::min(value, HPageSetup::s_maxPaperSide));
}

} // namespace

HPageSetup::HPageSetup(HPageSetupInfo *info)
    : QDialog(nullptr)
    , m_ui(new Ui_HPageSetup)
{
    addMallocCount();
    if (info)
        m_pageSetupInfo = *info;
    m_ui->setupUi(this);

    setWindowTitle(tr("Pagesetup"));
    m_ui->tabWidget->setTabText(m_ui->tabWidget->indexOf(m_ui->tab), tr("Page"));
    m_ui->tabWidget->setTabText(m_ui->tabWidget->indexOf(m_ui->tab_2), tr("Other"));
    m_ui->groupBox_3->setTitle(tr("Paper"));
    m_ui->label_5->setText(tr("PaperType") + ":");
    m_ui->label_6->setText(tr("WidthLabel") + ":");
    m_ui->label_7->setText(tr("HeightLabel") + ":");
    m_ui->groupBox->setTitle(tr("Orientation"));
    m_ui->radioButton->setText(tr("Portrait"));
    m_ui->radioButton_2->setText(tr("Landscape"));
    m_ui->groupBox_2->setTitle(tr("MarginLabel"));
    m_ui->label->setText(tr("LeftMarginLabel") + ":");
    m_ui->label_3->setText(tr("TopMarginLabel") + ":");
    m_ui->label_2->setText(tr("RightMarginLabel") + ":");
    m_ui->label_4->setText(tr("BottomMarginLabel") + ":");
    m_ui->groupBox_4->setTitle(tr("CenterMode"));
    m_ui->checkBox_21->setText(tr("HorizontalCenter"));
    m_ui->checkBox_22->setText(tr("VeticalCenter"));
    m_ui->checkBox->setText(tr("PrintCellLine"));
    m_ui->checkBox_2->setText(tr("PrintHideCell"));
    m_ui->checkBox_3->hide();
    m_ui->checkBox_4->hide();
    m_ui->pushButton->setText(tr("OK"));
    m_ui->pushButton_2->setText(tr("Cancel"));

    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    initControls();
}

HPageSetup::~HPageSetup()
{
    delete m_ui;
    minusMallocCount();
}

// ---- Initialisers ----

void HPageSetup::initControls()
{
    initComboBox();
    initSizeLineEdit();
    initMarginLineEdit();
    initOriRadioButton();
    initCenterCheckButton();
    initOtherOption();
    updateOkButton();
}

void HPageSetup::initComboBox()
{
    QComboBox *combo = m_ui->comboBox;
    combo->clear();
    for (const char *text : s_paperTexts)
        combo->addItem(QString::fromLatin1(text));
    combo->addItem(tr("CustomSize"));
    combo->setCurrentIndex(HPageSetupInfo::getIndexByPaperSize(
        QPagedPaintDevice::PageSize(m_pageSetupInfo.m_paperType)));
    // Connected after the selection, which must not count as a choice.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &HPageSetup::slt_currentIndexChanged);
}

void HPageSetup::initSizeLineEdit()
{
    fillSizeLineEdit();
    updateSizeEditsEnabled();
    connect(m_ui->lineEdit_2, &QLineEdit::editingFinished, this,
            &HPageSetup::on_lineEdit_editingFinished);
}

void HPageSetup::initMarginLineEdit()
{
    m_ui->lineEdit_3->setText(QString::number(m_pageSetupInfo.m_leftMargin));
    m_ui->lineEdit_4->setText(QString::number(m_pageSetupInfo.m_rightMargin));
    m_ui->lineEdit_5->setText(QString::number(m_pageSetupInfo.m_topMargin));
    m_ui->lineEdit_6->setText(QString::number(m_pageSetupInfo.m_bottomMargin));
    for (QLineEdit *edit : {m_ui->lineEdit_4, m_ui->lineEdit_5, m_ui->lineEdit_6})
        connect(edit, &QLineEdit::editingFinished, this,
                &HPageSetup::on_lineEdit_3_editingFinished);
}

void HPageSetup::initOriRadioButton()
{
    // The buttons are exclusive: checking one unchecks the other, and an
    // orientation other than 0 or 1 keeps the form's portrait.
    if (m_pageSetupInfo.m_orientation == 0)
        m_ui->radioButton->setChecked(true);
    else if (m_pageSetupInfo.m_orientation == 1)
        m_ui->radioButton_2->setChecked(true);
    connect(m_ui->radioButton_2, &QRadioButton::clicked, this,
            &HPageSetup::on_radioButton_clicked);
}

void HPageSetup::initCenterCheckButton()
{
    m_ui->checkBox_21->setChecked(m_pageSetupInfo.m_isCenterH);
    m_ui->checkBox_22->setChecked(m_pageSetupInfo.m_isCenterV);
    connect(m_ui->checkBox_22, &QCheckBox::clicked, this, &HPageSetup::on_checkBox_21_clicked);
}

void HPageSetup::initOtherOption()
{
    m_ui->checkBox->setChecked(m_pageSetupInfo.m_isPrintCellLine);
    m_ui->checkBox_2->setChecked(m_pageSetupInfo.m_isPrintHidedData);
    m_ui->checkBox_3->setChecked(m_pageSetupInfo.m_isPrintFixedCols);
    m_ui->checkBox_4->setChecked(m_pageSetupInfo.m_isPrintFixedRows);
    for (QCheckBox *box : {m_ui->checkBox_2, m_ui->checkBox_3, m_ui->checkBox_4})
        connect(box, &QCheckBox::clicked, this, &HPageSetup::on_checkBox_clicked);
}

// ---- Shown size and OK ----

void HPageSetup::shownPaperSize(double *width, double *height) const
{
    *width = m_pageSetupInfo.m_paperWidth;
    *height = m_pageSetupInfo.m_paperHeight;
    HPageSetupInfo::getPaperSizeByType(QPagedPaintDevice::PageSize(m_pageSetupInfo.m_paperType),
                                       width, height);
    if (m_pageSetupInfo.m_orientation == 1)
        std::swap(*width, *height);
}

void HPageSetup::fillSizeLineEdit()
{
    double width = 0;
    double height = 0;
    shownPaperSize(&width, &height);
    m_ui->lineEdit->setText(QString::number(width, 'g', 6));
    m_ui->lineEdit_2->setText(QString::number(height, 'g', 6));
}

void HPageSetup::updateSizeEditsEnabled()
{
    const bool custom = m_ui->comboBox->currentIndex() == s_customPosition;
    m_ui->lineEdit->setEnabled(custom);
    m_ui->lineEdit_2->setEnabled(custom);
}

// Margins apply to the page as oriented, so they are weighed against the
// shown size.
void HPageSetup::updateOkButton()
{
    double width = 0;
    double height = 0;
    shownPaperSize(&width, &height);
    const HPageSetupInfo &info = m_pageSetupInfo;
    const bool printable = width <= s_maxPaperSide && height <= s_maxPaperSide
        && width - info.m_leftMargin - info.m_rightMargin > 0
        && height - info.m_topMargin - info.m_bottomMargin > 0;
    m_ui->pushButton->setEnabled(printable);
}

// ---- Slots ----

void HPageSetup::slt_currentIndexChanged(int position)
{
    m_pageSetupInfo.m_paperType = HPageSetupInfo::getPaperSizeByIndex(position);
    fillSizeLineEdit();
    updateSizeEditsEnabled();
    updateOkButton();
}

void HPageSetup::on_lineEdit_editingFinished()
{
    double width = numberOf(m_ui->lineEdit);
    double height = numberOf(m_ui->lineEdit_2);
    // The record keeps the portrait sense whatever is shown.
    if (m_pageSetupInfo.m_orientation == 1)
        std::swap(width, height);
    m_pageSetupInfo.m_paperWidth = width;
    m_pageSetupInfo.m_paperHeight = height;
    updateOkButton();
}

void HPageSetup::on_lineEdit_3_editingFinished()
{
    m_pageSetupInfo.m_leftMargin = marginOf(m_ui->lineEdit_3);
    m_pageSetupInfo.m_rightMargin = marginOf(m_ui->lineEdit_4);
    m_pageSetupInfo.m_topMargin = marginOf(m_ui->lineEdit_5);
    m_pageSetupInfo.m_bottomMargin = marginOf(m_ui->lineEdit_6);
    updateOkButton();
}

void HPageSetup::on_radioButton_clicked()
{
    m_pageSetupInfo.m_orientation = sender() == m_ui->radioButton ? 0 : 1;
    fillSizeLineEdit();
    updateOkButton();
}

void HPageSetup::on_checkBox_21_clicked()
{
    m_pageSetupInfo.m_isCenterH = m_ui->checkBox_21->isChecked();
    m_pageSetupInfo.m_isCenterV = m_ui->checkBox_22->isChecked();
}

void HPageSetup::on_checkBox_clicked()
{
    m_pageSetupInfo.m_isPrintCellLine = m_ui->checkBox->isChecked();
    m_pageSetupInfo.m_isPrintHidedData = m_ui->checkBox_2->isChecked();
    m_pageSetupInfo.m_isPrintFixedCols = m_ui->checkBox_3->isChecked();
    m_pageSetupInfo.m_isPrintFixedRows = m_ui->checkBox_4->isChecked();
}

void HPageSetup::on_pushButton_clicked()
{
    accept();
}

void HPageSetup::on_pushButton_2_clicked()
{
    close();
}
