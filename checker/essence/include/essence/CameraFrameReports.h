// Shared pieces of the camera-frame validators (RAW, Vorn): the picture descriptor they compare
// with, the once-per-file header-metadata finding and the per-frame parse error.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <util/uuid.h>

class ErrorHandler;
class MetadataRoot;
class PictureDescriptor;

// The first picture descriptor of the first source package of the model whose first root is a
// Preface; null when any step finds nothing.
[[nodiscard]] std::shared_ptr<PictureDescriptor>
sourcePictureDescriptor(std::vector<std::shared_ptr<MetadataRoot>> const& roots);

// "<name> inconsistent with header metadata <property>" as a warning, once per (name, property) pair,
// when consistent is false and a handler is set.
void reportInconsistencyOnce(ErrorHandler* handler, std::set<std::string>& reported, util::uuid const& code,
                             bool consistent, std::string const& name, std::string const& property);

// "error parsing <codec> bitstream for frame <frame>: <failure>" as an error, when a handler is set.
void reportFrameParseError(ErrorHandler* handler, util::uuid const& code, char const* codec, long long frame,
                           char const* failure);
