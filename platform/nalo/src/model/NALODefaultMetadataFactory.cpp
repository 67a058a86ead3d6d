// The default header-metadata factory: local sets to model objects and back, through the class table.
#include <nalo/MXFMetadataFactory.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <nalo/MetadataRoot.h>

#include "MetadataClasses.h"
#include "MetadataRootAccess.h"
#include "MetadataValues.h"

namespace {

using nalo_model::ClassInfo;
using nalo_model::PropertyKind;

std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

// Keeps nothing between calls but the error handler, since the class table decides how a set is
// read and written. What the table does not know, or cannot decode, stays on the object as a dark
// property, so that code() can write it back byte for byte.
class NALODefaultMetadataFactory : public MXFMetadataFactory {
public:
    void setErrorHandler(std::shared_ptr<ErrorHandler> errorHandler) override { errorHandler_ = std::move(errorHandler); }

    // True even for unknown keys, which parse() turns into a plain MetadataRoot. In a list
    // searched front to back, a factory placed after this one is not asked to parse.
    bool canParse(KLVKey const&) override { return true; }

    std::shared_ptr<MetadataRoot> parse(MXFPrimedSet const& set) override
    {
        ClassInfo const* info = nalo_model::findModelClass(set.key);
        if (info == nullptr)
            info = nalo_model::findModelClass(typeid(MetadataRoot));
        auto object = info->make();
        // code() prefers this key to the one in the class table, so a set of an unknown kind goes
        // back out under the key it came with.
        MetadataRootAccess::setParsedKey(*object, set.key);
        for (auto const& [key, value] : set.items)
            addItem(*info, *object, key, value);
        // A position of -1 means the set has none, and the object's own is then left alone.
        if (set.startPosition != std::streampos(-1))
            object->setStartStreampos(set.startPosition);
        if (set.endPosition != std::streampos(-1))
            object->setEndStreampos(set.endPosition);
        // Checked after the items, because the UID arrives as one of them. The object is returned
        // all the same.
        if (!object->hasInstanceUID())
            report(E_MXF_ITEM_REQUIRED, "missing InstanceUID - " + keyText(set.key));
        return object;
    }

    std::type_info const* getType(KLVKey const& key) override
    {
        ClassInfo const* info = nalo_model::findModelClass(key);
        return info != nullptr ? info->type : &typeid(MetadataRoot);
    }

    // Looks at the class alone, while code() also takes an object with a parsed key whatever its
    // class.
    bool canCode(std::type_info const& type) override
    {
        ClassInfo const* info = nalo_model::findModelClass(type);
        return info != nullptr && info->hasKey();
    }

    MXFPrimedSet code(std::shared_ptr<MetadataRoot const> object) override
    {
        if (!object)
            throw std::invalid_argument("no object to code");
        MXFPrimedSet set;
        if (MetadataRootAccess::hasParsedKey(*object)) {
            set.key = MetadataRootAccess::parsedKey(*object);
        } else {
            // typeid needs a reference to the object to give its dynamic class; on the pointer it
            // would name the pointer type.
            MetadataRoot const& root = *object;
            ClassInfo const* info = nalo_model::findModelClass(typeid(root));
            if (info == nullptr || !info->hasKey())
                throw std::invalid_argument(std::string("no set key for class ") + typeid(root).name());
            set.key = info->key;
        }
        // Dark properties go in first, so a typed property or a reference with the same key
        // replaces the dark value.
        set.items = MetadataRootAccess::darkProperties(*object);
        for (auto const& [key, value] : MetadataRootAccess::properties(*object))
            set.items[key] = value;
        for (auto const& [key, property] : MetadataRootAccess::references(*object))
            set.items[key] = codeReferences(property);
        return set;
    }

    MXFPrimer getSetPrimer(std::type_info const& type) override
    {
        ClassInfo const& info = codableClass(type);
        auto const& tags = nalo_model::getModelTags();
        MXFPrimer primer;
        // Walks from the class up through its bases, since a set also carries inherited
        // properties. A row whose key has no tag makes at() throw.
        for (auto const* current = &info; current != nullptr; current = current->base)
            for (auto const& row : current->rows)
                primer.emplace_back(tags.at(row.key), row.key);
        return primer;
    }

    KLVKey getSetKey(std::type_info const& type) override { return codableClass(type).key; }

private:
    void addItem(ClassInfo const& info, MetadataRoot& object, KLVKey const& key, std::vector<unsigned char> const& value)
    {
        auto const* row = nalo_model::findPropertyRow(info, key);
        if (row == nullptr) {
            MetadataRootAccess::addDarkProperty(object, key, value);
            return;
        }
        switch (row->kind) {
        case PropertyKind::VALUE:
            if (row->isValid(value)) {
                MetadataRootAccess::addProperty(object, key, value);
                return;
            }
            break;
        case PropertyKind::REFERENCE: {
            MXFUID uid;
            if (nalo_model::decode(value, uid)) {
                // Just the UID is known at this point; the row's test goes along for when the
                // target object is looked up.
                MetadataRootAccess::addUnresolvedReferences(object, key, false, row->test, {uid});
                return;
            }
            break;
        }
        case PropertyKind::REFERENCE_ARRAY: {
            std::vector<MXFUID> uids;
            if (nalo_model::decode(value, uids)) {
                MetadataRootAccess::addUnresolvedReferences(object, key, true, row->test, uids);
                return;
            }
            break;
        }
        }
        // Reached by a break above, when the bytes did not decode. The value is reported, but kept
        // as dark rather than lost.
        report(E_MXF_ITEM_VALUE, "invalid property value - " + keyText(key));
        MetadataRootAccess::addDarkProperty(object, key, value);
    }

    static std::vector<unsigned char> codeReferences(MetadataRootAccess::ReferenceProperty const& property)
    {
        std::vector<MXFUID> uids;
        // A resolved object's present UID wins over the stored one, so a UID changed after parsing
        // is still written correctly.
        for (auto const& reference : property.items)
            uids.push_back(reference.object ? reference.object->getInstanceUID() : reference.uid);
        // A single reference is the bare 16 bytes of the UID; an array of one has the 8-byte
        // header too, 24 bytes in all.
        if (!property.isArray && uids.size() == 1)
            return nalo_model::encode(uids.front());
        return nalo_model::encode(uids);
    }

    static ClassInfo const& codableClass(std::type_info const& type)
    {
        ClassInfo const* info = nalo_model::findModelClass(type);
        if (info == nullptr || !info->hasKey())
            throw std::invalid_argument(std::string("no set key for class ") + type.name());
        return *info;
    }

    void report(util::uuid const& code, std::string const& text) const
    {
        if (errorHandler_)
            errorHandler_->error(code, text);
    }

    std::shared_ptr<ErrorHandler> errorHandler_;
};

} // namespace

std::shared_ptr<MXFMetadataFactory> createNALODefaultMetadataFactory()
{
    return std::make_shared<NALODefaultMetadataFactory>();
}
