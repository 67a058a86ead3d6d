// Assembling parsed header-metadata objects into a tree by their strong references, and walking it.
#include <nalo/MetadataModel.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "MetadataRootAccess.h"

namespace {

// ST 377-1 nests Preface, content storage, package, track, sequence, component, DM framework and
// text-based object: about ten levels. 64 leaves room for nested sequences and descriptors while
// bounding the recursion of destructors and walks over a hostile chain of references.
constexpr std::size_t MAX_REFERENCE_DEPTH = 64;

// A reference slot that may hold object `target`: item `item` of property `key` of object `holder`.
struct Edge {
    std::size_t holder;
    KLVKey key;
    std::size_t item;
    std::size_t target;
};

} // namespace

std::vector<std::shared_ptr<MetadataRoot>> resolveMetadataModel(std::vector<std::shared_ptr<MetadataRoot>> const& input)
{
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    for (auto const& object : input)
        if (object)
            objects.push_back(object);

    std::map<MXFUID, std::size_t> byUID;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->hasInstanceUID())
            byUID.emplace(objects[i]->getInstanceUID(), i);

    // Each object gets at most one holder: the first slot, in stream order, that names it and takes
    // its kind. Slots already holding an object are left as they are.
    std::size_t const NONE = objects.size();
    std::vector<std::size_t> holder(objects.size(), NONE);
    std::vector<std::vector<Edge>> edges(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        for (auto const& [key, property] : MetadataRootAccess::references(*objects[i])) {
            for (std::size_t item = 0; item < property.items.size(); ++item) {
                auto const& reference = property.items[item];
                if (reference.object)
                    continue;
                auto const found = byUID.find(reference.uid);
                if (found == byUID.end())
                    continue;
                std::size_t const target = found->second;
                if (target == i || holder[target] != NONE || property.test == nullptr || !property.test(*objects[target]))
                    continue;
                holder[target] = i;
                edges[i].push_back(Edge{i, key, item, target});
            }
        }
    }

    // Links along those edges, breadth first from each root; an object that a cycle or the depth
    // limit leaves unreached becomes a root of its own.
    std::vector<bool> reached(objects.size(), false);
    std::vector<bool> isRoot(objects.size(), false);
    auto linkFrom = [&](std::size_t root) {
        reached[root] = true;
        isRoot[root] = true;
        std::deque<std::pair<std::size_t, std::size_t>> queue{{root, 0}};
        while (!queue.empty()) {
            auto const [current, depth] = queue.front();
            queue.pop_front();
            if (depth >= MAX_REFERENCE_DEPTH)
                continue;
            for (auto const& edge : edges[current]) {
                if (reached[edge.target])
                    continue;
                MetadataRootAccess::references(*objects[current])[edge.key].items[edge.item].object = objects[edge.target];
                reached[edge.target] = true;
                queue.emplace_back(edge.target, depth + 1);
            }
        }
    };
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (holder[i] == NONE)
            linkFrom(i);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!reached[i])
            linkFrom(i);

    std::vector<std::shared_ptr<MetadataRoot>> roots;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (isRoot[i])
            roots.push_back(objects[i]);
    auto const preface = std::find_if(roots.begin(), roots.end(), [](auto const& root) {
        return dynamic_cast<Preface const*>(root.get()) != nullptr;
    });
    if (preface != roots.end())
        std::rotate(roots.begin(), preface, preface + 1);
    return roots;
}

std::vector<std::shared_ptr<MetadataRoot const>> listMetadataObjects(std::shared_ptr<MetadataRoot const> const& root)
{
    std::vector<std::shared_ptr<MetadataRoot const>> objects;
    std::set<MetadataRoot const*> seen;
    std::vector<std::shared_ptr<MetadataRoot const>> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        auto object = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(object.get()).second)
            continue;
        objects.push_back(object);
        // Pushed in reverse so that the first reference is visited first.
        std::vector<std::shared_ptr<MetadataRoot const>> children;
        for (auto const& [key, property] : MetadataRootAccess::references(*object))
            for (auto const& reference : property.items)
                if (reference.object)
                    children.push_back(reference.object);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return objects;
}
