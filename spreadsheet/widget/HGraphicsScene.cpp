#include "spreadsheet/widget/HGraphicsScene.h"

HGraphicsScene::HGraphicsScene(HSheet *sheet)
    : QGraphicsScene(nullptr)
    , m_sheet(sheet)
{
}

HGraphicsScene::~HGraphicsScene() = default;
