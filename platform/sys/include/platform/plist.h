// XML property lists: the settings files of the clip-volume core (the macOS property-list format,
// read here without CoreFoundation).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform {

// Starts the XML parser (Xerces-C) once for the process, from any thread, and keeps it started until
// the process exits: its start and end are not safe beside another thread's use, so every user of
// the parser in the libraries starts it through here and none ends it. Throws Xerces-C's
// XMLException when it cannot start (a later call tries again).
void keepXmlParserStarted();

// The scalar entries of a property list's top-level dictionary: key, integer, real, string, true
// and false elements. Nested dictionaries, arrays and other value kinds are kept as values of no
// scalar kind, so that their keys read as absent.
class PropertyList {
public:
    // Largest settings file read; a property list of a few keys is well under 1 KiB.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    // None when the file is missing, unreadable, larger than kMaxFileBytes, not well-formed XML,
    // or not a plist element holding a dict. No external DTD or entity is fetched.
    [[nodiscard]] static std::optional<PropertyList> load(const std::string& path);
    [[nodiscard]] static std::optional<PropertyList> parse(const std::string& xml);

    // The value of a string element; none for an absent key or a value of another kind.
    [[nodiscard]] std::optional<std::string> getString(const std::string& key) const;
    // The value of an integer element in the range of int64; none for an absent key, a value of
    // another kind (a string holding digits counts as absent) or a malformed number.
    [[nodiscard]] std::optional<std::int64_t> getInteger(const std::string& key) const;
    // The value of a real element (decimal, an optional exponent, blanks around it), finite and in
    // the range of double; none for an absent key, a value of another kind (an integer element
    // included) or a malformed, infinite or NaN number.
    [[nodiscard]] std::optional<double> getReal(const std::string& key) const;
    // true or false elements; none otherwise.
    [[nodiscard]] std::optional<bool> getBool(const std::string& key) const;

private:
    enum class Kind { String, Integer, Real, True, False, Other };
    struct Value {
        Kind kind;
        std::string text;
    };
    // The text of key's element of that kind without the blanks around it; none when the key holds
    // another kind or only blanks.
    [[nodiscard]] std::optional<std::string> numberText(const std::string& key, Kind kind) const;

    std::map<std::string, Value> m_values;
};

// Environment variable that names the clip-volume core's settings property list.
constexpr const char* kSettingsPathVariable = "OSKOCORE_SETTINGS_PLIST";
// The settings property list when the variable is not set or empty.
constexpr const char* kDefaultSettingsPath = "/etc/oskocore/settings.plist";

// The value of kSettingsPathVariable, else kDefaultSettingsPath.
[[nodiscard]] std::string settingsPlistPath();

} // namespace platform
