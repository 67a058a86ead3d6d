// The media-profile kinds of vnt_meta: mediapro.
#pragma once

#include <string>
#include <vector>

bool vntMetaMpfKnows(const std::string &kind);
// Reads text as kind, prints the findings, and writes the profile back to out when it is not
// empty. The tool's exit code.
int vntMetaMpfRun(const std::string &kind, const std::vector<char> &text, const std::string &out);
