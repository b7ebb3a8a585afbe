// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/FilterBase.h"

#include <algorithm>
#include <cmath>

namespace corvano::filters {

bool PictureSlot::set(const QImage &picture)
{
    // Clearing an empty slot and giving the picture already held both report no change, so the
    // working copy is kept.
    if (picture.isNull() && m_original.isNull())
        return false;
    // Equal cache keys mean the same unmodified image data, since a QImage gets a new key when it
    // is changed.
    if (!picture.isNull() && picture.cacheKey() == m_key)
        return false;
    m_original = picture;
    // A null picture stores key 0, so the slot reads as empty again.
    m_key = picture.isNull() ? 0 : picture.cacheKey();
    m_working = QImage();
    m_dirty = true;
    return true;
}

const QImage &PictureSlot::working(QSize size)
{
    // The working copy is rebuilt only after a new picture or when a different size is asked for.
    // Resampling ignores the aspect ratio, so the result is exactly the size asked.
    if (m_dirty || m_working.size() != size) {
        const QImage sized =
            m_original.size() == size
                ? m_original
                : m_original.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_working = sized.convertToFormat(kWorkFormat);
        m_dirty = false;
    }
    return m_working;
}

FilterBase::FilterBase(FilterDescription description) : m_description(std::move(description))
{
    // There is one value per parameter, Image ones included, so value(i) lines up with
    // parameters[i]. Each starts at the parameter's default.
    m_values.reserve(size_t(m_description.parameters.size()));
    for (const FilterParameter &p : std::as_const(m_description.parameters))
        m_values.push_back(p.defaultValue);
}

int FilterBase::parameterIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_description.parameters.size(); ++i) {
        if (m_description.parameters[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void FilterBase::setFloat(const QString &name, float value)
{
    const int index = parameterIndex(name);
    // Unknown names and NaN leave the value as it was; so does a parameter that is not Float.
    if (index < 0 || std::isnan(value))
        return;
    const FilterParameter &p = m_description.parameters[index];
    if (p.kind != FilterParameter::Kind::Float)
        return;
    m_values[size_t(index)] = std::clamp(value, p.minimum, p.maximum);
}

QImage &FilterBase::outputBuffer(QSize size)
{
    for (QImage &buffer : m_buffers) {
        // A buffer is reused only when no other QImage shares its data, so writing into it does
        // not make a copy.
        if (buffer.size() == size && buffer.isDetached())
            return buffer;
    }
    // Both buffers are still held by callers (or have the wrong size): replace the older one.
    std::swap(m_buffers[0], m_buffers[1]);
    // The swap moves what was in slot 0 to slot 1, where it stays, and the fresh buffer replaces
    // what was in slot 1.
    m_buffers[0] = QImage(size, kWorkFormat);
    return m_buffers[0];
}

} // namespace corvano::filters
