// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: one topic of the built-in help text at a time, chosen by the main window's
// current tab, the contents list or the Previous and Next buttons.
#pragma once

#include "ui_HelpWin.h"

#include <QPointer>
#include <QWidget>

class QListWidgetItem;
class QTabWidget;

class THelpWin1 : public QWidget, public Ui::THelpWin1
{
    Q_OBJECT

public:
    explicit THelpWin1(QWidget *playerWindow, QTabWidget *mainTabs, QWidget *parent = nullptr);

    void ShowTopicForActiveTab();
    void ShowTopic(int topic);

    // Size of the topic text relative to its design size; each click into the text adds 0.1.
    double textScale() const { return m_scaleTenths / 10.0; }

    void ContentBtnClick();
    void ListBox1DblClick();
    void ListBox1ItemClick(QListWidgetItem *item);
    void NextBtnClick();
    void PreviousBtnClick();
    void Memo1Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(QWidget *playerWindow);
    void FormShow();
    void keepLinesWhole();

    QPointer<QTabWidget> m_mainTabs;
    qreal m_basePointSize = 0;
    int m_scaleTenths = 10;
};
