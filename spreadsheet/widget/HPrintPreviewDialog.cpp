/*
 * Adapts Qt's stock preview window by looking up its toolbar actions and preview widget by child
 * position, then rewiring the signals of some of them. The constructor does all the lookup once; a
 * part that is not found stays null, and later code tests for that before using it. Orientation
 * clicks and an accepted page set-up both change the dialog's record and end in repaginate(),
 * which recounts pages and refreshes the preview. The refresh makes Qt emit paintRequested, which
 * leads to slt_paintPrview() and one sheet being drawn.
 */
#include "spreadsheet/widget/HPrintPreviewDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QMessageBox>
#include <QPrintPreviewWidget>

#include "spreadsheet/model/HCommon.h"
#include "spreadsheet/sheet/HSheet.h"
#include "spreadsheet/widget/HPageSetup.h"
#include "spreadsheet/widget/HSheetDrawer.h"
#include "spreadsheet/widget/HSpreadsheet.h"

namespace {

// Qt's preview dialog creates its six toolbar action groups as its first
// children, in this order, and then a main window whose third child is the
// preview widget.
enum ToolbarGroup { NavigationGroup, FitGroup, ZoomGroup, OrientationGroup, ViewModeGroup,
                    // GroupCount comes out as 6: it sizes the group array and bounds the child
                    // positions examined, so it must stay last.
                    PrintGroup, GroupCount };

// Each row addresses an action by group and by position inside it, so row order is free:
// {NavigationGroup, 3} is the fourth navigation action.
const struct {
    int group;
    int action;
    const char *text;
} s_actionTexts[] = {
    {NavigationGroup, 0, QT_TR_NOOP("NextPage")},
    {NavigationGroup, 1, QT_TR_NOOP("PreviousPage")},
    {NavigationGroup, 3, QT_TR_NOOP("LastPage")},
    {NavigationGroup, 2, QT_TR_NOOP("FirstPage")},
    {FitGroup, 0, QT_TR_NOOP("FitWidth")},
    {FitGroup, 1, QT_TR_NOOP("FitHeight")},
    {ZoomGroup, 1, QT_TR_NOOP("ZoomOut")},
    {ZoomGroup, 0, QT_TR_NOOP("ZoomIn")},
    {OrientationGroup, 0, QT_TR_NOOP("Portrait")},
    {OrientationGroup, 1, QT_TR_NOOP("Landscape")},
    {ViewModeGroup, 0, QT_TR_NOOP("ShowSinglePage")},
    {ViewModeGroup, 1, QT_TR_NOOP("ShowFacingPages")},
    {ViewModeGroup, 2, QT_TR_NOOP("ShowAllPages")},
    {PrintGroup, 0, QT_TR_NOOP("Print")},
    {PrintGroup, 1, QT_TR_NOOP("Pagesetup")},
};

// Gives null for a missing group or an index past its end, so callers can skip that action. The
// index must not be negative, as only the upper bound is tested.
QAction *actionAt(QActionGroup *group, int index)
{
    if (!group)
        return nullptr;
    const QList<QAction *> actions = group->actions();
    return index < actions.size() ? actions.at(index) : nullptr;
}

} // namespace

