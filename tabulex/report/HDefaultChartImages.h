#pragma once
// The default pictures of chart and map cells, read from the installation's
// skin folder (g_platformPath + "/skin/images/<name>.jpg") on first use and
// kept for the owner's life: each type's file is read at most once. A type
// without a picture, or whose file cannot be read, gets a null picture,
// cached like any other. Every cached picture is one live object.
//
// Owned by the report object; GUI thread only, no locks.
#include <QHash>
#include <QString>

#include "tabulex/engine/HDBStyle.h"

class QImage;

class HDefaultChartImages {
public:
    HDefaultChartImages() = default;
    ~HDefaultChartImages();
    HDefaultChartImages(const HDefaultChartImages &) = delete;
    HDefaultChartImages &operator=(const HDefaultChartImages &) = delete;

    // Never null; owned by this cache.
    QImage *get(HDBStyle::HChartType type);
    // The picture's file name without folder and suffix; empty for a type
    // that has none.
    static QString fileName(HDBStyle::HChartType type);

private:
    QHash<int, QImage *> m_images;
};
