// SPDX-License-Identifier: GPL-3.0-or-later
// The image filter registry: transitions and picture adjustments, looked up by name.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct FilterParameter
{
    enum class Kind
    {
        Image,
        Float
    };
    QString name;
    QString description;
    Kind kind = Kind::Float;
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
};

struct FilterDescription
{
    QString name;
    QString description;
    QList<FilterParameter> parameters;
};

class Filter
{
public:
    virtual ~Filter() = default;
    virtual FilterDescription description() const = 0;
    // Unknown parameter names are ignored; float values are clamped to the parameter's range.
    virtual void setImage(const QString &name, const QImage &image) = 0;
    virtual void setFloat(const QString &name, float value) = 0;
    // The picture "output"; a null image when a needed input is missing.
    virtual QImage output() = 0;
};

namespace FilterRegistry {
QStringList names(const QString &category);
// Names match without regard to case; nullptr for an unknown name.
std::unique_ptr<Filter> create(const QString &name);
std::optional<FilterDescription> describe(const QString &name);
} // namespace FilterRegistry
