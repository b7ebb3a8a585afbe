// SPDX-License-Identifier: GPL-3.0-or-later
// A link peer that must close, vanish or misbehave runs as link_peer in a process of its own.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <csignal>

// link_peer in a process of its own; its lines are read as they come.
class PeerProcess
{
public:
    PeerProcess(const QString &folder, quint16 port, const QStringList &how)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(LINK_PEER),
                        QStringList{"--folder", folder, "--port", QString::number(port),
                                    "--targets", "127.255.255.255"} +
                            how);
    }
    ~PeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill(); // SIGKILL ends a stopped process too
            m_process.waitForFinished(5000);
        }
    }
    // Whether the peer said a line beginning with start, waiting for it.
    bool said(const QString &start)
    {
        return QTest::qWaitFor(
                   [&] {
                       while (m_process.canReadLine())
                           m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
                       for (const QString &line : std::as_const(m_lines))
                           if (line.startsWith(start))
                               return true;
                       return m_process.state() == QProcess::NotRunning && !m_process.canReadLine();
                   },
                   30000) &&
               std::any_of(m_lines.cbegin(), m_lines.cend(),
                           [&](const QString &line) { return line.startsWith(start); });
    }
    void signal(int number)
    {
        // Never kill() a pid of 0: that is the whole process group.
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(pid_t(pid), number);
    }
    bool gone() const { return m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
    QStringList m_lines;
};
