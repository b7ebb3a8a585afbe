// SPDX-License-Identifier: GPL-3.0-or-later
// The common frame of the transitions: two pictures, a progress in percent, exact ends.
#pragma once

#include "platform/filters/FilterBase.h"
#include "platform/filters/Parallel.h"

#include <span>

namespace corvano::filters {

// One frame's pictures, all of the same size and in the working format.
struct Frame
{
    const uchar *a = nullptr;
    const uchar *b = nullptr;
    uchar *out = nullptr;
    qsizetype strideA = 0, strideB = 0, strideOut = 0;
    int width = 0, height = 0;

    const quint32 *rowA(int y) const { return reinterpret_cast<const quint32 *>(a + y * strideA); }
    const quint32 *rowB(int y) const { return reinterpret_cast<const quint32 *>(b + y * strideB); }
    quint32 *rowOut(int y) const { return reinterpret_cast<quint32 *>(out + y * strideOut); }
};

class Transition : public FilterBase
{
public:
    explicit Transition(FilterDescription description);
    void setImage(const QString &name, const QImage &image) override;
    QImage output() override;

    static FilterDescription describe(const QString &name, const QString &text);

protected:
    // Called before the first frame of a new size: build the tables that depend only on the size.
    virtual void resize(int width, int height)
    {
        Q_UNUSED(width)
        Q_UNUSED(height)
    }
    // Draws one frame for a progress strictly between 0 and 1.
    virtual void render(const Frame &frame, float progress) = 0;

    // Runs body(y0, y1) over bands of rows on both cores.
    template <typename Body> static void forRows(const Frame &frame, Body &&body)
    {
        parallelFor(frame.height, std::forward<Body>(body));
    }

private:
    PictureSlot m_input;
    PictureSlot m_target;
    QSize m_size;
    int m_progressIndex = -1;
};

using TransitionFactory = std::unique_ptr<Filter> (*)(FilterDescription);
struct TransitionEntry
{
    const char *name;
    TransitionFactory make;
    const char *description = "A transition effect.";
};

template <typename T> std::unique_ptr<Filter> makeTransition(FilterDescription description)
{
    return std::make_unique<T>(std::move(description));
}

std::span<const TransitionEntry> blendTransitions();
std::span<const TransitionEntry> warpTransitions();
std::span<const TransitionEntry> wipeTransitions();

} // namespace corvano::filters
