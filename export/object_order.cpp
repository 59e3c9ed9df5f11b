#include "export/object_order.h"

#include <algorithm>

#include "engine/recovery_session.h"
#include "export/added_columns.h"
#include "export/catalog_dependencies.h"
#include "export/object_source.h"
#include "export/schema_script.h"

namespace pendrel {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string LowerText(std::u16string_view text) {
    std::u16string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'@' || c == u'#' || c == u'$' || c >= 0x80;
}

// Reads one name part at `at` (plain, [bracketed] or "quoted"); empty when none starts there.
std::u16string ReadPart(std::u16string_view text, std::size_t& at) {
    if (at >= text.size()) return {};
    const char16_t open = text[at];
    if (open == u'[' || open == u'"') {
        const char16_t close = open == u'[' ? u']' : u'"';
        std::u16string part;
        std::size_t k = at + 1;
        for (; k < text.size(); ++k) {
            if (text[k] != close) {
                part.push_back(text[k]);
            } else if (k + 1 < text.size() && text[k + 1] == close) {
                part.push_back(close);
                ++k;
            } else {
                break;
            }
        }
        at = std::min(k + 1, text.size());
        return part;
    }
    const std::size_t start = at;
    while (at < text.size() && IsNameChar(text[at])) ++at;
    return std::u16string(text.substr(start, at - start));
}

// Where the comment or string literal that starts at `at` ends; `at` when none starts there.
std::size_t SkipCommentOrLiteral(std::u16string_view text, std::size_t at) {
    if (text.substr(at, 2) == u"--") {
        const std::size_t end = text.find(u'\n', at);
        return end == std::u16string_view::npos ? text.size() : end;
    }
    if (text.substr(at, 2) == u"/*") {
        const std::size_t end = text.find(u"*/", at + 2);
        return end == std::u16string_view::npos ? text.size() : end + 2;
    }
    if (text[at] == u'\'') {
        std::size_t k = at + 1;
        while (k < text.size()) {
            if (text[k] == u'\'' && (k + 1 >= text.size() || text[k + 1] != u'\'')) return k + 1;
            k += text[k] == u'\'' ? 2 : 1;
        }
        return text.size();
    }
    return at;
}

struct Node {
    std::size_t slot = 0;  // place in the items
    std::u16string schema;  // lower case; for added columns, their table's
    std::u16string name;
    std::optional<std::uint32_t> id;  // the object's id; for added columns, their table's
    bool addedColumns = false;
    std::vector<ReferencedName> names;  // what it names: by the catalog, or by its text when the catalog has no rows
    std::vector<std::uint32_t> ids;     // what the catalog says it depends on
    std::vector<ReferencedName> textNames;  // with catalog rows: what its text names besides
    std::vector<std::size_t> dependsOn;  // nodes
};

bool IsProgrammable(const SaveItem& item) { return item.kind == ObjectKind::Other; }

// Whether `from` refers to `to`: by the catalog's object id, or by a name that is
// `to`'s name, in `to`'s schema when the name gives one.
bool Names(const std::vector<ReferencedName>& names, const Node& to) {
    return std::any_of(names.begin(), names.end(), [&](const ReferencedName& ref) {
        return ref.name == to.name && (ref.schema.empty() || ref.schema == to.schema);
    });
}

bool RefersTo(const Node& from, const Node& to) {
    if (to.id && std::find(from.ids.begin(), from.ids.end(), *to.id) != from.ids.end()) return true;
    return Names(from.names, to);
}

// Every node that `start` depends on, directly or through others.
std::vector<bool> Reachable(const std::vector<Node>& nodes, std::size_t start) {
    std::vector<bool> seen(nodes.size(), false);
    std::vector<std::size_t> pending{start};
    while (!pending.empty()) {
        const std::size_t n = pending.back();
        pending.pop_back();
        for (const std::size_t m : nodes[n].dependsOn) {
            if (!seen[m]) {
                seen[m] = true;
                pending.push_back(m);
            }
        }
    }
    return seen;
}

// What each node refers to: the catalog's dependency rows of the object where it has
// any, otherwise the names in its source text; added columns by their formulas.
void ReadReferences(CVantorSQLParser& session, std::vector<Node>& nodes, const std::vector<SaveItem>& items) {
    const auto catalog = CatalogDependencies(session.Catalog(), session.IsSql2000());
    for (Node& node : nodes) {
        if (node.addedColumns) {
            node.names = ReferencedNames(AddedColumnsOf(session, items[node.slot].name).formulas);
            continue;
        }
        if (!node.id) continue;
        if (const auto rows = catalog.find(*node.id); rows != catalog.end()) {
            for (const CatalogReference& ref : rows->second) {
                if (ref.id != 0) node.ids.push_back(ref.id);
                else node.names.push_back(ref.name);
            }
            // The catalog keeps no row for a procedure it did not find when the object was
            // created; the text still names it.
            node.textNames = ReferencedNames(ObjectSourceText(session, *node.id));
            continue;
        }
        node.names = ReferencedNames(ObjectSourceText(session, *node.id));
    }
}

}  // namespace

