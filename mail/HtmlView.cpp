// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/HtmlView.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Every resource request, of any type, gets an empty value and is counted, so images and style
// sheets stay missing.
QVariant SealedBrowser::loadResource(int, const QUrl &)
{
    ++m_refused;
    return {};
}

HtmlView::HtmlView(QWidget *parent)
    : QDialog(parent), m_browser(new SealedBrowser(this)),
      m_close(new QPushButton(tr("Close"), this))
{
    setWindowTitle(tr("View Message"));
    // A clicked link neither navigates the view nor opens a system browser.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    resize(640, 480);
}

void HtmlView::showFile(const QString &path)
{
    QFile file(path);
    QString html;
    // The content is always decoded as UTF-8, whatever charset the page declares.
    if (file.open(QIODevice::ReadOnly))
        html = QString::fromUtf8(file.readAll());
    // An unreadable file leaves html empty, so an empty page is shown.
    m_browser->setHtml(html);
    show();
    raise();
}
