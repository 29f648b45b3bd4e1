#pragma once
// Style-sheet loader over a skin folder: "<skin dir>normal/<name>.qss". The
// directory carries its own trailing separator; an empty one makes the path
// relative to the working directory. A missing or empty file is no error:
// the widget keeps the style sheet it has.
#include <QString>

class QWidget;

class CSkinSet
{
public:
    explicit CSkinSet(const QString &skinDir = QString());

    const QString &getSkinDir() const { return m_skinDir; }
    void setSkinDir(const QString &skinDir) { m_skinDir = skinDir; }

    QString getQssFilePath(const QString &name) const;
    // The whole file as text; empty when it does not open or is empty.
    QString getQssConfig(const QString &name) const;
    // The file's text becomes the widget's style sheet when there is any.
    void loadQssConfig(QWidget *widget, const QString &name) const;

private:
    QString m_skinDir;
};
