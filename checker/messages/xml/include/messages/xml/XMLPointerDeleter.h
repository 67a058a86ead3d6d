// XMLPointerDeleter: frees a libxml2 object through the libxml2 function for its type.
#pragma once

// Deleter for smart pointers to libxml2 objects, e.g.
//   std::shared_ptr<xmlDoc>(document, XMLPointerDeleter<xmlDoc*>(xmlFreeDoc)).
// The free functions of libxml2 accept null, so the deleter passes any pointer on.
template <typename Pointer>
class XMLPointerDeleter {
public:
    using FreeFunction = void (*)(Pointer);

    explicit XMLPointerDeleter(FreeFunction freeFunction) : freeFunction_(freeFunction) {}

    void operator()(Pointer pointer) const { freeFunction_(pointer); }

private:
    FreeFunction freeFunction_;
};
