// Recovery frame of the parse entries: work-pool exhaustion inside it ends in its recover step.
#pragma once

#include <utility>

#include "metalib/XMLMemoryManager.h"

// Registers a recovery point for the lifetime of the object (secure flag set, point pushed);
// when no entry fits it resumes its own point at once. Its destructor pops the point when it is
// still on top, so an exception of any kind leaves the stack as it was.
class XMLRecoveryRegistration {
 public:
  XMLRecoveryRegistration(XMLMemoryManager &manager, const XMLRecoveryContext &context);
  ~XMLRecoveryRegistration();
  XMLRecoveryRegistration(const XMLRecoveryRegistration &) = delete;
  XMLRecoveryRegistration &operator=(const XMLRecoveryRegistration &) = delete;

 private:
  XMLMemoryManager &manager_;
  XMLRecoveryContext context_;
};

// Runs work() inside a recovery point of manager. When the point is resumed (the work pool ran
// out), work's objects are unwound and recover(value) gives the result, value being -1. recover
// may pass the failure outwards with xmlResumeOuterCheckPoint.
template <typename Work, typename Recover>
auto xmlRecoveryFrame(XMLMemoryManager &manager, Work &&work, Recover &&recover) -> decltype(work()) {
  const XMLRecoveryContext context = xmlNewRecoveryContext();
  try {
    XMLRecoveryRegistration registration(manager, context);
    return std::forward<Work>(work)();
  } catch (const XMLRecoveryResume &resume) {
    if (resume.context().id != context.id) throw;
    return std::forward<Recover>(recover)(resume.value());
  }
}

// Pops the next recovery point of manager and resumes it with -1; returns when there is none.
void xmlResumeOuterCheckPoint(XMLMemoryManager &manager);
