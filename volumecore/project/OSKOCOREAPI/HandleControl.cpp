// The handle table of the volume API.
#include <OSKOCOREAPI/HandleControl.h>

// Owns the records and numbers them upwards without reusing a deleted number; deleting destroys
// the record, so its pointer dies too, and an unknown number finds null.
std::pair<long, HandleStruct*> HandleControl::createHandle()
{
    const long number = m_nextHandle++;
    auto& record = m_handles[number];
    record = std::make_unique<HandleStruct>();
    return {number, record.get()};
}

void HandleControl::deleteHandle(long handle) { m_handles.erase(handle); }

HandleStruct* HandleControl::getHandle(long handle)
{
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? nullptr : found->second.get();
}
