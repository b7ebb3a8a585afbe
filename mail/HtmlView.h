// SPDX-License-Identifier: GPL-3.0-or-later
// The window that shows a received message as a web page: a text browser that draws the
// page's own HTML and nothing else. It runs no script (it has no script engine), fetches no
// image or style sheet, local or remote, and follows no link, so a message cannot reach out
// or tell its sender it was read.
#pragma once

#include <QDialog>
#include <QTextBrowser>

class QPushButton;

class SealedBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &name) override;
    // Resources the page asked for and did not get.
    int refusedResources() const { return m_refused; }

private:
    int m_refused = 0;
};

class HtmlView : public QDialog
{
    Q_OBJECT
public:
    explicit HtmlView(QWidget *parent = nullptr);

    // Shows the HTML file at path; a file that cannot be read shows an empty page.
    void showFile(const QString &path);

    SealedBrowser *browser() const { return m_browser; }
    QPushButton *closeButton() const { return m_close; }

private:
    SealedBrowser *m_browser;
    QPushButton *m_close;
};
