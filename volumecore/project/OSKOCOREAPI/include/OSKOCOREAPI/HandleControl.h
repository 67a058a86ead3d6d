// HandleControl: the handle numbers of the volume API's open files and searches with their records.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include <OSKOCOREAPI/HandleStruct.h>

class HandleControl {
public:
    HandleControl() = default;
    HandleControl(const HandleControl&) = delete;
    HandleControl& operator=(const HandleControl&) = delete;

    // A new record under the next number; numbers run 1, 2, 3 ... and are never reused.
    std::pair<long, HandleStruct*> createHandle();
    // Frees the record; an unknown number changes nothing.
    void deleteHandle(long handle);
    // The record, or null.
    HandleStruct* getHandle(long handle);

    // The numbers in ascending order.
    const std::map<long, std::unique_ptr<HandleStruct>>& handles() const { return m_handles; }

private:
    std::map<long, std::unique_ptr<HandleStruct>> m_handles;
    long m_nextHandle = 1;
};
