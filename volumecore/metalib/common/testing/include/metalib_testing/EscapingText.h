// Test support: texts of characters that the metadata writers all escape, and their form in a document.
#pragma once

#include <cstddef>
#include <string>

namespace metalib_testing {

// length characters: an ampersand, a less-than sign, then double quotes and apostrophes by
// turns, which escape to six characters each (the longest escaped form of a text of that length
// but for the two characters that show the other entities).
inline std::string escapingText(std::size_t length) {
  std::string text = std::string("&<").substr(0, length);
  for (std::size_t i = text.size(); i < length; ++i) text += i % 2 == 0 ? '"' : '\'';
  return text;
}

// text with every character that escaping changes written as its entity, as in a document.
inline std::string asEntities(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
  return out;
}

}  // namespace metalib_testing
