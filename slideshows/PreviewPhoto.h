// SPDX-License-Identifier: GPL-3.0-or-later
// The photo behind the View tab's preview: which file it is, the adjustments made to it, its
// decode at the preview's size and its writing at full size with those adjustments, both off
// the user-interface thread.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class PreviewPhoto : public QObject
{
    Q_OBJECT
public:
    // One picture adjustment: a filter, its parameter and the slider's value.
    struct Adjustment
    {
        QString filter;
        QString parameter;
        double value = 0;
    };
    // The outcome of write(); only one of the two errors is set when it failed.
    struct Written
    {
        QString source;
        QString target;
        bool forPlayer = false;
        QString decodeError; // the photo itself could not be decoded
        QString writeError;  // the decoded picture could not be written
    };

    using QObject::QObject;

    // Starts decoding the photo at path to fit box; decoded() or failed() follows unless the
    // preview moves on to another photo first. Adjustments start afresh.
    void open(const QString &path, QSize box);
    // The preview now shows pictures of this photo made elsewhere (the player's frames).
    void follow(const QString &path);
    QString path() const { return m_path; }

    // The adjustment of the slider being moved, applied over the kept ones.
    void setPending(const Adjustment &adjustment);
    // Leaving the slider keeps its adjustment; the next one starts from the result.
    void keepPending();
    QImage withKept(const QImage &picture) const;
    QImage withPending(const QImage &picture) const;

    // Decodes the photo at full size, applies the kept and pending adjustments and writes the
    // result to target in the format its extension names (whole or not at all); written()
    // follows. forPlayer is handed back unchanged.
    void write(const QString &target, bool forPlayer);

    // The picture with one adjustment applied; the picture itself for an unknown filter.
    static QImage apply(const Adjustment &adjustment, const QImage &picture);

signals:
    // The photo at the preview's size, without adjustments.
    void decoded(const QImage &picture);
    void failed(const QString &path, const QString &error);
    void written(const PreviewPhoto::Written &result);

private:
    QString m_path;
    quint64 m_generation = 0;
    QList<Adjustment> m_kept;
    std::optional<Adjustment> m_pending;
};
