// The binding of a recording's own state (RecordingContext) to the threads that work for it. A
// writer binds its context on the host's thread for each of its calls; a library thread
// (CScThread) started inside a binding runs its whole body with it. Where nothing is bound the
// process's default state serves: the one recording of a tool, or of a test that drives the parts
// itself.
#pragma once

struct RecordingContext;

namespace Util {

// The context bound on this thread, or null.
RecordingContext* boundRecording();

class RecordingScope {
public:
    // Binds context (null unbinds) until the scope ends; scopes nest.
    explicit RecordingScope(RecordingContext* context);
    ~RecordingScope();
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

private:
    RecordingContext* m_previous;
};

} // namespace Util
