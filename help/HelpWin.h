// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: one topic of the built-in help text at a time, chosen by the main window's
// current tab (as the main window reports it), the contents list or the Previous and Next
// buttons.
#pragma once

#include "ui_HelpWin.h"

#include <QPoint>
#include <QWidget>

class QListWidgetItem;

class THelpWin1 : public QWidget, public Ui::THelpWin1
{
    Q_OBJECT

public:
    // Opens a little below and right of place (where the player window stands).
    explicit THelpWin1(QPoint place, QWidget *parent = nullptr);

    // The main window's tab whose topic a showing of the window chooses.
    void setActiveTab(const QString &tab) { m_activeTab = tab; }
    // Help asked for on that tab: the window comes up at its topic, or to the front as it is.
    void showForTab(const QString &tab);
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
    void FormCreate(QPoint place);
    void FormShow();

    QString m_activeTab;
    qreal m_basePointSize = 0;
    int m_scaleTenths = 10;
};