std::vector<ReferencedName> ReferencedNames(std::u16string_view text) {
    std::vector<ReferencedName> names;
    std::size_t at = 0;
    while (at < text.size()) {
        if (const std::size_t skipped = SkipCommentOrLiteral(text, at); skipped != at) {
            at = skipped;
            continue;
        }
        const char16_t c = text[at];
        if (!IsNameChar(c) && c != u'[' && c != u'"') {
            ++at;
            continue;
        }
        std::vector<std::u16string> parts{ReadPart(text, at)};
        // Further parts after dots; "a..b" leaves a part empty.
        while (at < text.size() && text[at] == u'.') {
            ++at;
            parts.push_back(ReadPart(text, at));
        }
        if (parts.back().empty()) continue;
        ReferencedName name{parts.size() >= 2 ? LowerText(parts[parts.size() - 2]) : std::u16string(),
                            LowerText(parts.back())};
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::u16string> OrderByDependencies(CVantorSQLParser& session, std::vector<SaveItem>& items) {
    std::vector<Node> nodes;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!IsProgrammable(items[k])) continue;
        const QualifiedParts parts = SplitQualifiedName(items[k].name);
        Node node;
        node.slot = k;
        node.schema = LowerText(parts.owner);
        node.name = LowerText(parts.name);
        node.id = session.LookupObjectId(items[k].name);
        node.addedColumns = items[k].addedColumns;
        nodes.push_back(std::move(node));
    }
    ReadReferences(session, nodes, items);
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        for (std::size_t m = 0; m < nodes.size(); ++m) {
            if (m != n && !nodes[m].addedColumns && RefersTo(nodes[n], nodes[m])) nodes[n].dependsOn.push_back(m);
        }
    }
    // An object with catalog rows also follows what its text names, where that does not
    // contradict the rows (a name that is only a column alias would close a circle).
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        for (std::size_t m = 0; m < nodes.size(); ++m) {
            if (m == n || nodes[m].addedColumns || !Names(nodes[n].textNames, nodes[m])) continue;
            if (std::find(nodes[n].dependsOn.begin(), nodes[n].dependsOn.end(), m) != nodes[n].dependsOn.end()) continue;
            if (Reachable(nodes, m)[n]) continue;
            nodes[n].dependsOn.push_back(m);
        }
    }
    // Added columns come before the objects that name their table, unless such an
    // object is one that the columns need (a function that reads the table).
    for (std::size_t m = 0; m < nodes.size(); ++m) {
        if (!nodes[m].addedColumns) continue;
        const std::vector<bool> needed = Reachable(nodes, m);
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            if (n != m && !needed[n] && !nodes[n].addedColumns &&
                (RefersTo(nodes[n], nodes[m]) || Names(nodes[n].textNames, nodes[m]))) {
                nodes[n].dependsOn.push_back(m);
            }
        }
    }

    // Stable order: each time the first node whose dependencies are all placed; when
    // none is ready, the rest reference each other and the first of them goes next.
    std::vector<bool> placed(nodes.size(), false);
    std::vector<std::size_t> order;
    std::vector<std::u16string> unordered;
    while (order.size() < nodes.size()) {
        std::size_t next = nodes.size();
        for (std::size_t n = 0; n < nodes.size() && next == nodes.size(); ++n) {
            if (placed[n]) continue;
            const bool ready = std::all_of(nodes[n].dependsOn.begin(), nodes[n].dependsOn.end(),
                                           [&](std::size_t m) { return placed[m]; });
            if (ready) next = n;
        }
        if (next == nodes.size()) {
            next = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
            unordered.push_back(items[nodes[next].slot].name);
        }
        placed[next] = true;
        order.push_back(next);
    }
    std::vector<SaveItem> programmable;
    for (const std::size_t n : order) programmable.push_back(items[nodes[n].slot]);
    for (std::size_t n = 0; n < nodes.size(); ++n) items[nodes[n].slot] = std::move(programmable[n]);
    return unordered;
}

}  // namespace pendrel
