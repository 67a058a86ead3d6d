// object and object_map: the objects behind the read-only view's integer handles, and the table
// that finds them again. The table holds weak references only.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace OSKOCORE {

// Base of every object that can stand behind a handle; always held by std::shared_ptr.
class object : public std::enable_shared_from_this<object> {
public:
    object();
    virtual ~object() = 0;
    // -1 until the object is inserted into a table; kept afterwards.
    virtual long handle() const;
    // Serialises the derived class's public operations; the table locks it while writing the handle.
    virtual std::mutex& mutex() const;

private:
    friend class object_map;
    long m_handle;
    mutable std::mutex m_mutex;
};

// Every operation locks the table for its whole duration (the tables of the process share one lock,
// which a fork takes: a forked child finds every table whole and free); failures throw SDKException
// and leave the table unchanged. No wait happens under that lock: insert takes the object's mutex
// before it.
class object_map {
public:
    object_map();
    // Logs the warning line "Warning: N object(s) ... not explicitly released" when entries remain.
    virtual ~object_map();
    object_map(const object_map&) = delete;
    object_map& operator=(const object_map&) = delete;

    // The next handle (0, 1, ...; never reused). OSKO_ERROR_INTERNAL for an object that has a handle.
    virtual long insert(std::shared_ptr<object> o);
    // OSKO_ERROR_INVALID_HANDLE: "handle not found", "handle specifies invalid object".
    virtual std::shared_ptr<object> find(long handle) const;
    // OSKO_ERROR_INVALID_HANDLE "handle not found"; OSKO_ERROR_OPERATION_IN_PROGRESS "handle in use"
    // while another owner holds the object.
    virtual void erase(long handle);
    virtual void clear();
    // Removes the entries whose objects are gone.
    virtual void clean();
    virtual std::size_t size() const;
    virtual bool empty() const;

private:
    std::map<long, std::weak_ptr<object>> m_entries;
    long m_nextHandle;
};

} // namespace OSKOCORE
