// SPDX-License-Identifier: GPL-3.0-or-later
// The registry: one table of every filter of the library, with its category and its factory.
#include "platform/filters/FilterRegistry.h"

#include "platform/filters/Adjustments.h"
#include "platform/filters/Transition.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace corvano::filters;

// One row per filter. The description is computed once here, so describe() never has to build a
// filter.
struct Entry
{
    QString name;
    QString category;
    FilterDescription description;
    std::function<std::unique_ptr<Filter>()> make;
};

std::vector<Entry> buildEntries()
{
    std::vector<Entry> entries;
    const QString transition = QStringLiteral("Transition");
    // Every transition of the three groups is filed under the single category "Transition".
    for (auto group : {blendTransitions(), warpTransitions(), wipeTransitions()}) {
        for (const TransitionEntry &t : group) {
            const QString name = QString::fromLatin1(t.name);
            FilterDescription d = Transition::describe(name, QString::fromLatin1(t.description));
            auto make = t.make;
            // The lambda holds copies of the factory pointer and the description, so each create()
            // builds the transition from that same description.
            entries.push_back({name, transition, d, [make, d] { return make(d); }});
        }
    }
    for (const AdjustmentEntry &a : adjustments())
        entries.push_back(
            {QString::fromLatin1(a.name), QString::fromLatin1(a.category), a.describe(), a.make});
    // Sorted by case-sensitive name, so names() lists them in that order. Duplicate names are
    // kept, and find returns the first case-insensitive match.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &l, const Entry &r) { return l.name < r.name; });
    return entries;
}

const std::vector<Entry> &registry()
{
    // Built on first use; C++ runs this static initialisation once even when several threads call
    // at the same time.
    static const std::vector<Entry> entries = buildEntries();
    return entries;
}

const Entry *find(const QString &name)
{
    for (const Entry &e : registry()) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

} // namespace

// Gives an empty list for a category with no filters.
QStringList FilterRegistry::names(const QString &category)
{
    QStringList result;
    for (const Entry &e : registry()) {
        if (e.category.compare(category, Qt::CaseInsensitive) == 0)
            result.append(e.name);
    }
    return result;
}

std::unique_ptr<Filter> FilterRegistry::create(const QString &name)
{
    const Entry *e = find(name);
    // Each call builds a new filter.
    return e ? e->make() : nullptr;
}

std::optional<FilterDescription> FilterRegistry::describe(const QString &name)
{
    const Entry *e = find(name);
    if (!e)
        return std::nullopt;
    // The description stored at build time, returned by copy.
    return e->description;
}
