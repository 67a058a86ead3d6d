// Registration of recovery points for the lifetime of a frame.
#include "metalib/XMLRecoveryFrame.h"

XMLRecoveryRegistration::XMLRecoveryRegistration(XMLMemoryManager &manager, const XMLRecoveryContext &context)
    : manager_(manager), context_(context) {
  manager_.SetMemSecure();
  if (!manager_.AddCheckPoint(context_)) {
    manager_.ResetMemSecure();
    xmlResumeCheckPoint(context_, -1);
  }
}

XMLRecoveryRegistration::~XMLRecoveryRegistration() {
  // A resumed point was popped by the allocator already; the next one down is not ours.
  XMLRecoveryContext top;
  if (manager_.PeekCheckPoint(top) && top.id == context_.id) {
    XMLRecoveryContext scratch;
    (void)manager_.GetCheckPoint(scratch);
  }
}

void xmlResumeOuterCheckPoint(XMLMemoryManager &manager) {
  XMLRecoveryContext outer;
  if (manager.GetCheckPoint(outer)) xmlResumeCheckPoint(outer, -1);
}
