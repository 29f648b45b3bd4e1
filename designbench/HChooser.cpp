/*
 * Answers file and font questions with Qt's modal dialogs and holds the pointer through which
 * callers reach the current chooser. It starts at a static standard chooser and setChooser turns
 * null back into that one, so chooser() can dereference it unchecked.
 */
#include "designbench/HChooser.h"

#include <QFileDialog>
#include <QFontDialog>

QString HChooser::openFileName(QWidget *parent, const QString &title, const QString &folder,
                               const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString HChooser::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                               const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, title, folder, filter);
}

// On cancel, *chosen keeps its old value.
bool HChooser::chooseFont(const QFont &dialogFont, QFont *chosen)
{
    QFontDialog dialog;
    dialog.setFont(dialogFont);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *chosen = dialog.selectedFont();
    return true;
}

namespace {
HChooser s_standardChooser;
HChooser *s_chooser = &s_standardChooser;
}

HChooser &chooser()
{
    return *s_chooser;
}

void setChooser(HChooser *chooser)
{
    s_chooser = chooser ? chooser : &s_standardChooser;
}
