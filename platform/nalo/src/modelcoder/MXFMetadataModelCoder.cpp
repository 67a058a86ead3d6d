// The model coder: object models to a primer and primed sets for an MXF metadata handler.
#include <nalo/MXFMetadataModelCoder.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFHandlers.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>

namespace {

// Free tags are dynamic local tags (ST 377-1: 0x8000 to 0xFFFF).
constexpr unsigned int FIRST_FREE_MODEL_TAG = 0x8000;
constexpr unsigned int LAST_FREE_MODEL_TAG = 0xFFFF;

// One entry per property key of the sets, in order of first use.
MXFPrimer makeModelPrimer(std::vector<std::pair<std::type_info const*, MXFPrimedSet>> const& sets,
                          MXFMetadataFactory& factory)
{
    // Holds the keys already in the primer. Those still waiting for a tag are entered with 0, so a
    // later set does not add them twice.
    std::map<KLVKey, unsigned short> tags;
    std::set<unsigned short> usedTags;
    MXFPrimer primer;
    // Class primers are fetched once per class, as many sets can share one.
    std::map<std::type_info const*, MXFPrimer> classPrimers;
    for (auto const& [type, set] : sets) {
        auto found = classPrimers.find(type);
        if (found == classPrimers.end())
            found = classPrimers.emplace(type, factory.getSetPrimer(*type)).first;
        for (auto const& item : set.items) {
            KLVKey const& key = item.first;
            if (NON_CODED_PROPERTY == key || tags.count(key) != 0)
                continue;
            unsigned short tag = 0;
            for (auto const& entry : found->second) {
                // The class's own tag is taken unless another key already has it; the key then
                // gets a free tag below.
                if (entry.second == key && usedTags.count(entry.first) == 0) {
                    tag = entry.first;
                    break;
                }
            }
            // 0 marks an entry without a tag until the second pass. Free tags wait until all sets
            // are seen, so that none takes a number that a later class claims for itself.
            if (tag == 0) {
                tags.emplace(key, 0);
                primer.emplace_back(0, key);
                continue;
            }
            tags.emplace(key, tag);
            usedTags.insert(tag);
            primer.emplace_back(tag, key);
        }
    }
    // Wider than a tag, so that stepping past 0xFFFF gives 0x10000 and ends the search instead of
    // wrapping to 0. If 0x8000 is in use, the first free tag is 0x8001.
    unsigned int next = FIRST_FREE_MODEL_TAG;
    for (auto& entry : primer) {
        if (entry.first != 0)
            continue;
        while (next <= LAST_FREE_MODEL_TAG && usedTags.count(static_cast<unsigned short>(next)) != 0)
            ++next;
        if (next > LAST_FREE_MODEL_TAG)
            throw std::length_error("more properties than local tags");
        entry.first = static_cast<unsigned short>(next);
        usedTags.insert(entry.first);
    }
    return primer;
}

} // namespace

MXFMetadataModelCoder::MXFMetadataModelCoder(MXFMetadataHandler& handler, MXFMetadataFactory& factory)
    : handler_(handler)
    , factory_(factory)
{
}

MXFMetadataModelCoder::~MXFMetadataModelCoder() = default;

void MXFMetadataModelCoder::startMetadata() { handler_.startMetadata(); }

void MXFMetadataModelCoder::endMetadata() { handler_.endMetadata(); }

// Codes all objects before the handler gets anything, so a class that cannot be coded throws
// without leaving half a model behind. startMetadata() and endMetadata() are left to the caller.
void MXFMetadataModelCoder::model(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    std::set<MetadataRoot const*> seen;
    std::vector<std::pair<std::type_info const*, MXFPrimedSet>> sets;
    for (auto const& root : roots) {
        if (!root)
            continue;
        for (auto const& object : listMetadataObjects(root)) {
            // An object reachable from two roots, or listed twice, is coded once, at its first
            // place.
            if (!seen.insert(object.get()).second)
                continue;
            MetadataRoot const& current = *object;
            std::type_info const& type = typeid(current);
            if (!factory_.canCode(type))
                throw std::invalid_argument(std::string("cannot code class ") + type.name());
            sets.emplace_back(&type, factory_.code(object));
        }
    }
    // The primer goes ahead of the sets, whose properties it gives tags to. It also covers sets
    // that the handler then declines.
    handler_.primer(makeModelPrimer(sets, factory_));
    for (auto const& entry : sets)
        if (handler_.canHandle(entry.second.key))
            handler_.handle(entry.second);
}

void MXFMetadataModelCoder::xmlMetadata(unsigned char const*, unsigned long) {}
