// SPDX-License-Identifier: GPL-3.0-or-later
// Colour choice in three linked parts: a hue strip, a saturation and lightness square for that
// hue, and a swatch holding the chosen colour.
#pragma once

#include <QColor>
#include <QWidget>

class HuePicker : public QWidget
{
    Q_OBJECT
public:
    explicit HuePicker(QWidget *parent = nullptr);
    // Fully saturated colour of the chosen hue.
    QColor color() const;
    int hue() const { return m_hue; }
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void pickAt(int y);
    int m_hue = 0;
};

class ColorQuad : public QWidget
{
    Q_OBJECT
public:
    explicit ColorQuad(QWidget *parent = nullptr);
    QColor color() const;
    void setHue(int hue);
    // Takes hue, saturation and lightness of the colour.
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pickAt(const QPoint &pos);
    int m_hue = 0;
    int m_saturation = 0;
    int m_lightness = 255; // white at start
};

class ColorBox : public QWidget
{
    Q_OBJECT
public:
    explicit ColorBox(QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color = Qt::white;
};

// Hue strip feeds the square, the square feeds the swatch.
void linkColorControls(HuePicker *picker, ColorQuad *quad, ColorBox *box);
