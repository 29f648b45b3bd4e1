#pragma once

#include <QString>

class QFont;
class QWidget;

// Every file and font dialog of the test program goes through the one
// chooser installed here; tests install their own to answer without a dialog.
class HChooser
{
public:
    virtual ~HChooser() = default;

    // An empty text is a cancelled or empty choice.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter);
    // dialogFont is the font of the dialog's own widgets; false when cancelled.
    virtual bool chooseFont(const QFont &dialogFont, QFont *chosen);
};

// The installed chooser; the standard dialogs until setChooser is called.
HChooser &chooser();
// Installs a chooser (not owned); nullptr puts the standard dialogs back.
void setChooser(HChooser *chooser);
