// Placeholder until the filter library lands.
#include "platform/filters/FilterRegistry.h"

// Only the category "Transition" has names, a fixed three; any other category gets an empty list.
QStringList FilterRegistry::names(const QString &category)
{
    if (category.compare(QLatin1String("Transition"), Qt::CaseInsensitive) != 0)
        return {};
    return {QStringLiteral("BandedSwirlTransition"), QStringLiteral("FadeTransition"),
            QStringLiteral("WaterTransition")};
}

// create always gives nullptr and describe always gives nullopt, even for the three names listed
// above.
std::unique_ptr<Filter> FilterRegistry::create(const QString &)
{
    return nullptr;
}

std::optional<FilterDescription> FilterRegistry::describe(const QString &)
{
    return std::nullopt;
}
