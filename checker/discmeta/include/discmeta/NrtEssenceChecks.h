// The comparisons of a clip's NRT document with its essence, edit list and media profile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/optional.hpp>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/UMID.h>
#include <util/uuid.h>

#include <discmeta/MediaProfile.h>

class NALOMasterMetadata;

namespace merid {

// Equal in kind and bytes.
bool sameUmid(const UMID& a, const UMID& b);
// Error INCONSISTENT with both UMIDs as umidHex when they differ.
void compareUmids(const std::string& subject, const std::string& attribute, const std::string& source,
                  const UMID& nrtUmid, const UMID& sourceUmid, ErrorHandler* handler);
// The aspectRatio text of a master's display aspect ratio; none when its pixel aspect ratio is 0:0.
// Throws util::assertion_failure when the pixel aspect ratio cannot be derived.
boost::optional<std::string> masterAspectRatioText(const NALOMasterMetadata& master);
// A copy of the first material of the media profile's contents with this UMID; empty for none.
std::shared_ptr<MediaProfile::Material> findMaterialByUmid(const MediaProfile& mediaProfile, const UMID& umid);

// The inconsistency text with decimal numbers (a file's unknown duration is -1) or timestamps; errors,
// except warnDateInconsistency.
void reportNumberInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                               std::uint32_t nrtValue, std::uint32_t sourceValue, ErrorHandler* handler,
                               const util::uuid& code);
void reportDurationInconsistency(const std::string& subject, const std::string& attribute,
                                 const std::string& source, std::int64_t nrtValue, std::int64_t sourceValue,
                                 ErrorHandler* handler, const util::uuid& code);
void reportDateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const MXFTimestamp& nrtValue, const MXFTimestamp& sourceValue, ErrorHandler* handler,
                             const util::uuid& code);
void warnDateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                           const MXFTimestamp& nrtValue, const MXFTimestamp& sourceValue, ErrorHandler* handler,
                           const util::uuid& code);

} // namespace merid
