// Shared pieces of the camera-frame validators.
#include "essence/CameraFrameReports.h"

#include <klvmxf/ErrorHandler.h>
#include <nalo/MetadataQueries.h>
#include <nalo/StructuralMetadata.h>

// Finds the picture descriptor that camera-frame validators compare with, and words their warnings
// and parse errors. The lookup goes from the preface through the content storage to the first
// source package, and gives null as soon as a step is missing.
std::shared_ptr<PictureDescriptor> sourcePictureDescriptor(std::vector<std::shared_ptr<MetadataRoot>> const& roots)
{
    auto const preface = roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(roots.front());
    auto const storage = preface ? preface->getContentStorage() : nullptr;
    auto const source = storage ? firstPackage<SourcePackage>(*storage) : nullptr;
    return source ? pictureDescriptorOf(*source) : nullptr;
}

void reportInconsistencyOnce(ErrorHandler* handler, std::set<std::string>& reported, util::uuid const& code,
                             bool consistent, std::string const& name, std::string const& property)
{
    // Without a handler the pair is not recorded either, so it can still be reported later.
    if (consistent || handler == nullptr)
        return;
    // insert() succeeds only for a new pair, which limits each name and property to one warning
    // per set.
    if (reported.insert(name + "&&" + property).second)
        handler->warning(code, name + " inconsistent with header metadata " + property);
}

void reportFrameParseError(ErrorHandler* handler, util::uuid const& code, char const* codec, long long frame,
                           char const* failure)
{
    if (handler != nullptr)
        handler->error(code, std::string("error parsing ") + codec + " bitstream for frame " + std::to_string(frame) +
                                 ": " + failure);
}
