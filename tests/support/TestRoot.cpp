// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestRoot.h"

#include <QDir>
#include <QFile>

TestRoot::TestRoot() : m_previous(QDir::currentPath())
{
    // The previous current directory was captured first, so the destructor can restore it once the
    // temporary folder is gone.
    QDir::setCurrent(m_dir.path());
}

TestRoot::~TestRoot()
{
    QDir::setCurrent(m_previous);
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
