// vnt_volume: the test tool of the volume manager on emulated volumes.
#pragma once

#include <string>
#include <vector>

// The usage text on stderr; 2.
int vntVolumeUsage();
// init R [--kesto-id HEX32] [--clips N] (options: the arguments after R).
int vntVolumeInit(const std::wstring& root, const std::vector<std::string>& options);
// Every other command; 2 for an unknown command or bad arguments.
int vntVolumeOperation(const std::string& command, const std::wstring& root, const std::vector<std::string>& args);
// component R NAME IN [--mode 1|2] (args: the arguments after R).
int vntVolumeComponent(const std::wstring& root, const std::vector<std::string>& args);
