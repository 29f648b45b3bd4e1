// The precompiled header of every C++ target of the project with more than
// one source file (cmake/BuildSpeed.cmake). It holds the library headers
// nearly every file includes, each only where the target links the library
// (the Qt modules' QT_*_LIB definitions, rapidjson's RAPIDJSON_HAS_STDSTRING,
// the tests' NORVALE_TEST_DATA_DIR), so a file still has to include what it
// uses: a target's headers are the same with and without this one.
#ifndef NORVALE_PCH_H
#define NORVALE_PCH_H

#ifdef __cplusplus

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef QT_CORE_LIB
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#endif

#ifdef QT_GUI_LIB
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#endif

#ifdef QT_WIDGETS_LIB
#include <QWidget>
#endif

#ifdef RAPIDJSON_HAS_STDSTRING
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

#ifdef NORVALE_TEST_DATA_DIR
#include <gtest/gtest.h>
#endif

#endif // __cplusplus

#endif // NORVALE_PCH_H
