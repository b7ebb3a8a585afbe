// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh temporary root folder that is the current directory while the object lives.
#pragma once

#include <QString>
#include <QTemporaryDir>

// The bytes of a file, empty when it cannot be read.
QByteArray fileContents(const QString &path);

class TestRoot
{
public:
    TestRoot();
    ~TestRoot();
    TestRoot(const TestRoot &) = delete;
    TestRoot &operator=(const TestRoot &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};
