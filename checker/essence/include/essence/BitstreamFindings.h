// Findings that the picture bitstream validators word alike.
#pragma once

#include <exception>
#include <set>
#include <string>

#include <klvmxf/ErrorHandler.h>
#include <util/uuid.h>

// "error parsing <codec> bitstream for frame <frame>: <failure>" as an error; nothing without a handler.
inline void reportFrameParseError(ErrorHandler* handler, util::uuid const& code, char const* codec, long long frame,
                                  std::exception const& failure)
{
    if (handler != nullptr)
        handler->error(code, std::string("error parsing ") + codec + " bitstream for frame " + std::to_string(frame) +
                                 ": " + failure.what());
}

// "<field> inconsistent with header metadata <property>" as a warning, once per pair of names (kept
// in `reported` as field "&&" property). Nothing is reported or kept without a handler.
inline void reportInconsistencyOnce(ErrorHandler* handler, std::set<std::string>& reported, util::uuid const& code,
                                    char const* field, char const* property)
{
    if (handler != nullptr && reported.insert(std::string(field) + "&&" + property).second)
        handler->warning(code, std::string(field) + " inconsistent with header metadata " + property);
}
