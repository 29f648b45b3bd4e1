#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVector>

class HReportParams;
class QLineEdit;
class Ui_HParmsDialog;

// Shows a report's first two parameters, the second with up to three levels
// of its data-set tree, and writes back on OK what was typed over them:
// a parameter whose fields were left as shown stays as it was, an emptied
// name removes it, a name typed into an empty slot adds one. Parameters
// past the second are not shown and stay. Runs for one modal run; the
// parameter set is borrowed and owns whatever OK creates.
class HParmsDialog : public QDialog
{
    Q_OBJECT
public:
    HParmsDialog(QWidget *parent, HReportParams *params);
    ~HParmsDialog() override;

    // The form's fields of one parameter; the tree levels, four fields
    // each (data source, actual, shown, related; the first level has no
    // related field, null), only for the second. Width and height are the
    // control's.
    struct Slot {
        QLineEdit *name;
        QLineEdit *type;
        QLineEdit *defaultValue;
        QVector<QLineEdit *> levels;
        QLineEdit *labelName;
        QLineEdit *width;
        QLineEdit *height;
    };

private slots:
    // Connected by name after accept(), so OK closes the dialog first. Cancel
    // leaves the set as it was.
    void on_buttonBox_accepted();

private:
    // The form's fields of the first (0) or second (1) parameter.
    Slot slot(int index) const;

    Ui_HParmsDialog *m_ui;
    HReportParams *m_params;
    // Per slot, the texts its fields showed when the dialog opened.
    QList<QStringList> m_shown;
};