// The list is copied but the sheets are not, so they and the workbook must outlive the dialog. The
// workbook must not be null, since painting dereferences it.
HPrintPreviewDialog::HPrintPreviewDialog(HSpreadsheet *spreadsheet, QList<HSheet *> &sheets,
                                         QWidget *parent, Qt::WindowFlags flags)
    : QPrintPreviewDialog(parent, flags)
    , m_spreadsheet(spreadsheet)
    , m_previewSheets(sheets)
{
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            &HPrintPreviewDialog::slt_paintPrview);
    setWindowTitle(tr("Preview"));
    setGeometry(0, 50, 800, 400);
    setWindowState(Qt::WindowMaximized);
    // Replaces the whole flag set, including the flags passed to the constructor.
    setWindowFlags(Qt::Window);

    // Find Qt's toolbar groups and preview widget.
    QActionGroup *groups[GroupCount] = {};
    const QObjectList &children = this->children();
    // A child of another type at a group's position casts to null, which leaves that group's
    // actions untouched.
    for (int i = 0; i < children.size(); ++i) {
        QObject *child = children.at(i);
        if (qstrcmp(child->metaObject()->className(), "QMainWindow") == 0) {
            const QObjectList &inner = child->children();
            if (inner.size() > 2)
                m_previewWidget = qobject_cast<QPrintPreviewWidget *>(inner.at(2));
        } else if (i < GroupCount) {
            groups[i] = qobject_cast<QActionGroup *>(child);
        }
    }
    for (const auto &entry : s_actionTexts) {
        if (QAction *action = actionAt(groups[entry.group], entry.action))
            action->setText(tr(entry.text));
    }

    // Orientation and printing go to this dialog instead of Qt's handlers.
    // The actions lose their group's handlers too, so the orientation slots
    // keep the two actions exclusive themselves.
    m_portraitAction = actionAt(groups[OrientationGroup], 0);
    m_landscapeAction = actionAt(groups[OrientationGroup], 1);
    if (m_portraitAction) {
        // The initial check is set before the disconnect, while the action still has its group's
        // handlers.
        m_portraitAction->setChecked(m_pageSetupInfo.m_orientation == 0);
        QObject::disconnect(m_portraitAction, nullptr, nullptr, nullptr);
        connect(m_portraitAction, &QAction::triggered, this,
                &HPrintPreviewDialog::slt_portraitTriggered);
    }
    if (m_landscapeAction) {
        m_landscapeAction->setChecked(m_pageSetupInfo.m_orientation == 1);
        QObject::disconnect(m_landscapeAction, nullptr, nullptr, nullptr);
        connect(m_landscapeAction, &QAction::triggered, this,
                &HPrintPreviewDialog::slt_landscapeTriggered);
    }
    if (QAction *printAction = actionAt(groups[PrintGroup], 0)) {
        QObject::disconnect(printAction, nullptr, nullptr, nullptr);
        connect(printAction, &QAction::triggered, this, &HPrintPreviewDialog::slt_printTriggered);
    }
    // Qt's own page set-up dialog would edit the preview printer, which the
    // drawer overwrites with each sheet's set-up: ours edits the dialog's
    // record instead.
    if (QAction *pageSetupAction = actionAt(groups[PrintGroup], 1)) {
        // The disconnect must come before the connect, because it drops every receiver of the
        // action's signals.
        QObject::disconnect(pageSetupAction, nullptr, nullptr, nullptr);
        connect(pageSetupAction, &QAction::triggered, this,
                &HPrintPreviewDialog::onPageSetupTriggered);
    }

    // Setting a factor also selects custom zoom, so pages open at 100% instead of being fitted to
    // the window.
    if (m_previewWidget)
        m_previewWidget->setZoomFactor(1.0);
}

void HPrintPreviewDialog::slt_paintPrview(QPrinter *printer)
{
    const int index = m_spreadsheet->getCurrentSheet();
    HSheet *sheet = nullptr;
    // The workbook's index is used on the copied list. With three sheets and index 5, or with a
    // null entry at the index, the first sheet is drawn instead.
    if (index >= 0 && index < m_previewSheets.size())
        sheet = m_previewSheets.at(index);
    if (!sheet && !m_previewSheets.isEmpty())
        sheet = m_previewSheets.first();
    if (!sheet)
        return;
    HSheetDrawer drawer(m_spreadsheet, printer);
    drawer.drawSheet(sheet);
}

void HPrintPreviewDialog::slt_printTriggered()
{
    QMessageBox::information(nullptr, tr("Infomation"), tr("OnlineVersionInfo"), QMessageBox::Ok);
}

void HPrintPreviewDialog::onPageSetupTriggered()
{
    // The page set-up dialog has no parent, so it is deleted here whether accepted or cancelled;
    // the result is copied out before that.
    auto *dialog = new HPageSetup(&m_pageSetupInfo);
    addMallocCount();
    if (dialog->exec() == QDialog::Accepted) {
        m_pageSetupInfo = dialog->m_pageSetupInfo;
        // setChecked() does not emit triggered, so the orientation slots do not run and
        // repaginate() is called once.
        if (m_portraitAction)
            m_portraitAction->setChecked(m_pageSetupInfo.m_orientation == 0);
        if (m_landscapeAction)
            m_landscapeAction->setChecked(m_pageSetupInfo.m_orientation == 1);
        repaginate();
    }
    delete dialog;
    minusMallocCount();
}

// A second click on the checked action would uncheck it now that the group
// no longer guards it: the chosen action is checked again.
void HPrintPreviewDialog::slt_portraitTriggered()
{
    // No null test is needed: this slot is connected only when the action was found.
    m_portraitAction->setChecked(true);
    if (m_landscapeAction)
        m_landscapeAction->setChecked(false);
    setOrientation(0);
}

void HPrintPreviewDialog::slt_landscapeTriggered()
{
    m_landscapeAction->setChecked(true);
    if (m_portraitAction)
        m_portraitAction->setChecked(false);
    setOrientation(1);
}

// Does not compare with the old value, so clicking the orientation already in use still
// repaginates.
void HPrintPreviewDialog::setOrientation(int orientation)
{
    m_pageSetupInfo.m_orientation = orientation;
    repaginate();
}

void HPrintPreviewDialog::repaginate()
{
    // Page counts are renewed before the preview is updated, because the update repaints from
    // them.
    for (HSheet *sheet : qAsConst(m_previewSheets)) {
        if (sheet)
            sheet->calcPageInfo(nullptr, nullptr);
    }
    if (m_previewWidget)
        m_previewWidget->updatePreview();
}
