// SPDX-License-Identifier: GPL-3.0-or-later
// The player window that shows the running slide show.
#pragma once

#include "player/FloatAnimation.h"
#include "ui_CorvanoM.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class TCorvano1 : public QWidget, public Ui::TCorvano1
{
    Q_OBJECT

public:
    explicit TCorvano1(QWidget *parent = nullptr);

    // Playlist counters; the paths live in the main window's playlist.
    int PICTURE_CTN = 0;
    int CURPATH_CTN = 0;
    int MUSIC_CTN = 0;
    int MPLAY_CTN = 0;
    int HLDFILT_INDEX = 3;
    // Set while the player itself moves the View tab's size bars.
    bool SKIP_FLG = false;
    float HLDDEPTH = 10.0f;
    float HLDHEIGHT = 10.0f;
    float HLDWIDTH = 10.0f;
    QString WKEFFECT = QStringLiteral("WaterTransition");
    QString HLDPATH;
    // Object code of the object on the stage, -1 while the stage is empty.
    int SHAPE_FLG = -1;
    QString Text3DText = QStringLiteral("ABC");

    // The stage that carries the displayed object: a pivot with angles, position and scale.
    struct Stage
    {
        double rotationX = 0, rotationY = 0, rotationZ = 0;
        double positionX = 0, positionY = 0, positionZ = 0;
    } Layer3D3;
    // Size of the object on the stage.
    struct ObjectSize
    {
        double depth = 10, height = 10, width = 10;
    } StageObject;

    QColor BackgroundColor = QColor(0xFF, 0xFF, 0xFF);
    QColor ColorMaterialSource1 = QColor(0x70, 0x80, 0x90); // slate grey
    QColor LightColors[4] = {Qt::white, Qt::white, Qt::white, Qt::white};

    QTimer Timer1; // photo timer
    QTimer Timer2; // music timer
    FloatAnimation FloatAnimation1;

    void LoadPicture(const QString &WrkPath);
    void StopSlideShow();
    // Put the cube or the 3D text on the stage with the held size.
    void Cube1DblClick();
    void Text3D1DblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void putOnStage(int shape);
};
