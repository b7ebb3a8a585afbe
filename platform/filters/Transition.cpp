// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/Transition.h"

namespace corvano::filters {

Transition::Transition(FilterDescription description) : FilterBase(std::move(description))
{
    // Looked up by name, so it must match the parameter name that describe() gives; output() reads
    // the value through this index.
    m_progressIndex = parameterIndex(QStringLiteral("Progress"));
}

FilterDescription Transition::describe(const QString &name, const QString &text)
{
    FilterDescription d;
    d.name = name;
    d.description = text;
    // Progress is in percent (0 to 100, default 0); output() divides it by 100, so a value of 50
    // gives a progress of 0.5.
    d.parameters = {
        {QStringLiteral("Input"), QStringLiteral("The first picture, shown whole at 0 %."),
         FilterParameter::Kind::Image},
        {QStringLiteral("Target"), QStringLiteral("The second picture, shown whole at 100 %."),
         FilterParameter::Kind::Image},
        {QStringLiteral("Progress"),
         QStringLiteral(
             "The amount(%) of the transition from first texture to the second texture."),
         FilterParameter::Kind::Float, 0.0f, 100.0f, 0.0f},
    };
    return d;
}

// Names match case-insensitively, and any name other than Input or Target is ignored.
void Transition::setImage(const QString &name, const QImage &image)
{
    if (name.compare(QLatin1String("Input"), Qt::CaseInsensitive) == 0)
        m_input.set(image);
    else if (name.compare(QLatin1String("Target"), Qt::CaseInsensitive) == 0)
        m_target.set(image);
}

QImage Transition::output()
{
    if (m_input.isNull() || m_target.isNull())
        return {};
    // The frame always takes the Input picture's size; Target is brought to that size through
    // working(size).
    const QSize size = m_input.original().size();
    const float progress = value(m_progressIndex) / 100.0f;
    // The ends are returned exactly, without blending, so render() only ever sees a progress
    // strictly between 0 and 1.
    if (progress <= 0.0f)
        return m_input.original();
    if (progress >= 1.0f)
        return m_target.original().size() == size ? m_target.original() : m_target.working(size);

    const QImage &a = m_input.working(size);
    const QImage &b = m_target.working(size);
    if (a.isNull() || b.isNull())
        return {};
    // Runs resize() only when the size changes, and before render(), so a subclass's size-bound
    // tables always match the frame.
    if (size != m_size) {
        m_size = size;
        resize(size.width(), size.height());
    }
    QImage &out = outputBuffer(size);
    if (out.isNull())
        return {};
    Frame frame;
    frame.a = a.constBits();
    frame.b = b.constBits();
    frame.out = out.bits();
    // Each picture keeps its own stride, because their row padding can differ.
    frame.strideA = a.bytesPerLine();
    frame.strideB = b.bytesPerLine();
    frame.strideOut = out.bytesPerLine();
    frame.width = size.width();
    frame.height = size.height();
    render(frame, progress);
    return out;
}

} // namespace corvano::filters
