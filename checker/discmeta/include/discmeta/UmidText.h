// Text services of the metadata readers: a classic-locale input stream, UMIDs written as hex
// bytes, and the text form of a timecode value as messages quote it.
#pragma once

#include <istream>
#include <locale>
#include <sstream>
#include <string>

#include <boost/optional.hpp>

#include <klvmxf/UMID.h>

#include <discmeta/SmpteTimecode.h>

namespace kestolib {

// A string stream over its own copy of the text that reads numbers in the "C" locale.
class istringstream_classic : public std::istringstream {
public:
    explicit istringstream_classic(const std::string& text) : std::istringstream(text, std::ios_base::in)
    {
        imbue(std::locale::classic());
        rdbuf()->pubimbue(std::locale::classic());
    }
};

} // namespace kestolib

// A new basic UMID: the SMPTE 330M label, length 13h, instance number 0 and a fresh random
// material number. Throws util::assertion_failure "CFUUIDCreate() succeeded" without a UUID.
UMID newBasicUmid();

// Reads one UMID of 32 or 64 hexadecimal byte values joined by "." ("06.0A.2B..."). On success
// the UMID is replaced; on failure it is kept and the stream is failed. Format flags are restored.
std::istream& readUmidText(std::istream& in, UMID& umid);

// The UMID of a document's basic-UMID attribute: 64 hexadecimal digits, no separators. Anything
// else throws util::assertion_failure "valid basic UMID".
UMID parseBasicUmid(const std::string& text);

// "smpte-30-drop=01:00:00:00" or "count=1800frames"; empty for a rate that is 0 or no multiple
// of 24, 25 or 30.
std::string formatSmpteTimecode(const merid::smptetimecode& value);
// The timecode text between two "'".
std::string quoteSmpteTimecode(const merid::smptetimecode& value);
// "name: 'text'", or "name: 'missing'" for an absent value.
std::string formatNamedSmpteTimecode(const std::string& name, const boost::optional<merid::smptetimecode>& value);
