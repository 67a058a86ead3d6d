// The compatibility mode of an opened volume: asked for in the parameters it is opened with, and taken
// on a medium of kind 'S' or 'W' only. Each volume keeps its own; whatever it makes is made in it.
#pragma once

namespace OSKOCORE {

bool isOsko23ModeTarget(char mediumType, bool osko23Mode);

} // namespace OSKOCORE
